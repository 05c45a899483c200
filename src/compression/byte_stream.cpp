/*
 * Implements the in-memory and POSIX file streams behind ByteStream. MemoryStream keeps a vector
 * and a cursor that seek may place past the end. FileStream wraps a descriptor, retries calls
 * interrupted by signals, and loops until a partial read or write is complete.
 */
#include "compression/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace velmar {

int64_t MemoryStream::read(uint8_t* buffer, size_t count) {
  // A cursor at or beyond the end reads zero bytes instead of failing.
  const size_t n = pos_ < data_.size() ? std::min(count, data_.size() - pos_) : 0;
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

bool MemoryStream::write(const uint8_t* data, size_t count) {
  if (count == 0) return true;
  // At the exact end the bytes are appended; at a cursor past the end, resize first fills the gap
  // with zero bytes.
  if (pos_ == data_.size()) {
    data_.insert(data_.end(), data, data + count);
  } else {
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, data, count);
  }
  pos_ += count;
  return true;
}

bool MemoryStream::seek(int64_t offset) {
  if (offset < 0) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

void MemoryStream::assign(const uint8_t* data, size_t count) {
  data_.assign(data, data + count);
  pos_ = 0;
}

void MemoryStream::clear() {
  data_.clear();
  pos_ = 0;
}

std::vector<uint8_t> MemoryStream::take() {
  pos_ = 0;
  return std::exchange(data_, {});
}

FileStream::FileStream(const std::string& path, Mode mode) {
  const int flags = mode == Mode::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  // O_CLOEXEC keeps the descriptor out of child processes.
  do {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) error_ = std::strerror(errno);
}

FileStream::~FileStream() { close(); }

bool FileStream::close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  // The descriptor is dropped even when close fails or is interrupted, and EINTR counts as success
  // with no retry.
  return rc == 0 || errno == EINTR;
}

int64_t FileStream::read(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Zero from read means end of file, so the count returned can be short.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileStream::write(const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that accepts zero bytes would make this loop spin forever, so it is treated as a
    // failure.
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t FileStream::size() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileStream::position() {
  return fd_ < 0 ? -1 : static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

bool FileStream::seek(int64_t offset) {
  return fd_ >= 0 && offset >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

}  // namespace velmar
