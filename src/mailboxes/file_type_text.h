#pragma once
// The type texts the package dialog shows for files and folders: by the
// file's extension, and otherwise the program the desktop opens such files
// with ("Arquivo do GEDIT"), as the freedesktop.org lists of default
// applications name it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// The type text of a selected folder, and of a folder in a folder's contents.
inline constexpr const char* c_TipoPastaSelecionada = "Pasta de arquivos";
inline constexpr const char* c_TipoPastaConteudo = "Pasta de Arquivos";

// The type text of a file by its extension (any case) and the name of the
// program associated with its type ("" for none): "EXE", "COM" ->
// "Programa"; "BAT", "CMD" -> "Programa de Lote"; "PIF" -> "Atalho para
// programa MS/DOS"; "LNK" -> "Atalho"; else "Arquivo do <PROGRAM>" or,
// without a program, "Arquivo <EXT>" ("Arquivo" without an extension).
std::string f_TipoPorExtensao(std::string_view extension, std::string_view program);

// Finds the program associated with a file's type: the MIME type of its
// name (then the types it derives from), the desktop entry the
// mimeapps.list files (and the older defaults.list) choose for it, and that
// entry's command. Answers are kept per MIME type.
class FileTypeTexts {
 public:
  // Reads the XDG folders from the environment (XDG_CONFIG_HOME,
  // XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS, with their defaults).
  FileTypeTexts();

  // The executable's name without folder or extension, in upper case; ""
  // when no default application is set for the type.
  std::string f_ProgramaAssociado(const std::string& fileName);
  // The type text of a file (f_TipoPorExtensao with its associated program).
  std::string f_TipoArquivo(const std::string& fileName);

 private:
  std::string programOfMimeType(const std::string& mimeType);
  std::string programOfDesktopEntry(const std::string& desktopId) const;

  std::vector<std::string> v_ListFiles;      // mimeapps.list files, most important first
  std::vector<std::string> v_ApplicationDirs;  // where desktop entries are found
  std::map<std::string, std::string> v_Programs;  // by MIME type
};

}  // namespace velmar
