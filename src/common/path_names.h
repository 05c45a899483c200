#pragma once
// Pieces of file names. Names come from the configuration, scripts and the
// wire with "\" separators and from this machine with "/": every routine here
// takes both, and the name routines return text in the caller's own form.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar {

// The name as a local path: every "\" becomes "/".
std::filesystem::path localPath(std::string_view name);

// Last component: "a\b\c.txt" -> "c.txt".
std::string f_NomeArquivo(std::string_view name);
// Folder part without its trailing separator; a root keeps its separator
// ("/x" -> "/", "C:\x" -> "C:\"); a bare name gives "".
std::string f_PastaArquivo(std::string_view name);
// Extension of the last component without the dot ("a.tar.gz" -> "gz"), "" when none.
std::string f_ExtensaoArquivo(std::string_view name);
// Last component without its extension ("x\a.b.txt" -> "a.b").
std::string f_NomeSemExtensao(std::string_view name);
// Adds one trailing separator when missing: "\" when the name is written
// with "\" only, "/" otherwise. An empty name stays empty (not the root).
std::string f_ComSeparador(std::string_view name);
// Removes one trailing separator, except from a root ("/", "C:\").
std::string f_SemSeparador(std::string_view name);
// This platform has no short (8.3) names: the path itself.
std::string f_NomeCurto(std::string_view name);

}  // namespace velmar
