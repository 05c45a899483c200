/*
 * Draws a list report into a PDF through libharu. TPrintPDF implements the report canvas (pages,
 * text, lines, text width) over a Document that holds the libharu handles. f_GravaListaPdf sizes
 * the page from the column widths, lays out the whole report and saves it. Report coordinates
 * start at the top-left with y growing downward, so each drawing call flips y against the page
 * height. libharu reports errors through a callback that keeps the first one, and save turns it
 * into a message. If the document cannot be created, the handles stay null and the drawing calls
 * do nothing.
 */
#include "gui/list_pdf.h"

#include <hpdf.h>

#include <cstdio>

#include "common/windows1252.h"

namespace velmar {

namespace {

constexpr const char* c_Produto = "Velmarion Cliente";
constexpr const char* c_Fabricante = "Orv Sistemas Zare";

void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data);

}  // namespace

struct TPrintPDF::Document {
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  HPDF_Font font = nullptr;
  PdfPageSize size;
  int fontSize = 10;
  // Filled by onError; both stay at their initial values until libharu reports a problem.
  HPDF_STATUS error = HPDF_OK, detail = 0;
};

namespace {

void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* d = static_cast<TPrintPDF::Document*>(data);
  // Only the first error is kept, so later follow-on errors cannot hide the cause that save
  // reports.
  if (d->error == HPDF_OK) d->error = error, d->detail = detail;
}

}  // namespace

TPrintPDF::TPrintPDF(PdfPageSize page, int fontSize, const std::string& title) : v_Doc(std::make_unique<Document>()) {
  Document& d = *v_Doc;
  d.size = page;
  // A non-positive size falls back to 10 points, the same default that f_GravaListaPdf gives the
  // device.
  d.fontSize = fontSize > 0 ? fontSize : 10;
  // The handler receives this Document, so errors raised from here on land in d.error.
  d.doc = HPDF_New(onError, &d);
  if (!d.doc) return;
  HPDF_SetCompressionMode(d.doc, HPDF_COMP_ALL);
  d.font = HPDF_GetFont(d.doc, "Helvetica", "WinAnsiEncoding");
  // Converted to Windows-1252 to match the font's WinAnsiEncoding.
  const std::string subject = toWindows1252(title);
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_TITLE, subject.c_str());
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_SUBJECT, subject.c_str());
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_KEYWORDS, "Lista");
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_AUTHOR, c_Fabricante);
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_CREATOR, c_Produto);
  HPDF_SetInfoAttr(d.doc, HPDF_INFO_PRODUCER, (std::string(c_Produto) + " - " + c_Fabricante).c_str());
  // The first page exists from the start, so text and lines can be drawn as soon as construction
  // ends.
  newPage();
}

TPrintPDF::~TPrintPDF() {
  if (v_Doc->doc) HPDF_Free(v_Doc->doc);
}

void TPrintPDF::newPage() {
  Document& d = *v_Doc;
  if (!d.doc) return;
  d.page = HPDF_AddPage(d.doc);
  HPDF_Page_SetWidth(d.page, static_cast<HPDF_REAL>(d.size.width));
  HPDF_Page_SetHeight(d.page, static_cast<HPDF_REAL>(d.size.height));
  HPDF_Page_SetLineWidth(d.page, 0.5f);
}

int TPrintPDF::textWidth(std::string_view text) const {
  const Document& d = *v_Doc;
  if (!d.font) return 0;
  const std::string bytes = toWindows1252(text);
  const HPDF_TextWidth w =
      HPDF_Font_TextWidth(d.font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()), static_cast<HPDF_UINT>(bytes.size()));
  // libharu widths are in thousandths of the font size, and the result is rounded up. For example,
  // 2500 units at 10 points gives (25000 + 999) / 1000 = 25.
  return static_cast<int>((static_cast<long>(w.width) * d.fontSize + 999) / 1000);
}

void TPrintPDF::text(int x, int y, int width, ReportAlignment alignment, const std::string& text) {
  Document& d = *v_Doc;
  if (!d.page) return;
  int left = x;
  if (width > 0 && alignment != ReportAlignment::Left) {
    const int free = width - textWidth(text);
    // Right alignment puts all the spare space before the text, and centring puts half of it
    // there. For example, with x 10, width 100 and text 40, right gives 70 and centre gives 40. A
    // text wider than the box gets a negative offset.
    left = alignment == ReportAlignment::Right ? x + free : x + free / 2;
  }
  // y names the top of the text line, but TextOut places the baseline, so the ascent (in font
  // units scaled by size/1000) is subtracted after y is flipped.
  const float ascent = static_cast<float>(HPDF_Font_GetAscent(d.font)) * static_cast<float>(d.fontSize) / 1000.0f;
  const std::string bytes = toWindows1252(text);
  HPDF_Page_BeginText(d.page);
  HPDF_Page_SetFontAndSize(d.page, d.font, static_cast<HPDF_REAL>(d.fontSize));
  HPDF_Page_TextOut(d.page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(d.size.height - y) - ascent,
                    bytes.c_str());
  HPDF_Page_EndText(d.page);
}

void TPrintPDF::line(int x1, int y1, int x2, int y2) {
  Document& d = *v_Doc;
  if (!d.page) return;
  HPDF_Page_MoveTo(d.page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(d.size.height - y1));
  HPDF_Page_LineTo(d.page, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(d.size.height - y2));
  HPDF_Page_Stroke(d.page);
}

bool TPrintPDF::save(const std::filesystem::path& file, std::string* error) {
  Document& d = *v_Doc;
  // d.error is checked again after saving because the callback may record an error during the save
  // itself.
  if (d.doc && d.error == HPDF_OK && HPDF_SaveToFile(d.doc, file.c_str()) == HPDF_OK && d.error == HPDF_OK) return true;
  if (error) {
    char text[64];
    std::snprintf(text, sizeof text, "PDF error 0x%04X (%u)", static_cast<unsigned>(d.error),
                  static_cast<unsigned>(d.detail));
    *error = d.doc ? text : "PDF document not created";
  }
  return false;
}

bool f_GravaListaPdf(const ListReport& report, int fontSize, const std::filesystem::path& file, std::string* error) {
  std::vector<int> widths;
  for (const ReportColumn& c : report.columns) widths.push_back(c.width);
  const PdfPageSize page = pdfPageSize(widths);
  TPrintPDF pdf(page, fontSize, report.title);
  ReportDevice device;
  device.kind = ReportDevice::Kind::Pdf;
  device.pageWidth = page.width, device.pageHeight = page.height;
  device.fontHeight = device.fontSize = fontSize > 0 ? fontSize : 10;
  ListReport all = report;
  // The page range is widened so every page is laid out, whatever range the report came with.
  all.fromPage = 1, all.toPage = 99999;
  layListReport(all, device, pdf);
  return pdf.save(file, error);
}

}  // namespace velmar
