/*
 * Opens a history file, takes an exclusive flock on it and keeps the descriptor only when it is
 * still the file under the name, checked by device and inode, retrying otherwise. The reads go
 * through pread from offset 0, so they work on a descriptor opened with O_APPEND. Closing the
 * descriptor, which the destructor also does, releases the lock.
 */
#include "mailboxes/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmar {

HistoryLock::~HistoryLock() { close(); }

bool HistoryLock::open(const std::string& path, int flags) {
  // Drops any lock already held, so one HistoryLock reused for another open never holds two files
  // at once.
  close();
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    // Waits for the lock. A wait interrupted by a signal is retried rather than reported as a
    // failure.
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    struct stat aberto {}, nome {};
    if (rc != 0 || ::fstat(fd, &aberto) != 0) {
      // close may overwrite errno, so the flock or fstat error is saved and restored for the
      // caller.
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    // A name that now points to another inode, or no longer exists, sends the loop back to open.
    // When the name is gone, that open fails with ENOENT and false is returned.
    if (::stat(path.c_str(), &nome) == 0 && nome.st_dev == aberto.st_dev && nome.st_ino == aberto.st_ino) {
      v_Fd = fd;
      return true;
    }
    // Replaced or renamed while we waited for the lock: the file now under
    // the name is the one to use.
    ::close(fd);
  }
}

std::string HistoryLock::firstLine() const {
  std::string linha;
  char bloco[512];
  off_t pos = 0;
  for (;;) {
    const ssize_t n = ::pread(v_Fd, bloco, sizeof bloco, pos);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (bloco[i] == '\n') {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        return linha;
      }
      linha += bloco[i];
    }
    pos += n;
    // A first line longer than 64 KiB without a newline stops the reading, and what has been read
    // so far is returned.
    if (linha.size() > 65536) break;
  }
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

bool HistoryLock::readAll(std::string& bytes) const {
  bytes.clear();
  struct stat st {};
  if (::fstat(v_Fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char bloco[1 << 16];
  off_t pos = 0;
  for (;;) {
    const ssize_t n = ::pread(v_Fd, bloco, sizeof bloco, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(bloco, static_cast<std::size_t>(n));
    pos += n;
  }
}

int HistoryLock::close() {
  if (v_Fd < 0) return 0;
  const int rc = ::close(v_Fd);
  v_Fd = -1;
  // The descriptor is marked closed even when close fails, so a later close or the destructor
  // never closes it twice.
  return rc == 0 ? 0 : errno;
}

}  // namespace velmar
