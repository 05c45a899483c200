// Arbitrary bytes as a cipher container: deciphering must fail cleanly or
// write exactly the length the container declares plus its padding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cipher/bfish_cbc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmar;
  static T_BfishCBC* cbc = [] {
    auto* c = new T_BfishCBC;
    c->BLW_CBC_INIT("chave de teste");
    return c;
  }();
  MemoryInput in({data, size});
  MemoryOutput out;
  std::int64_t length = 0, hint = 0;
  try {
    if (cbc->BLW_CBC_DECRYPT(in, out, length, hint)) {
      const auto written = static_cast<std::int64_t>(out.bytes().size());
      if (written < length || written > length + 8 || written % 8 != 0) std::abort();
    }
  } catch (const ECipherError&) {
  }
  return 0;
}
