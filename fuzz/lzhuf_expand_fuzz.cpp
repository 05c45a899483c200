// Expands arbitrary bytes as a compressed stream (either method, but mostly
// LZHUF bodies: the input is placed behind an LZHUF header unless it starts
// with one of the identifiers). Errors must be the component's exceptions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/compressor_exceptions.h"
#include "compression/stream_compressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream;
  if (size >= 4 && (std::memcmp(data, "WRZL", 4) == 0 || std::memcmp(data, "!HZL", 4) == 0)) {
    stream.assign(data, data + size);
  } else {
    // Keep the announced size small so that every run is quick.
    const uint32_t announced = size >= 2 ? (data[0] | data[1] << 8) : 0;
    stream = {'!', 'H', 'Z', 'L', static_cast<uint8_t>(announced), static_cast<uint8_t>(announced >> 8), 0, 0};
    if (size >= 2) stream.insert(stream.end(), data + 2, data + size);
  }
  static velmar::Tlzrw1 lz;
  velmar::MemoryStream in(std::move(stream));
  velmar::MemoryStream out;
  lz.UseStream = true;
  lz.InputStream = &in;
  lz.OutputStream = &out;
  try {
    const int64_t n = lz.Decompress();
    if (n != static_cast<int64_t>(out.bytes().size())) std::abort();
  } catch (const velmar::ELzrw1Exception&) {
  }
  return 0;
}
