#pragma once
// Lines of the "$Entries$" index of a package: name (with "," stored as
// "?"), file date-time, attributes, entry length, uncompressed length and
// offset, comma-separated, in Windows-1252.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

inline constexpr char kNomeInfo[] = "$Info$";
inline constexpr char kNomeIndice[] = "$Entries$";
inline constexpr std::uint32_t kDataInfo = 0x472C0000;  // 1194065920

// DOS attribute bits that travel with entries.
inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;

struct T_EntradaPacote {
  std::string Nome;  // wire form (Windows-1252, "\" separators), "," restored
  std::uint32_t DataHora = 0;
  std::uint32_t Atributos = 0;
  std::int64_t TamEntrada = 0;
  std::int64_t TamOriginal = 0;
  std::int64_t Posicao = 0;

  bool ehInterna() const { return Nome == kNomeInfo || Nome == kNomeIndice; }
  // Folder entries end in "\." and carry no file.
  bool ehPasta() const {
    return Nome == "." || (Nome.size() >= 2 && Nome.compare(Nome.size() - 2, 2, "\\.") == 0);
  }
};

std::string f_LinhaIndice(const T_EntradaPacote& e);
// Nothing when the line does not hold six fields of the right kinds.
std::optional<T_EntradaPacote> f_LeLinhaIndice(std::string_view line);

// Splits text at CR LF (a bare LF also ends a line); no empty last line.
std::vector<std::string> f_LinhasTexto(std::string_view text);
// Joins lines, each followed by CR LF.
std::string f_TextoLinhas(const std::vector<std::string>& lines);

}  // namespace velmar
