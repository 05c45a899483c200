#pragma once
// Version numbers of program files. Programs of this platform carry no
// version resource; Windows program files (PE images) do, and files sent to
// or received from other workstations keep theirs, so the resource is read
// from PE images wherever they are. Every other file has no version.

#include <cstdint>
#include <optional>
#include <string>

namespace velmar {

struct VersaoArquivo {
  std::uint16_t maior = 0;
  std::uint16_t menor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;
  friend bool operator==(const VersaoArquivo&, const VersaoArquivo&) = default;
};

// The file version of a PE image's version resource; nothing for other
// files, missing or unreadable ones, and images without the resource.
std::optional<VersaoArquivo> versaoDoArquivo(const std::string& fileName);

// "Versão " + major + "." + minor + " (R." + release + "." + build + ")".
std::string f_TextoVersao(const VersaoArquivo& versao);

// f_TextoVersao of the file's version, or "" when the file has no version.
std::string f_VersaoArquivo(const std::string& fileName);

}  // namespace velmar
