#pragma once
// Entry names of packages on Linux. On the wire a name is Windows-1252 text
// with "\" between folders; here it is UTF-8 with "/". A local name that
// could not come back the same is refused when packing; a received name is
// reduced to safe components before anything is written.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar {

struct EPackageNameError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name a packed file or folder goes under, and is named by in package
// names: its last component ("/x/Proj/" -> "Proj").
std::string f_NomeReferencia(const std::string& localName);

// "Proj/sub/a.txt" -> "Proj\sub\a.txt" in Windows-1252. Refuses (naming
// the file) characters outside Windows-1252 and "\", "?", CR or LF.
std::string f_NomeEntradaDeLocal(const std::string& relativeUtf8);

struct T_CaminhoEntrada {
  std::vector<std::string> componentes;  // UTF-8, each one safe
  bool pasta = false;                    // the name ended in "\."
};

// From a wire name (Windows-1252, "," already restored). Nothing when the
// name is empty or would leave the output folder: absolute, with a drive
// prefix or with a ".." component. Control characters become "_", empty
// and "." components are dropped.
std::optional<T_CaminhoEntrada> f_CaminhoEntrada(const std::string& wireName);

}  // namespace velmar
