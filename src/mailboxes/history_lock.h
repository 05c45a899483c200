#pragma once
// A history file opened under its advisory lock (flock, exclusive). Whoever
// changes a history file holds this lock; a purge that replaces the file
// holds it on the old one until the new one has its name. Opening therefore
// checks, once locked, that the descriptor is still the file under the name,
// and starts over when it is not.

#include <string>

namespace velmar {

class HistoryLock {
 public:
  HistoryLock() = default;
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;
  ~HistoryLock();

  // Opens `path` with `flags` (O_RDONLY, O_RDWR | O_APPEND, ...) and locks
  // it; false with errno set (ENOENT: no such file).
  bool open(const std::string& path, int flags);
  int fd() const { return v_Fd; }
  // The first line (without its line end), read from the start of the file.
  std::string firstLine() const;
  // The whole file from its start; false with errno set on a read error.
  bool readAll(std::string& bytes) const;
  // Closes (and so unlocks); 0 or errno.
  int close();

 private:
  int v_Fd = -1;
};

}  // namespace velmar
