#pragma once
// One-call access to a profile file by name: each routine reads the file,
// and the writing ones save it at once (atomically, see ProfileFile). For
// many keys of one file, load a ProfileFile once instead.
//
// Routines never raise; writers return false when the file cannot be read
// (other than missing) or written, so a file that is there but unreadable is
// never replaced.

#include <string>
#include <string_view>

namespace velmar {

// The value of key in section, or `def` when the key (or the file) is missing.
std::string f_LeIni(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view def = {});
// As f_LeIni; with an empty section, every section name, and with an empty
// key, every key of the section, joined by `separator`.
std::string f_LeIniLista(const std::string& file, std::string_view section, std::string_view key,
                         char separator, std::string_view def = {});
bool f_GravaIni(const std::string& file, std::string_view section, std::string_view key,
                std::string_view value);
// Removes a key, or the whole section when `key` is empty.
bool f_ApagaIni(const std::string& file, std::string_view section, std::string_view key = {});
// Writes "Sim" or "Não".
bool f_GravaIniSimNao(const std::string& file, std::string_view section, std::string_view key,
                      bool value);
// Copies every key of every section of `from` into `to`, overwriting; the
// other contents of `to` stay. False when `from` cannot be read.
bool f_CopiaIni(const std::string& from, const std::string& to);

}  // namespace velmar
