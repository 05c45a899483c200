#pragma once
// The list of files inside a package, as the package-contents dialog shows
// it: from the entry list the server sends for a package (a text file of
// comma-separated lines), from lines already in memory, or read directly
// from a package file with its key. Columns: "Nome", "Última modificação",
// "Tamanho", "Compr. para", "Compactado", "Atributos", "Caminho".

#include <cstdint>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/list_model.h"

namespace velmar {

struct PackageContentsRow {
  std::string v_Nome;
  TDateTime v_DataHora = 0;  // normalised as the inbox shows file dates
  std::int64_t v_Tamanho = 0;
  std::int64_t v_Compactado = 0;
  std::string v_Atributos;
  std::string v_Caminho;  // every "?" turned back into ","
};

// "(ReadOnly)", "(Hidden)", "(SysFile)", "(Archive)", "(Directory)",
// "(VolumeId)" for the bits 1, 2, 4, 32, 16, 8, in this order.
std::string f_TextoAtributos(std::uint32_t attributes);
// Compressed size over size in percent with one decimal and "%" ("45,3%");
// empty for an entry of size 0, where the ratio means nothing.
std::string f_TextoComprPara(std::int64_t compressed, std::int64_t size);

// The rows of an entry list (UTF-8 lines): "$INFO$" and "$ENTRIES$" lines
// (any case) are headers, folder entries (name part ".") and lines without
// five fields are skipped.
std::vector<PackageContentsRow> f_LinhasConteudoPacote(const std::vector<std::string>& lines);
// The same from an entry list file (Windows-1252 text); no rows when it
// cannot be read.
std::vector<PackageContentsRow> f_LeConteudoPacote(const std::string& fileName);
// The same read from the package file itself (its index, deciphered with
// `key` when ciphered). False with `error` ("<text>, Pos:<n>") when the
// package cannot be read.
bool f_ListaPacote(const std::string& packageFile, const std::string& key,
                   std::vector<PackageContentsRow>& rows, std::string& error);

// "<n> arquivos."
std::string f_StatusConteudoPacote(std::size_t count);

class PackageContentsModel : public ListModel {
 public:
  enum Column { Nome, UltimaModificacao, Tamanho, ComprPara, Compactado, Atributos, Caminho };
  PackageContentsModel();

  void setRows(std::vector<PackageContentsRow> rows);
  const std::vector<PackageContentsRow>& rows() const { return v_Rows; }
  std::size_t rowCount() const override { return v_Rows.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 protected:
  std::int64_t integerValue(std::size_t row, std::size_t column) const override;
  TDateTime dateValue(std::size_t row, std::size_t column) const override;

 private:
  std::vector<PackageContentsRow> v_Rows;
};

}  // namespace velmar
