#include <zlib.h>

#include <limits>

#include "server/file_transfer_state.h"

namespace velmar::server {

void UploadSums::add(const std::uint8_t* bytes, std::size_t count) {
  // The multiplier wraps at 2^32 exactly as the product does. Sixteen
  // independent lanes let the compiler use vector instructions: this runs on
  // the event loop for every uploaded byte.
  const std::uint32_t first = static_cast<std::uint32_t>(size) + 1;
  std::uint32_t lanes[16] = {};
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16)
    for (std::uint32_t j = 0; j < 16; ++j)
      lanes[j] ^= bytes[i + j] * (first + static_cast<std::uint32_t>(i) + j);
  std::uint32_t sum = checksum;
  for (std::uint32_t lane : lanes) sum ^= lane;
  for (; i < count; ++i) sum ^= bytes[i] * (first + static_cast<std::uint32_t>(i));
  checksum = sum;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = std::min<std::size_t>(count - done, std::numeric_limits<uInt>::max());
    crc32 = static_cast<std::uint32_t>(::crc32(crc32, bytes + done, static_cast<uInt>(piece)));
    done += piece;
  }
  size += static_cast<std::int64_t>(count);
}

}  // namespace velmar::server
