/*
 * Reads an uploaded work file back from disk. sumsOfFile streams the whole file through UploadSums
 * in transfer-sized blocks. holdsCompressedOriginal looks only at the file's first eight bytes.
 * Neither keeps state, and each opens and closes its own descriptor.
 */
#include "server/work_file_forms.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "server/file_transactions.h"

namespace velmar::server {

std::optional<UploadSums> sumsOfFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c_TamBlocoTransferencia));
  UploadSums sums;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read cut short by a signal is retried; any other read error discards the partial sums.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    sums.add(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return sums;
}

bool holdsCompressedOriginal(const std::filesystem::path& path, std::int64_t originalSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<std::uint8_t, 8> h{};
  const bool read = ::read(fd, h.data(), h.size()) == static_cast<ssize_t>(h.size());
  ::close(fd);
  if (!read) return false;
  const bool method = std::memcmp(h.data(), "WRZL", 4) == 0 || std::memcmp(h.data(), "!HZL", 4) == 0;
  // Bytes 4 to 7 hold the size little-endian: 00 10 00 00 gives 4096. A value with the top bit set
  // turns negative here and is refused below.
  const std::int32_t size = static_cast<std::int32_t>(static_cast<std::uint32_t>(h[4]) | h[5] << 8 | h[6] << 16 |
                                                      static_cast<std::uint32_t>(h[7]) << 24);
  return method && size >= 0 && size == originalSize;
}

}  // namespace velmar::server
