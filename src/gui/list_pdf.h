#pragma once
// The PDF file of a list (TPrintPDF): the list report drawn with Helvetica
// at the list font's size on pages of the PDF page rule, the content
// compressed, the document information naming the report (keywords "Lista",
// subject the report title) and the product. Texts go to the file in
// Windows-1252 (WinAnsiEncoding).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mailboxes/list_report.h"

namespace velmar {

class TPrintPDF : public ReportCanvas {
 public:
  TPrintPDF(PdfPageSize page, int fontSize, const std::string& title);
  ~TPrintPDF() override;
  TPrintPDF(const TPrintPDF&) = delete;
  TPrintPDF& operator=(const TPrintPDF&) = delete;

  void newPage() override;
  void text(int x, int y, int width, ReportAlignment alignment, const std::string& text) override;
  void line(int x1, int y1, int x2, int y2) override;
  int textWidth(std::string_view text) const override;

  // Writes the document; false with `error` set when it cannot.
  bool save(const std::filesystem::path& file, std::string* error = nullptr);

  // The document's state (libharu handles and the first error it reported).
  struct Document;

 private:
  std::unique_ptr<Document> v_Doc;
};

// The report `report` as the PDF file `file`: the page by the list's column
// widths (`report`'s own), every page. False with `error` set on failure.
bool f_GravaListaPdf(const ListReport& report, int fontSize, const std::filesystem::path& file,
                     std::string* error = nullptr);

}  // namespace velmar
