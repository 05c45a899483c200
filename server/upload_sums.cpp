#include <zlib.h>

#include <limits>

#include "server/file_transfer_state.h"

namespace velmar::server {

void UploadSums::add(const std::uint8_t* bytes, std::size_t count) {
  // The multiplier wraps at 2^32 exactly as the product does.
  std::uint32_t k = static_cast<std::uint32_t>(size);
  std::uint32_t sum = checksum;
  for (std::size_t i = 0; i < count; ++i) sum ^= bytes[i] * ++k;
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
