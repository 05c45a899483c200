/*
 * Keeps a Windows-1252 profile file as a list of lines, each with its exact text and line ending,
 * so bytes() reproduces the file apart from edits. classify marks each line as a section header, a
 * key or neither; lookups scan the list, tracking the current section and matching names
 * case-insensitively in Windows-1252. Public calls take and return UTF-8, and edits rewrite,
 * insert or drop whole lines, leaving comments in place.
 */
#include "common/profile_file.h"

#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "common/windows1252.h"

namespace velmar {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Upper-cases one Windows-1252 byte: ASCII letters and the letters from 0xE0 up shift down by 32,
// except 0xF7, and four letters have their capitals elsewhere.
unsigned char upper1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

// Equal only at equal byte length, so callers must pass both names in Windows-1252.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper1252(static_cast<unsigned char>(a[i])) != upper1252(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// What reading makes of the text after "=": trimmed, one pair of quotes off.
std::string_view decodeValue(std::string_view raw) {
  raw = trim(raw);
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  return raw;
}

// The three-character view includes the NUL, where a plain literal would end; write refuses text
// holding any of these bytes.
bool lineSafe(std::string_view s) {
  return s.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

}  // namespace

std::string profileUpper(std::string_view bytes1252) {
  std::string out(bytes1252);
  for (auto& c : out) c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
  return out;
}

// Blank lines, ";" comments, lines without "=" and lines whose key is empty are marked neither
// section nor key, and are only copied through.
ProfileFile::Line ProfileFile::classify(std::string text, std::string end) {
  Line line;
  line.text = std::move(text);
  line.end = std::move(end);
  const std::string_view t = trim(line.text);
  if (t.empty() || t.front() == ';') return line;
  if (t.front() == '[') {
    // A header cut short (no "]") still opens its section, so the keys that
    // follow are not taken for the previous section's.
    std::string_view name = t.substr(1);
    if (const auto close = name.find(']'); close != std::string_view::npos) name = name.substr(0, close);
    line.kind = Kind::Section;
    line.name = std::string(trim(name));
    return line;
  }
  // The first "=" splits the line, so a value may itself contain "="; valueAt indexes the
  // untrimmed text, keeping the spacing around "=" for rewrites.
  const auto eq = line.text.find('=');
  if (eq == std::string::npos) return line;
  const std::string_view key = trim(std::string_view(line.text).substr(0, eq));
  if (key.empty()) return line;
  line.kind = Kind::Key;
  line.name = std::string(key);
  line.valueAt = eq + 1;
  return line;
}

ProfileFile ProfileFile::parse(std::string_view bytes) {
  ProfileFile p;
  std::size_t at = 0;
  // Example: "a\r\nb" gives "a" ending "\r\n" and "b" with no ending; a final newline adds no
  // empty line, and empty input gives no lines.
  while (at < bytes.size()) {
    const auto lf = bytes.find('\n', at);
    std::string text, end;
    if (lf == std::string_view::npos) {
      text = std::string(bytes.substr(at));
      at = bytes.size();
      if (!text.empty() && text.back() == '\r') {
        text.pop_back();
        end = "\r";
      }
    } else {
      text = std::string(bytes.substr(at, lf - at));
      at = lf + 1;
      end = "\n";
      if (!text.empty() && text.back() == '\r') {
        text.pop_back();
        end = "\r\n";
      }
    }
    p.lines_.push_back(classify(std::move(text), std::move(end)));
  }
  return p;
}

ProfileFile::LoadStatus ProfileFile::load(const std::filesystem::path& file) {
  // Cleared first, so any failure leaves an empty profile.
  lines_.clear();
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return LoadStatus::Missing;
  if (ec || !std::filesystem::is_regular_file(status)) return LoadStatus::Unreadable;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kProfileFileLimit) return LoadStatus::Unreadable;
  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadStatus::Unreadable;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size is checked again after reading, as the file may have grown since it was measured.
  if (in.bad() || bytes.size() > kProfileFileLimit) return LoadStatus::Unreadable;
  *this = parse(bytes);
  return LoadStatus::Ok;
}

std::string ProfileFile::bytes() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l.text;
    out += l.end;
  }
  return out;
}

bool ProfileFile::save(const std::filesystem::path& file, std::optional<mode_t> mode,
                       std::string* error) const {
  AtomicWriteOptions options;
  options.mode = mode;
  return writeFileAtomically(file, bytes(), options, error);
}

// Expects Windows-1252 names; every section with a matching name is searched in order, and the
// first matching key wins.
std::optional<std::size_t> ProfileFile::findKey(std::string_view section, std::string_view key) const {
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& l = lines_[i];
    if (l.kind == Kind::Section) inside = sameName(l.name, section);
    else if (inside && l.kind == Kind::Key && sameName(l.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const {
  const auto at = findKey(toWindows1252(section), toWindows1252(key));
  if (!at) return std::nullopt;
  const auto& l = lines_[*at];
  // The limit applies to the Windows-1252 bytes, before conversion to UTF-8.
  std::string_view v = decodeValue(std::string_view(l.text).substr(l.valueAt));
  if (v.size() > kProfileValueLimit) v = v.substr(0, kProfileValueLimit);
  return fromWindows1252(v);
}

std::string ProfileFile::read(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = value(section, key);
  return v ? std::move(*v) : std::string(def);
}

bool ProfileFile::write(std::string_view sectionUtf8, std::string_view keyUtf8, std::string_view valueUtf8,
                        bool quoted) {
  const std::string section = std::string(trim(toWindows1252(sectionUtf8)));
  const std::string key = std::string(trim(toWindows1252(keyUtf8)));
  const std::string value = toWindows1252(valueUtf8);
  // Rejects text that would not read back as written: line breaks or NUL, "]" in a section, "=" in
  // a key, or a key that would read as a header or comment.
  if (section.empty() || key.empty() || !lineSafe(section) || !lineSafe(key) || !lineSafe(value) ||
      section.find(']') != std::string::npos || key.find('=') != std::string::npos ||
      key.front() == '[' || key.front() == ';')
    return false;

  // Quotes protect blanks at the ends, which reading trims, and a value already in quotes, which
  // reading would strip; such a value gets a second pair.
  const bool needsQuotes =
      !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  const std::string raw = (quoted || needsQuotes) ? "\"" + value + "\"" : value;

  if (const auto at = findKey(section, key)) {
    auto& l = lines_[*at];
    // An unchanged value leaves the line as it was, keeping its original quoting.
    if (decodeValue(std::string_view(l.text).substr(l.valueAt)) == value) return true;
    // Keeps everything up to and including "=", so the key's own spelling and spacing survive.
    l.text.resize(l.valueAt);
    l.text += raw;
    return true;
  }
  // A new key goes after the last key of its section (blank lines and
  // comments that close the section stay below it).
  std::optional<std::size_t> header, lastKey;
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& l = lines_[i];
    if (l.kind == Kind::Section) {
      inside = sameName(l.name, section);
      if (inside && !header) header = i;
    } else if (inside && l.kind == Kind::Key) {
      lastKey = i;
    }
  }
  // Example: in "[a]", "k=1", "", ";c" a new key goes at index 2, before the blank line; with no
  // matching section it goes at the end.
  const std::size_t at = lastKey ? *lastKey + 1 : header ? *header + 1 : lines_.size();
  // When appending after a last line with no newline, that line gets "\r\n" so the new line does
  // not join it.
  if (at == lines_.size() && !lines_.empty() && lines_.back().end != "\r\n" && lines_.back().end != "\n")
    lines_.back().end = "\r\n";
  Line keyLine = classify(key + "=" + raw, "\r\n");
  if (header) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(keyLine));
  } else {
    lines_.push_back(classify("[" + section + "]", "\r\n"));
    lines_.push_back(std::move(keyLine));
  }
  return true;
}

bool ProfileFile::remove(std::string_view sectionUtf8, std::string_view keyUtf8) {
  const std::string section = std::string(trim(toWindows1252(sectionUtf8)));
  const std::string key = std::string(trim(toWindows1252(keyUtf8)));
  bool inside = false;
  bool removed = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (auto& l : lines_) {
    if (l.kind == Kind::Section) inside = sameName(l.name, section);
    // An empty key drops every line of each matching section, its header, comments and blank lines
    // included; otherwise each matching key line in them goes.
    const bool drop = inside && (key.empty() || (l.kind == Kind::Key && sameName(l.name, key)));
    if (drop) removed = true;
    else kept.push_back(std::move(l));
  }
  lines_ = std::move(kept);
  return removed;
}

// Sections whose names match case-insensitively are listed once, in the spelling seen first.
std::vector<std::string> ProfileFile::sections() const {
  std::vector<std::string> out, seen;
  for (const auto& l : lines_) {
    if (l.kind != Kind::Section) continue;
    bool dup = false;
    for (const auto& s : seen) dup = dup || sameName(s, l.name);
    if (dup) continue;
    seen.push_back(l.name);
    out.push_back(fromWindows1252(l.name));
  }
  return out;
}

// Keys of every section with that name are merged and listed once each.
std::vector<std::string> ProfileFile::keys(std::string_view sectionUtf8) const {
  const std::string section = toWindows1252(sectionUtf8);
  std::vector<std::string> out, seen;
  bool inside = false;
  for (const auto& l : lines_) {
    if (l.kind == Kind::Section) inside = sameName(l.name, section);
    if (!inside || l.kind != Kind::Key) continue;
    bool dup = false;
    for (const auto& s : seen) dup = dup || sameName(s, l.name);
    if (dup) continue;
    seen.push_back(l.name);
    out.push_back(fromWindows1252(l.name));
  }
  return out;
}

}  // namespace velmar
