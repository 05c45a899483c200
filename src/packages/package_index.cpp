/*
 * Converts package index entries to and from comma-separated lines, and splits or joins index text
 * into lines. Writing swaps commas in names for '?' and reading swaps every '?' back. The 32-bit
 * date and attributes are written signed, so 0xFFFFFFFF goes out as -1 and is cast back unchanged
 * on reading.
 */
#include "packages/package_index.h"

#include <charconv>

namespace velmar {

std::string f_LinhaIndice(const T_EntradaPacote& e) {
  std::string name = e.Nome;
  for (char& c : name)
    if (c == ',') c = '?';
  // Dates and attributes are written as the signed 32-bit numbers readers expect.
  return name + "," + std::to_string(static_cast<std::int32_t>(e.DataHora)) + "," +
         std::to_string(static_cast<std::int32_t>(e.Atributos)) + "," + std::to_string(e.TamEntrada) +
         "," + std::to_string(e.TamOriginal) + "," + std::to_string(e.Posicao);
}

std::optional<T_EntradaPacote> f_LeLinhaIndice(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 6 || fields[0].empty()) return std::nullopt;
  std::int64_t n[5];
  for (int i = 0; i < 5; ++i) {
    const auto f = fields[static_cast<std::size_t>(i) + 1];
    // from_chars accepts a leading minus, and r.ptr must reach the field's end, so a field such as
    // "12x" or an empty field rejects the whole line.
    const auto r = std::from_chars(f.data(), f.data() + f.size(), n[i]);
    if (r.ec != std::errc() || r.ptr != f.data() + f.size()) return std::nullopt;
  }
  T_EntradaPacote e;
  e.Nome = std::string(fields[0]);
  for (char& c : e.Nome)
    if (c == '?') c = ',';
  e.DataHora = static_cast<std::uint32_t>(n[0]);
  e.Atributos = static_cast<std::uint32_t>(n[1]);
  e.TamEntrada = n[2];
  e.TamOriginal = n[3];
  e.Posicao = n[4];
  return e;
}

std::vector<std::string> f_LinhasTexto(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end;
    // Only a CR right before the LF is dropped; since the loop stops at the end of the text, a
    // trailing LF adds no empty line.
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

std::string f_TextoLinhas(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace velmar
