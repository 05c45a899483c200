#pragma once
// The printed report of a list, laid out without painting: where every text
// and line of every page goes. The printer and the PDF file implement
// ReportCanvas and draw what the layout tells them.
//
// Measures, in the device's units: line height h = round(font height × 1.2);
// r = page height div h − 12 and each page holds r + 1 rows. Every printed
// page carries at 2h the header "Velmarion <title>  - dd/mm/yyyy  hh:mm:ss
// Pág.<n>", lines at 4h and 6h from the margin to the right edge, the
// captions at 5h and the rows from 7h on, one per h; a line after the last
// row of the page; on the last page the row count ("1 item", "<n> itens")
// followed by the closing text. Pages outside the range consume their rows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace velmar {

enum class ReportAlignment { Left, Right, Centre };

struct ReportColumn {
  std::string caption;
  int width = 0;  // the list column's width, in screen pixels
  ReportAlignment alignment = ReportAlignment::Left;
};

class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;
  // Starts the next page (never called before the first one).
  virtual void newPage() = 0;
  // `text` (UTF-8) with its top at y, in the box from x of `width` units
  // (0: no box, the text starts at x), aligned in the box.
  virtual void text(int x, int y, int width, ReportAlignment alignment, const std::string& text) = 0;
  virtual void line(int x1, int y1, int x2, int y2) = 0;
  // The width of `text` in the report's font.
  virtual int textWidth(std::string_view text) const = 0;
};

struct ReportDevice {
  enum class Kind { Printer, Pdf };
  Kind kind = Kind::Printer;
  int pageWidth = 0, pageHeight = 0;  // device units (PDF: points)
  int fontHeight = 0;                 // the font's height, device units
  int fontSize = 0;                   // PDF: the font's size in points
  int devicePpi = 96, listPpi = 96;   // printer: columns scale by devicePpi / listPpi
};

struct ListReport {
  std::vector<ReportColumn> columns;
  std::size_t rowCount = 0;
  // A cell's text; nothing when it cannot be read (printed "***").
  std::function<std::optional<std::string>(std::size_t row, std::size_t column)> cell;
  std::string title;        // f_NomeRelatListaArq
  std::string closingText;  // f_ParamConsult
  CivilTime now;
  int fromPage = 1, toPage = 999999;
};

struct ReportPagination {
  int lineHeight = 0;         // h
  std::size_t rowsPerPage = 0;  // r + 1
  int pageCount = 0;
};
ReportPagination reportPagination(std::size_t rows, const ReportDevice& device);

// Lays `report` out on `canvas`; returns how many pages were printed.
int layListReport(const ListReport& report, const ReportDevice& device, ReportCanvas& canvas);

// The page of the PDF file of a list, in points: portrait 596 × 843 when the
// list's column widths (each ÷ 1.33333, rounded) add up to less than 597,
// else landscape 843 × 596.
struct PdfPageSize {
  int width = 0, height = 0;
  friend bool operator==(const PdfPageSize&, const PdfPageSize&) = default;
};
PdfPageSize pdfPageSize(const std::vector<int>& listColumnWidths);
// A list width in PDF points: width ÷ 1.33333, rounded.
int pdfPoints(int listWidth);

}  // namespace velmar
