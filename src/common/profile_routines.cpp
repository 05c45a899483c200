/*
 * One-call wrappers around ProfileFile: each routine builds a fresh object, loads the named file
 * and, when writing, saves it straight back. Readers ignore the load status, because a missing or
 * unreadable file leaves the object empty and the default comes back. Writers call loadForEdit
 * first, so an unreadable file ends the call before anything is written.
 */
#include "common/profile_routines.h"

#include "common/profile_file.h"

namespace velmar {
namespace {

// Loads `file` for editing: a missing file starts empty, an unreadable one
// is not edited at all.
bool loadForEdit(const std::string& file, ProfileFile& profile) {
  return profile.load(file) != ProfileFile::LoadStatus::Unreadable;
}

}  // namespace

std::string f_LeIni(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view def) {
  ProfileFile profile;
  profile.load(file);
  return profile.read(section, key, def);
}

std::string f_LeIniLista(const std::string& file, std::string_view section, std::string_view key,
                         char separator, std::string_view def) {
  ProfileFile profile;
  profile.load(file);
  // With both names given this is a plain read. Otherwise an empty section lists the sections and
  // ignores the key, and an empty key lists that section's keys.
  if (!section.empty() && !key.empty()) return profile.read(section, key, def);
  const auto names = section.empty() ? profile.sections() : profile.keys(section);
  if (names.empty()) return std::string(def);
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out.push_back(separator);
    out += n;
  }
  return out;
}

bool f_GravaIni(const std::string& file, std::string_view section, std::string_view key,
                std::string_view value) {
  ProfileFile profile;
  // The short-circuit order matters. An unreadable file is neither edited nor saved, and a name or
  // value that write refuses leaves the file on disk untouched.
  return loadForEdit(file, profile) && profile.write(section, key, value) && profile.save(file);
}

bool f_ApagaIni(const std::string& file, std::string_view section, std::string_view key) {
  ProfileFile profile;
  if (!loadForEdit(file, profile)) return false;
  const std::string before = profile.bytes();
  profile.remove(section, key);
  // Unchanged text counts as success without saving, so deleting an absent key returns true and
  // the file is not rewritten.
  return profile.bytes() == before || profile.save(file);
}

bool f_GravaIniSimNao(const std::string& file, std::string_view section, std::string_view key,
                      bool value) {
  return f_GravaIni(file, section, key, value ? "Sim" : "N\u00E3o");
}

bool f_CopiaIni(const std::string& from, const std::string& to) {
  ProfileFile source;
  // Unlike the target, a missing source is a failure, so `to` is never created from a file that is
  // not there.
  if (source.load(from) != ProfileFile::LoadStatus::Ok) return false;
  ProfileFile target;
  if (!loadForEdit(to, target)) return false;
  for (const auto& section : source.sections())
    for (const auto& key : source.keys(section))
      if (!target.write(section, key, source.read(section, key))) return false;
  return target.save(to);
}

}  // namespace velmar
