#pragma once
// INI-style profile files ("[Section]" lines and "key=value" lines), as the
// configuration file and the other ".ini" files of the system are written:
// Windows-1252 text with CRLF line ends. Section and key names match without
// regard to case; a value is read trimmed of blanks, without one pair of
// surrounding double quotes, and at most 4095 characters of it are seen.
//
// A ProfileFile is read once, edited in memory and saved with one atomic
// replacement. Lines it was not asked to change (comments, unknown keys,
// their spelling, blanks and line ends) are written back byte for byte, so
// loading and saving an unchanged file gives the same bytes.
//
// Names and values cross this interface as UTF-8; the file holds them in
// Windows-1252.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// Characters of a value that reading sees (a 4096-character buffer less its
// terminator).
inline constexpr std::size_t kProfileValueLimit = 4095;
// Larger files are refused rather than read into memory.
inline constexpr std::uintmax_t kProfileFileLimit = 16u * 1024u * 1024u;

class ProfileFile {
 public:
  enum class LoadStatus { Ok, Missing, Unreadable };

  ProfileFile() = default;
  // Parses file bytes; never fails (lines that are neither sections nor keys
  // are kept as they are and ignored).
  static ProfileFile parse(std::string_view bytes);

  // Replaces the contents with the file's. Missing and unreadable files leave
  // the object empty.
  LoadStatus load(const std::filesystem::path& file);
  // Writes the contents atomically. `mode` forces the file mode (0600 for
  // files that hold secrets); unset keeps an existing file's mode.
  bool save(const std::filesystem::path& file, std::optional<mode_t> mode = std::nullopt,
            std::string* error = nullptr) const;
  std::string bytes() const;

  // The value as reading sees it, or nothing when the key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // The value, or `def` when the key is missing.
  std::string read(std::string_view section, std::string_view key, std::string_view def = {}) const;

  // Sets key=value, adding the key (and the section) when missing. A value
  // that reading would alter (blanks at its ends, surrounding quotes) is
  // written between double quotes so it reads back unchanged; `quoted`
  // quotes it always. An existing key whose value already reads as `value`
  // is left as it is. False, and nothing changed, for a name or value that
  // cannot be written on one line (NUL, CR, LF; "=" in a key, "]" in a
  // section; empty names).
  bool write(std::string_view section, std::string_view key, std::string_view value,
             bool quoted = false);
  // Removes every line of the key in the section; with an empty key, the
  // whole section. False when there was nothing to remove.
  bool remove(std::string_view section, std::string_view key = {});

  // Section names in file order, each once.
  std::vector<std::string> sections() const;
  // Key names of a section in file order, each once.
  std::vector<std::string> keys(std::string_view section) const;

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    std::string text;  // without the line end
    std::string end;   // "\r\n", "\n", "\r" or "" (last line)
    Kind kind = Kind::Other;
    std::string name;          // section or key name, trimmed (Windows-1252)
    std::size_t valueAt = 0;   // first byte after "=" for keys
  };
  static Line classify(std::string text, std::string end);
  std::optional<std::size_t> findKey(std::string_view section1252, std::string_view key1252) const;

  std::vector<Line> lines_;
};

// Windows-1252 upper case, the comparison profile names use.
std::string profileUpper(std::string_view bytes1252);

}  // namespace velmar
