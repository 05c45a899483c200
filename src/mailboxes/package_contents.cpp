/*
 * Turns a package's entry list into rows for the package-contents list. Each source, whether an
 * entry list file, lines already in memory or the index read from the package through THKStreams,
 * ends in f_LinhasConteudoPacote, which parses comma-separated lines of path, DOS date,
 * attributes, compressed size and size. PackageContentsModel holds the rows given to setRows;
 * cellText formats each column for display, while integerValue and dateValue hand the raw numbers
 * and dates to the base list model.
 */
#include "mailboxes/package_contents.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/windows1252.h"
#include "mailboxes/query_date.h"
#include "packages/hk_streams.h"
#include "packages/package_index.h"

namespace velmar {
namespace {

// Only the letters of `text` are uppercased (ASCII only), so `prefix` must already be uppercase
// for the match to work.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Every comma splits and empty fields are kept: "a,,b" gives three fields, a trailing comma gives
// an empty last field, and an empty line gives one empty field.
std::vector<std::string> splitCommas(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Accepted only when stoll consumed the whole text, so "12x" fails; an out-of-range or non-numeric
// text throws and is refused too.
bool readInteger(const std::string& text, std::int64_t& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

// A DOS value that does not decode, or a civil date encodeDateTime rejects, becomes 0 before
// f_AjustaData normalises it.
TDateTime fileDate(std::int64_t dosValue) {
  TDateTime value = 0;
  if (const auto civil = decodeDosDateTime(static_cast<std::uint32_t>(dosValue)))
    value = encodeDateTime(*civil).value_or(0);
  return f_AjustaData(value);
}

}  // namespace

std::string f_TextoAtributos(std::uint32_t attributes) {
  // The table's order fixes the output order, so "(Directory)" (16) follows "(Archive)" (32): 0x21
  // gives "(ReadOnly)(Archive)". Bits not in the table are ignored.
  static const std::pair<std::uint32_t, const char*> kNames[] = {
      {1, "(ReadOnly)"}, {2, "(Hidden)"}, {4, "(SysFile)"}, {32, "(Archive)"}, {16, "(Directory)"}, {8, "(VolumeId)"}};
  std::string out;
  for (const auto& [bit, name] : kNames)
    if (attributes & bit) out += name;
  return out;
}

// Example: 453 compressed of 1000 bytes prints "45.3%", and the loop turns the decimal point into
// a comma, giving "45,3%".
std::string f_TextoComprPara(std::int64_t compressed, std::int64_t size) {
  if (size <= 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(compressed) / static_cast<double>(size) * 100.0);
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::vector<PackageContentsRow> f_LinhasConteudoPacote(const std::vector<std::string>& lines) {
  std::vector<PackageContentsRow> rows;
  // The line is taken by value so trailing CR and LF can be stripped without touching the caller's
  // vector.
  for (std::string line : lines) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || startsWithNoCase(line, "$INFO$") || startsWithNoCase(line, "$ENTRIES$")) continue;
    const std::vector<std::string> fields = splitCommas(line);
    // Lines with fewer than five fields, or with any of the four numbers unreadable, are dropped
    // silently; fields after the fifth are ignored.
    if (fields.size() < 5) continue;
    std::int64_t date = 0, attributes = 0, compressed = 0, size = 0;
    if (!readInteger(fields[1], date) || !readInteger(fields[2], attributes) || !readInteger(fields[3], compressed) ||
        !readInteger(fields[4], size))
      continue;
    PackageContentsRow row;
    row.v_Caminho = fields[0];
    // Commas separate the fields, so a comma inside a path arrives as "?" and is restored before
    // the name is taken.
    for (char& c : row.v_Caminho)
      if (c == '?') c = ',';
    // Both separators count; a path ending in a separator leaves an empty name and is skipped
    // below like ".".
    const std::size_t cut = row.v_Caminho.find_last_of("\\/");
    row.v_Nome = cut == std::string::npos ? row.v_Caminho : row.v_Caminho.substr(cut + 1);
    if (row.v_Nome == "." || row.v_Nome.empty()) continue;  // a folder entry
    row.v_DataHora = fileDate(date);
    row.v_Atributos = f_TextoAtributos(static_cast<std::uint32_t>(attributes));
    row.v_Compactado = compressed;
    row.v_Tamanho = size;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<PackageContentsRow> f_LeConteudoPacote(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  // The whole file is read as raw bytes, split into lines, and each line is converted from
  // Windows-1252 before the shared parser sees it.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines = f_LinhasTexto(text);
  for (std::string& line : lines) line = fromWindows1252(line);
  return f_LinhasConteudoPacote(lines);
}

bool f_ListaPacote(const std::string& packageFile, const std::string& key, std::vector<PackageContentsRow>& rows,
                   std::string& error) {
  THKStreams streams;
  streams.Key = key;
  std::vector<std::string> lines;
  if (!streams.GetEntriesList(packageFile, lines)) {
    error = streams.ErrorString() + ", Pos:" + std::to_string(streams.PosRot());
    // Rows are cleared on failure so the caller never keeps rows from an earlier package.
    rows.clear();
    return false;
  }
  rows = f_LinhasConteudoPacote(lines);
  return true;
}

std::string f_StatusConteudoPacote(std::size_t count) { return std::to_string(count) + " arquivos."; }

// The column order must match the Column enum, since cellText, integerValue and dateValue switch
// on those values.
PackageContentsModel::PackageContentsModel()
    : ListModel({{"Nome"},
                 {"Última modificação", ColumnKind::Date},
                 {"Tamanho", ColumnKind::Integer},
                 {"Compr. para"},
                 {"Compactado", ColumnKind::Integer},
                 {"Atributos"},
                 {"Caminho"}}) {}

void PackageContentsModel::setRows(std::vector<PackageContentsRow> rows) {
  v_Rows = std::move(rows);
  notify({ModelChange::Kind::Reset, 0, v_Rows.size()});
}

std::string PackageContentsModel::cellText(std::size_t row, std::size_t column) const {
  const PackageContentsRow& r = v_Rows.at(row);
  switch (column) {
    case Nome: return r.v_Nome;
    case UltimaModificacao: return dateTimeText(r.v_DataHora);
    case Tamanho: return std::to_string(r.v_Tamanho);
    case ComprPara: return f_TextoComprPara(r.v_Compactado, r.v_Tamanho);
    case Compactado: return std::to_string(r.v_Compactado);
    case Atributos: return r.v_Atributos;
    case Caminho: return r.v_Caminho;
    default: return {};
  }
}

std::int64_t PackageContentsModel::integerValue(std::size_t row, std::size_t column) const {
  const PackageContentsRow& r = v_Rows.at(row);
  // Any column other than Compactado yields the size, so only the two Integer columns should reach
  // here.
  return column == Compactado ? r.v_Compactado : r.v_Tamanho;
}

// UltimaModificacao is the only Date column, so the column is not checked.
TDateTime PackageContentsModel::dateValue(std::size_t row, std::size_t /*column*/) const {
  return v_Rows.at(row).v_DataHora;
}

}  // namespace velmar
