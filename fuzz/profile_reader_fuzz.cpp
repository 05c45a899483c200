// Feeds arbitrary bytes to the profile-file reader: parsing must not fail,
// the bytes must come back unchanged, and reading every key and editing one
// must keep the structure sound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  velmar::ProfileFile p = velmar::ProfileFile::parse(bytes);
  if (p.bytes() != bytes) std::abort();
  std::string firstSection, firstKey;
  for (const auto& s : p.sections()) {
    for (const auto& k : p.keys(s)) {
      const auto v = p.value(s, k);
      if (!v || v->size() > 4 * velmar::kProfileValueLimit) std::abort();
      if (firstKey.empty()) {
        firstSection = s;
        firstKey = k;
      }
    }
  }
  if (!firstKey.empty() && p.write(firstSection, firstKey, "novo valor")) {
    if (p.read(firstSection, firstKey) != "novo valor") std::abort();
    p.remove(firstSection, firstKey);
  }
  if (p.write("Fuzz", "Chave", " v ") && p.read("Fuzz", "Chave") != " v ") std::abort();
  return 0;
}
