/*
 * Derives a package's path in tmpRxFolder from the files or folders it references. A single
 * reference gives "~Cmp~" plus its date and size in hexadecimal, then its name. Several references
 * give "_PACOTE_" plus a hash of a listing of names, sizes and dates, with ".pkt" appended. An
 * empty list or any reference that stat cannot read gives an empty string.
 */
#include "codecs/package_names.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "codecs/date_time.h"
#include "codecs/windows1252.h"

namespace velmar {
namespace {

// The string hash that names files, as two words in 16 upper-case
// hexadecimal digits. Kept here until the common routines carry it.
std::string hashTextHex(const std::string& bytes) {
  std::string text = bytes;
  // Texts shorter than 10 bytes are padded to 10 with 0xAA bytes.
  if (text.size() < 10) text.resize(10, static_cast<char>(0xAA));
  std::uint8_t b[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // For each byte c at position k (from 1), c times k is xored into the second word, which is then
  // folded into the first. The 8 bytes then rotate left one place, each xored with c. The word
  // views use native byte order.
  for (std::size_t k = 1; k <= text.size(); ++k) {
    const std::uint32_t c = static_cast<std::uint8_t>(text[k - 1]);
    std::uint32_t w0, w1;
    std::memcpy(&w0, b, 4);
    std::memcpy(&w1, b + 4, 4);
    w1 ^= c * static_cast<std::uint32_t>(k);
    w0 ^= w1;
    std::memcpy(b, &w0, 4);
    std::memcpy(b + 4, &w1, 4);
    b[7] = static_cast<std::uint8_t>(c ^ b[0]);
    for (int j = 0; j < 7; ++j) b[j] = static_cast<std::uint8_t>(c ^ b[j + 1]);
  }
  std::uint32_t w0, w1;
  std::memcpy(&w0, b, 4);
  std::memcpy(&w1, b + 4, 4);
  char out[17];
  std::snprintf(out, sizeof out, "%08X%08X", w0, w1);
  return out;
}

std::string withSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

}  // namespace

std::string f_NomePacote(const std::vector<std::string>& references, const std::string& tmpRxFolder) {
  if (references.empty()) return {};
  std::string listing;
  for (std::size_t i = 0; i < references.size(); ++i) {
    struct stat st {};
    if (::stat(references[i].c_str(), &st) != 0) return {};
    std::filesystem::path p = std::filesystem::path(references[i]).lexically_normal();
    // A path ending in a separator has no file name, so its last folder names it.
    if (!p.has_filename()) p = p.parent_path();
    const std::string name = p.filename().string();
    // Folders count as size 0.
    const std::int64_t size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    const std::uint32_t date = dosDateTimeFromUnix(st.st_mtime);
    if (references.size() == 1) {
      char prefix[32];
      // Example: date 0x5A2B6C00 and size 1234 give "~Cmp~5A2B6C00000004D2", followed by the name.
      std::snprintf(prefix, sizeof prefix, "~Cmp~%08X%08X", date, static_cast<std::uint32_t>(size));
      return withSeparator(tmpRxFolder) + prefix + name;
    }
    if (i) listing += ';';
    // Entries are joined with ';', and their fields are separated by a 0xFF byte. The name is
    // converted to Windows-1252, and the date is written as a signed decimal.
    listing += toWindows1252(name) + '\xFF' + std::to_string(size) + '\xFF' +
               std::to_string(static_cast<std::int32_t>(date));
  }
  return withSeparator(tmpRxFolder) + "_PACOTE_" + hashTextHex(listing) + ".pkt";
}

}  // namespace velmar
