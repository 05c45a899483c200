/*
 * Lays out a list as a paged report on a canvas that is either a PDF or another device. Column
 * widths and pagination come from the device. Each page in the requested range gets a title line
 * with the date and page number, the captions between two rules, that page's rows and a closing
 * rule, and the report's last page also gets the item count. A cell text too wide for its cell is
 * cut and ends in "..."; for a PDF the cut is a character estimate, on other devices the text is
 * measured.
 */
#include "mailboxes/list_report.h"

#include <algorithm>
#include <cmath>

#include "common/date_text.h"

namespace velmar {

namespace {

// The first `count` characters (code points) of UTF-8 `text`.
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // Each step passes a lead byte and its continuation bytes (10xxxxxx), so no character is split;
  // "ação" with count 2 gives "aç", three bytes.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

void dropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const bool continuation = (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80;
    text.pop_back();
    // Continuation bytes are removed until the lead byte is, so one whole character goes.
    if (!continuation) break;
  }
}

int cellWidth(const ReportColumn& column, const ReportDevice& device, const ReportCanvas& canvas) {
  if (device.kind == ReportDevice::Kind::Pdf) return pdfPoints(column.width);
  // Other devices scale the list width from the list's ppi to the device's and add the width of
  // "XXX" as padding; 100 at 96 list ppi on a 600 ppi device gives 625 plus that padding. A
  // listPpi of 0 leaves the width unscaled.
  const int scaled = device.listPpi > 0 ? static_cast<int>(std::lround(static_cast<double>(column.width) *
                                                                        device.devicePpi / device.listPpi))
                                        : column.width;
  return scaled + canvas.textWidth("XXX");
}

// What a cell prints: "***" when unreadable, a blank when empty, a text too
// wide for the cell shortened and followed by "...".
std::string cellText(std::optional<std::string> value, const ReportColumn& column, int width,
                     const ReportDevice& device, const ReportCanvas& canvas) {
  if (!value) return "***";
  if (value->empty()) return " ";
  std::string text = std::move(*value);
  if (canvas.textWidth(text) <= width) return text;
  if (device.kind == ReportDevice::Kind::Pdf) {
    const int size = std::max(device.fontSize, 1);
    // The division is on integers: a width of 100 at font size 10 gives 101 / 10 = 10, and (10 -
    // 1) * 1.3 = 11.7 rounds to 12 characters. A font size below 1 is taken as 1.
    const long keep = std::lround(((column.width + 1) / size - 1) * 1.3);
    text = firstCharacters(text, static_cast<std::size_t>(std::max(keep, 0L)));
  } else {
    while (!text.empty() && canvas.textWidth(text) > width) dropLastCharacter(text);
  }
  return text + "...";
}

}  // namespace

// 1.33333 list units make one point, so a list width of 200 is 150 points.
int pdfPoints(int listWidth) { return static_cast<int>(std::lround(listWidth / 1.33333)); }

PdfPageSize pdfPageSize(const std::vector<int>& listColumnWidths) {
  int total = 0;
  for (const int w : listColumnWidths) total += pdfPoints(w);
  // A total under 597 points fits a portrait page of 596 by 843; anything wider is printed
  // landscape.
  return total < 597 ? PdfPageSize{596, 843} : PdfPageSize{843, 596};
}

ReportPagination reportPagination(std::size_t rows, const ReportDevice& device) {
  ReportPagination p;
  p.lineHeight = std::max(1, static_cast<int>(std::lround(device.fontHeight * 1.2)));
  // Twelve lines are kept for the header and footer, and one row is added back. With a fontHeight
  // of 10 the line is 12 high, and a page height of 840 gives 70 - 12 + 1 = 59 rows. The count is
  // never below 1, and no rows still make one page.
  const int r = device.pageHeight / p.lineHeight - 12;
  p.rowsPerPage = static_cast<std::size_t>(std::max(r + 1, 1));
  p.pageCount = rows == 0 ? 1 : static_cast<int>((rows + p.rowsPerPage - 1) / p.rowsPerPage);
  return p;
}

int layListReport(const ListReport& report, const ReportDevice& device, ReportCanvas& canvas) {
  const ReportPagination p = reportPagination(report.rowCount, device);
  const int h = p.lineHeight;
  const int margin = device.kind == ReportDevice::Kind::Pdf ? 3 * device.fontSize : 3 * canvas.textWidth("M");
  std::vector<int> widths;
  for (const ReportColumn& c : report.columns) widths.push_back(cellWidth(c, device, canvas));
  const std::string when = dataTexto(report.now, 0) + "  " + horaTexto(report.now, 1);

  // One row of cells at y; the first column passing the page width ends it.
  auto row = [&](int y, auto&& value) {
    int x = margin;
    for (std::size_t c = 0; c < report.columns.size(); ++c) {
      // The first column that would pass the page width ends the row, so the columns after it are
      // not printed either.
      if (x + widths[c] > device.pageWidth) break;
      canvas.text(x, y, widths[c], report.columns[c].alignment,
                  cellText(value(c), report.columns[c], widths[c], device, canvas));
      x += widths[c];
    }
  };

  int printed = 0;
  for (int page = 1; page <= p.pageCount; ++page) {
    // The rows are worked out for every page, skipped ones included, so page numbers stay those of
    // the whole report.
    const std::size_t first = static_cast<std::size_t>(page - 1) * p.rowsPerPage;
    const std::size_t last = std::min(report.rowCount, first + p.rowsPerPage);
    if (page < report.fromPage || page > report.toPage) continue;
    // A new page is started only between printed pages, never before the first.
    if (printed++ > 0) canvas.newPage();
    canvas.text(margin, 2 * h, 0, ReportAlignment::Left,
                "Velmarion " + report.title + "  - " + when + "   Pág." + std::to_string(page));
    canvas.line(margin, 4 * h, device.pageWidth, 4 * h);
    row(5 * h, [&](std::size_t c) { return std::optional<std::string>(report.columns[c].caption); });
    canvas.line(margin, 6 * h, device.pageWidth, 6 * h);
    int y = 7 * h;
    for (std::size_t r = first; r < last; ++r, y += h) row(y, [&](std::size_t c) { return report.cell(r, c); });
    canvas.line(margin, y, device.pageWidth, y);
    // The count is printed only on the report's last page, and only when that page is in the
    // requested range.
    if (page == p.pageCount)
      canvas.text(margin, y + h / 2, 0, ReportAlignment::Left,
                  std::to_string(report.rowCount) + (report.rowCount == 1 ? " item" : " itens") + report.closingText);
  }
  // Returns the number of pages printed, 0 when the range holds no page of the report.
  return printed;
}

}  // namespace velmar
