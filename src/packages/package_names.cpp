/*
 * Builds the temporary package path for a list of references from their file metadata. One
 * reference is named directly from its date, size and name; several are named from a hash of a
 * listing of them all. If stat fails for any reference, the whole result is empty.
 */
#include "packages/package_names.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "common/date_time.h"
#include "common/integrity.h"
#include "packages/package_entry_names.h"
#include "common/path_names.h"
#include "common/windows1252.h"

namespace velmar {

std::string f_NomePacote(const std::vector<std::string>& references, const std::string& tmpRxFolder) {
  if (references.empty()) return {};
  std::string listing;
  for (std::size_t i = 0; i < references.size(); ++i) {
    struct stat st {};
    if (::stat(references[i].c_str(), &st) != 0) return {};
    const std::string name = f_NomeReferencia(references[i]);
    // Folders count as size 0. The single-item name keeps only the low 32 bits of the size, so a
    // file of 0x100000005 bytes shows as 00000005.
    const std::int64_t size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    const std::uint32_t date = dosDateTimeFromUnix(st.st_mtime);
    if (references.size() == 1) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "~Cmp~%08X%08X", date, static_cast<std::uint32_t>(size));
      return f_ComSeparador(tmpRxFolder) + prefix + name;
    }
    if (i) listing += ';';
    listing += toWindows1252(name) + '\xFF' + std::to_string(size) + '\xFF' +
               std::to_string(static_cast<std::int32_t>(date));
  }
  // The listing is already 8-bit text, so it is hashed as bytes.
  const HashTexto hash = hashBytes(listing);
  return f_ComSeparador(tmpRxFolder) + "_PACOTE_" + f_Hex8(hash.w0) + f_Hex8(hash.w1) + ".pkt";
}

}  // namespace velmar
