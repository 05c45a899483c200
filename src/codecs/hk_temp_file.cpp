/*
 * Creates a new temporary file, readable and writable only by its owner, in the given folder or
 * the system temporary folder. It holds the file open as an FdStream while the object lives and
 * deletes it on destruction.
 */
#include "codecs/hk_temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace velmar {

HkTempFile::HkTempFile(const std::string& folder) {
  std::string dir = folder.empty() ? std::filesystem::temp_directory_path().string() : folder;
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0;; ++attempt) {
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    unsigned short r = 0;
    if (getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<unsigned short>(attempt);
    // The name joins a steady-clock millisecond count with a random number from 0 to 999. A clash
    // retries with new values; after 101 retries, or on any other error, StreamWriteError is
    // thrown.
    path_ = dir + "~Hk$" + std::to_string(tick) + "_" + std::to_string(r % 1000) + ".tmp";
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      stream_ = std::make_unique<FdStream>(fd);
      return;
    }
    if (errno != EEXIST || attempt > 100)
      throw StreamWriteError(path_ + ": " + std::strerror(errno));
  }
}

HkTempFile::~HkTempFile() {
  // The stream is closed before the name is removed.
  stream_.reset();
  ::unlink(path_.c_str());
}

}  // namespace velmar
