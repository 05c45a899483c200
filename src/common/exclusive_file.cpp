/*
 * Creates a work file under a fresh name by asking the caller's generator for candidates until
 * exclusive creation succeeds, and supplies random numbers for building such names.
 */
#include "common/exclusive_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velmar {

int createExclusiveFile(int dirFd, const std::function<std::string()>& proposeName, mode_t mode,
                        std::string& chosen) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = proposeName();
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      chosen = std::move(name);
      return fd;
    }
    // Any error other than a taken name, such as a missing folder or no permission, ends the
    // search at once and leaves openat's errno for the caller.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::uint64_t randomNameNumber() {
  std::uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  return r;
}

}  // namespace velmar
