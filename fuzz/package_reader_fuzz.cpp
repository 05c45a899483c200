// Arbitrary bytes as one package entry: reading it must fail cleanly or
// give at most the bytes the frame announces.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "packages/hk_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmar;
  // The first byte chooses plain or ciphered reading.
  if (size < 1) return 0;
  THKStreams streams;
  if (data[0] & 1) {
    streams.Key = "chave";
    streams.StartCipher();
  }
  MemoryInput in({data + 1, size - 1});
  MemoryOutput out(1u << 22);
  try {
    streams.RetrieveToStream(in, out, -1);
  } catch (const std::exception&) {
  }
  return 0;
}
