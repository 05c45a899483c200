/*
 * Works out the type text the package dialog shows for a file. A few extensions get fixed texts;
 * for other files the text names the default application for the file's MIME type, as its
 * executable name in upper case. The constructor builds an ordered list of mimeapps.list and
 * defaults.list files, and the applications folders, from the XDG variables or their defaults.
 * f_TipoArquivo asks f_TipoPorExtensao first and looks up a program only for "Arquivo…" texts.
 * f_ProgramaAssociado walks the file's MIME type and then its ancestors. programOfMimeType checks
 * the list files in order and caches the answer, and programOfDesktopEntry reads the chosen
 * entry's Exec.
 */
#include "mailboxes/file_type_text.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>

#include "common/path_names.h"

namespace velmar {
namespace {

// ASCII-only upper-casing: bytes outside a–z, including UTF-8 multibyte sequences, pass through
// unchanged.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

QString environmentOr(const char* name, const QString& fallback) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give the fallback.
  return value && *value ? QString::fromLocal8Bit(value) : fallback;
}

QStringList folderList(const char* name, const QString& fallback) {
  // Empty entries, from "::" or a trailing colon, are dropped rather than becoming the current
  // folder.
  return environmentOr(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The value of `key` in `group` of a desktop-entry-style file; the keys of
// [Default Applications] hold ";"-separated desktop ids.
QString groupValue(const QString& file, const QString& group, const QString& key) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&f);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // Every section header resets inGroup, so only keys between "[group]" and the next header
    // count, and the first matching key wins.
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq > 0 skips lines that start with "=" and lines with no "="; "text/plain = gedit.desktop"
    // gives "gedit.desktop".
    if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
  }
  return {};
}

}  // namespace

std::string f_TipoPorExtensao(std::string_view extension, std::string_view program) {
  const std::string ext = upper(extension);
  if (ext == "EXE" || ext == "COM") return "Programa";
  if (ext == "BAT" || ext == "CMD") return "Programa de Lote";
  if (ext == "PIF") return "Atalho para programa MS/DOS";
  if (ext == "LNK") return "Atalho";
  // ("txt", "GEDIT") gives "Arquivo do GEDIT"; ("txt", "") gives "Arquivo TXT"; ("", "") gives
  // "Arquivo".
  if (!program.empty()) return "Arquivo do " + std::string(program);
  return ext.empty() ? std::string("Arquivo") : "Arquivo " + ext;
}

FileTypeTexts::FileTypeTexts() {
  const QString home = QDir::homePath();
  const QString configHome = environmentOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
  const QString dataHome = environmentOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
  QStringList configDirs{configHome};
  configDirs += folderList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
  QStringList dataDirs{dataHome};
  dataDirs += folderList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
  // Every config folder's mimeapps.list precedes all data-folder lists, and each data folder
  // contributes mimeapps.list before defaults.list, so earlier entries take precedence in
  // programOfMimeType.
  for (const QString& d : configDirs) v_ListFiles.push_back((d + QStringLiteral("/mimeapps.list")).toStdString());
  for (const QString& d : dataDirs) {
    const QString apps = d + QStringLiteral("/applications");
    v_ListFiles.push_back((apps + QStringLiteral("/mimeapps.list")).toStdString());
    v_ListFiles.push_back((apps + QStringLiteral("/defaults.list")).toStdString());
    v_ApplicationDirs.push_back(apps.toStdString());
  }
}

std::string FileTypeTexts::programOfDesktopEntry(const std::string& desktopId) const {
  // The first applications folder holding the id decides: an entry found there with an empty Exec
  // returns "" without trying later folders.
  for (const std::string& dir : v_ApplicationDirs) {
    const QString file = QString::fromStdString(dir) + QLatin1Char('/') + QString::fromStdString(desktopId);
    if (!QFile::exists(file)) continue;
    QString exec = groupValue(file, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (exec.startsWith(QLatin1Char('"'))) {
      exec = exec.mid(1, exec.indexOf(QLatin1Char('"'), 1) - 1);
    } else {
      // An unquoted Exec keeps its first word: "gedit %U" gives "gedit".
      exec = exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    if (exec.isEmpty()) return {};
    // "/usr/bin/gedit" becomes "GEDIT".
    return upper(f_NomeSemExtensao(exec.toStdString()));
  }
  return {};
}

std::string FileTypeTexts::programOfMimeType(const std::string& mimeType) {
  const auto known = v_Programs.find(mimeType);
  if (known != v_Programs.end()) return known->second;
  std::string program;
  const QString key = QString::fromStdString(mimeType);
  for (const std::string& list : v_ListFiles) {
    const QString ids = groupValue(QString::fromStdString(list), QStringLiteral("Default Applications"), key);
    // Desktop ids are tried in listed order; the first one giving a program wins, and later list
    // files are not read.
    for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      program = programOfDesktopEntry(id.trimmed().toStdString());
      if (!program.empty()) break;
    }
    if (!program.empty()) break;
  }
  // Empty results are cached too, so a type without a default application is not searched again by
  // this object.
  v_Programs.emplace(mimeType, program);
  return program;
}

std::string FileTypeTexts::f_ProgramaAssociado(const std::string& fileName) {
  static const QMimeDatabase database;
  // MatchExtension uses only the name, so the file's contents are never read and the file need not
  // exist.
  const QMimeType type = database.mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension);
  // The default type stands for an unrecognised name, which gets no program.
  if (!type.isValid() || type.isDefault()) return {};
  QStringList candidates{type.name()};
  candidates += type.allAncestors();
  for (const QString& candidate : candidates) {
    // The generic octet-stream ancestor is skipped, so it cannot lend its default application to
    // every type.
    if (candidate == QLatin1String("application/octet-stream")) continue;
    const std::string program = programOfMimeType(candidate.toStdString());
    if (!program.empty()) return program;
  }
  return {};
}

std::string FileTypeTexts::f_TipoArquivo(const std::string& fileName) {
  const std::string ext = f_ExtensaoArquivo(fileName);
  const std::string fixed = f_TipoPorExtensao(ext, {});
  // Only texts beginning with "Arquivo" depend on a program, so program and shortcut extensions
  // skip the MIME lookup.
  if (fixed.rfind("Arquivo", 0) != 0) return fixed;
  return f_TipoPorExtensao(ext, f_ProgramaAssociado(fileName));
}

}  // namespace velmar
