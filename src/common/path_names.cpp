/*
 * Splits and joins file-name text by scanning the string alone, with "/" and "\" both taken as
 * separators; only localPath builds a filesystem path.
 */
#include "common/path_names.h"

#include <algorithm>

namespace velmar {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Either separator counts, so a mixed name like "a/b\c" splits at its last one, before "c".
std::size_t lastSeparator(std::string_view name) {
  const std::size_t p = name.find_last_of("/\\");
  return p;
}

// Length of a root prefix that must keep its separator: "/" or "C:\".
std::size_t rootLength(std::string_view name) {
  if (!name.empty() && isSeparator(name[0])) return 1;
  if (name.size() >= 3 && name[1] == ':' && isSeparator(name[2])) return 3;
  return 0;
}

}  // namespace

std::filesystem::path localPath(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return std::filesystem::path(s);
}

std::string f_NomeArquivo(std::string_view name) {
  const std::size_t p = lastSeparator(name);
  return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

// Trace: "a//b" ends at 1, giving "a"; "/x" ends at 0, and root length 1 brings back "/"; "C:\x"
// keeps "C:\".
std::string f_PastaArquivo(std::string_view name) {
  const std::size_t p = lastSeparator(name);
  if (p == std::string_view::npos) return {};
  std::size_t end = p;
  while (end > 0 && isSeparator(name[end - 1])) --end;  // "a//b" -> "a"
  const std::size_t root = rootLength(name);
  if (end < root) end = root;
  return std::string(name.substr(0, end));
}

// Only the last component is searched, so a dot in a folder never counts; ".profile" yields
// "profile", and f_NomeSemExtensao gives "" for it.
std::string f_ExtensaoArquivo(std::string_view name) {
  const std::string file = f_NomeArquivo(name);
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

std::string f_NomeSemExtensao(std::string_view name) {
  std::string file = f_NomeArquivo(name);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  return file;
}

std::string f_ComSeparador(std::string_view name) {
  std::string s(name);
  // An empty folder means the current one; a separator would make it the root.
  if (s.empty() || isSeparator(s.back())) return s;
  // A name that mixes both separators gets "/".
  const bool backslashOnly = s.find('\\') != std::string::npos && s.find('/') == std::string::npos;
  s.push_back(backslashOnly ? '\\' : '/');
  return s;
}

std::string f_SemSeparador(std::string_view name) {
  // The root check keeps "/" and "C:\" whole; only one separator goes, so "a//" becomes "a/".
  if (!name.empty() && isSeparator(name.back()) && name.size() > rootLength(name))
    name.remove_suffix(1);
  return std::string(name);
}

std::string f_NomeCurto(std::string_view name) { return std::string(name); }

}  // namespace velmar
