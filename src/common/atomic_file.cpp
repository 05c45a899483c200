/*
 * Replaces a file's contents through a new hidden file in the same folder that is written, flushed
 * and then renamed over the target, so the target holds either the old or the new bytes. The
 * temporary name comes from createExclusiveFile, which is given a generator of candidate names.
 * The write, fsync and rename go through the reassignable table that atomicWriteCalls returns. On
 * failure the temporary file is removed and *error gets the failing step and the system message.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/exclusive_file.h"

namespace velmar {
namespace {

bool fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

}  // namespace

// These lambdas call the system's write, fsync and rename directly.
AtomicWriteCalls systemAtomicWriteCalls() {
  return {[](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
          [](int fd) { return ::fsync(fd); },
          [](const char* from, const char* to) { return ::rename(from, to); }};
}

// A function-local static is built once and returned by reference, so reassigning it affects every
// later write.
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
  if (folder.empty()) folder = ".";

  std::optional<mode_t> mode = options.mode;
  struct stat st {};
  // With no mode requested, the target's existing permission bits are kept.
  if (!mode && ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  auto& calls = atomicWriteCalls();
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".~";
  std::string temp;
  // Each candidate name is "." plus the file name plus ".~" plus a number, placed in the target's
  // folder. The name actually created comes back in temp.
  const int fd = createExclusiveFile(
      AT_FDCWD, [&] { return (folder / (prefix + std::to_string(randomNameNumber()))).string(); },
      mode ? *mode & 0600 : 0666, temp);
  // The folder is reported because no name may have been created.
  if (fd < 0) return fail(error, "create in " + folder.string(), errno);

  auto abandon = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(error, what, err);
  };
  // The file was created with at most owner read and write, so the requested mode is applied here.
  if (mode && ::fchmod(fd, *mode) != 0) return abandon("chmod " + temp, errno);
  std::size_t done = 0;
  // Partial writes continue where they stopped and EINTR retries; a write of zero bytes counts as
  // EIO.
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write " + temp, errno);
    }
    if (n == 0) return abandon("write " + temp, EIO);
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the name never points at contents that are not yet
  // on disk.
  if (calls.fsync(fd) != 0) return abandon("fsync " + temp, errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(error, "close " + temp, err);
  }
  // Renaming within the target's folder keeps the replacement on one filesystem.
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
