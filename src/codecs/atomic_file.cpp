/*
 * Replaces a file's contents by writing them to a new hidden file in the same folder, flushing it,
 * then renaming it over the target, so the target holds either the old or the new bytes. The
 * write, fsync and rename go through the process-wide table that atomicWriteCalls returns. That
 * table starts as the system calls and can be reassigned by anyone holding the reference. On any
 * failure the temporary file is removed and *error, when given, gets the step and the system
 * message.
 */
#include "codecs/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmar {
namespace {

// Gives 12 hexadecimal digits from 6 random bytes.
std::string randomSuffix() {
  unsigned char raw[6] = {};
  if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    // Only the name's uniqueness depends on it, and O_EXCL guards that.
    const auto t = static_cast<unsigned long>(::time(nullptr)) ^ static_cast<unsigned long>(::getpid());
    // Copies at most 6 bytes of t; any bytes not covered stay zero.
    std::memcpy(raw, &t, std::min(sizeof raw, sizeof t));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : raw) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

bool fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

}  // namespace

AtomicWriteCalls systemAtomicWriteCalls() {
  return {[](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
          [](int fd) { return ::fsync(fd); },
          [](const char* from, const char* to) { return ::rename(from, to); }};
}

// A function-local static is built once; it is returned by reference, so an assignment changes
// every later write.
AtomicWriteCalls& atomicWriteCalls() {
  static AtomicWriteCalls calls = systemAtomicWriteCalls();
  return calls;
}

bool writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                         const AtomicWriteOptions& options, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = requested;
  // Replacing a link would turn it into a plain file; write where it points.
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return fail(error, "link " + target.string(), ec.value());
    target = resolved;
  }
  fs::path folder = target.parent_path();
  // A bare file name lives in the current folder.
  if (folder.empty()) folder = ".";

  std::optional<mode_t> mode = options.mode;
  struct stat st {};
  // With no mode requested, the target's existing permission bits are kept; a new target gets 0666
  // limited by the umask.
  if (!mode && ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  auto& calls = atomicWriteCalls();
  fs::path temp;
  int fd = -1;
  // Tries up to 8 names and gives up at once on any error other than EEXIST. O_EXCL and O_NOFOLLOW
  // refuse names that already exist and links.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + ".~" + randomSuffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                mode ? *mode & 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(error, "create " + temp.string(), errno);

  auto abandon = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(error, what, err);
  };
  if (mode && ::fchmod(fd, *mode) != 0) return abandon("chmod " + temp.string(), errno);
  // Partial writes continue from where they stopped and EINTR retries; a write of zero bytes
  // counts as EIO, so the loop cannot spin.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write " + temp.string(), errno);
    }
    if (n == 0) return abandon("write " + temp.string(), EIO);
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the new name never points at contents that are not
  // yet on disk.
  if (calls.fsync(fd) != 0) return abandon("fsync " + temp.string(), errno);
  // close can report a write error that showed up late.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(error, "close " + temp.string(), err);
  }
  // The temporary file sits in the target's folder, so the rename stays within one filesystem.
  if (calls.rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(error, "rename " + target.string(), err);
  }
  // The rename is durable only once the folder's entry is on disk; the new
  // contents are in place either way, so a failure here is not reported.
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace velmar
