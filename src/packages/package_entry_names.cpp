/*
 * Converts entry names between local UTF-8 paths and the Windows-1252 backslash-separated wire
 * form, and reduces received names to components that stay under the output folder.
 */
#include "packages/package_entry_names.h"

#include <filesystem>

#include "common/windows1252.h"

namespace velmar {

std::string f_NomeReferencia(const std::string& localName) {
  std::filesystem::path p = std::filesystem::path(localName).lexically_normal();
  // A trailing slash leaves an empty filename, so the parent's is used; "/" yields an empty name.
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

std::string f_NomeEntradaDeLocal(const std::string& relativeUtf8) {
  for (char c : relativeUtf8) {
    if (c == '\\' || c == '?' || c == '\r' || c == '\n')
      throw EPackageNameError("Nome de arquivo não pode ir no pacote: " + relativeUtf8);
  }
  auto wire = toWindows1252Exact(relativeUtf8);
  if (!wire) throw EPackageNameError("Nome de arquivo não pode ir no pacote: " + relativeUtf8);
  // '/' is the same byte in Windows-1252, so converting after encoding is exact.
  for (char& c : *wire)
    if (c == '/') c = '\\';
  return *wire;
}

std::optional<T_CaminhoEntrada> f_CaminhoEntrada(const std::string& wireName) {
  const std::string name = fromWindows1252(wireName);
  if (name.empty() || name[0] == '\\' || name[0] == '/') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  T_CaminhoEntrada path;
  std::string part;
  auto finish = [&](bool last) -> bool {
    // One ".." anywhere rejects the whole name; "." marks a folder only when last.
    if (part == "..") return false;
    if (part == ".") {
      if (last) path.pasta = true;
    } else if (!part.empty()) {
      for (char& c : part)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
      path.componentes.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!finish(false)) return std::nullopt;
    } else {
      part.push_back(c);
    }
  }
  if (!finish(true) || path.componentes.empty()) return std::nullopt;
  return path;
}

}  // namespace velmar
