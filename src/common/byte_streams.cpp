/*
 * Implements the stream classes. The memory and window inputs cut each read down to what remains.
 * The memory output grows, or overwrites in place, up to a byte limit. FdStream loops over read
 * and write until the count is met and retries on EINTR. Every failure becomes a StreamReadError
 * or StreamWriteError carrying the system's text. A LimitedInput moves its base to the window
 * start only when it is built and on each seek, so any other use of the base in between shifts
 * later reads.
 */
#include "common/byte_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmar {

void ByteInput::readExact(std::uint8_t* data, std::size_t count) {
  // Because reads fall short only at the end of the data, a short read here means the data ran
  // out.
  if (read(data, count) != count) throw StreamReadError("fim dos dados");
}

std::size_t MemoryInput::read(std::uint8_t* data, std::size_t count) {
  // A position past the end gives n = 0 rather than an underflowed subtraction; for example, size
  // 10, pos 8 and count 5 copy 2 bytes.
  const std::size_t n = pos_ < data_.size() ? std::min(count, data_.size() - pos_) : 0;
  if (n) std::memcpy(data, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void MemoryInput::seek(std::int64_t offset) {
  if (offset < 0) throw StreamReadError("posição inválida");
  // Seeking past the end is accepted; reads from there return 0.
  pos_ = static_cast<std::size_t>(offset);
}

LimitedInput::LimitedInput(ByteInput& base, std::int64_t start, std::int64_t length)
    : base_(base), start_(start), length_(length) {
  base_.seek(start_);
}

std::size_t LimitedInput::read(std::uint8_t* data, std::size_t count) {
  // Clamped at zero, so a position past the window (after seeking beyond length) reads nothing;
  // length 100, pos 90 and count 50 read at most 10 bytes.
  const auto left = static_cast<std::size_t>(std::max<std::int64_t>(length_ - pos_, 0));
  const std::size_t n = base_.read(data, std::min(count, left));
  pos_ += static_cast<std::int64_t>(n);
  return n;
}

void LimitedInput::seek(std::int64_t offset) {
  if (offset < 0) throw StreamReadError("posição inválida");
  // The base itself is moved, because read() takes bytes straight from the base's current
  // position.
  base_.seek(start_ + offset);
  pos_ = offset;
}

void MemoryOutput::write(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  // The limit is checked before anything changes, so a refused write leaves the bytes and the
  // position as they were.
  if (pos_ + count > limit_) throw StreamWriteError("limite de memória excedido");
  // Appending at the end needs one insert, with no resize and copy.
  if (pos_ == bytes_.size()) {
    bytes_.insert(bytes_.end(), data, data + count);
    pos_ += count;
    return;
  }
  // A write that starts inside the data and runs past its end grows the vector first; for example,
  // size 10, pos 8 and count 5 resize it to 13.
  if (bytes_.size() < pos_ + count) bytes_.resize(pos_ + count);
  std::memcpy(bytes_.data() + pos_, data, count);
  pos_ += count;
}

void MemoryOutput::seek(std::int64_t offset) {
  if (offset < 0) throw StreamWriteError("posição inválida");
  pos_ = static_cast<std::size_t>(offset);
  // Seeking past the end zero-fills the gap, so a later write lands at that offset and the gap
  // holds zeros.
  if (bytes_.size() < pos_) bytes_.resize(pos_);
}

FdStream::~FdStream() {
  if (fd_ >= 0) ::close(fd_);
}

FdStream FdStream::openRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw StreamReadError(path + ": " + std::strerror(errno));
  return FdStream(fd);
}

FdStream FdStream::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw StreamWriteError(path + ": " + std::strerror(errno));
  return FdStream(fd);
}

std::size_t FdStream::read(std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // ::read may return fewer bytes than asked, so the loop continues until the count is met or
    // the file ends.
    const ssize_t n = ::read(fd_, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw StreamReadError(std::strerror(errno));
    }
    // At end of file the shorter count is returned, which readExact turns into an error.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  pos_ += static_cast<std::int64_t>(done);
  return done;
}

void FdStream::write(const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw StreamWriteError(std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  pos_ += static_cast<std::int64_t>(done);
}

void FdStream::seek(std::int64_t offset) {
  // A bad offset or failing lseek is reported as a read error even when the stream is used for
  // output.
  if (offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) throw StreamReadError("posição inválida");
  pos_ = offset;
}

std::int64_t FdStream::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw StreamReadError(std::strerror(errno));
  return st.st_size;
}

void FdStream::close() {
  const int fd = fd_;
  // fd_ is cleared before closing so the destructor never closes the descriptor a second time,
  // even when close fails and throws.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) throw StreamWriteError(std::strerror(errno));
}

}  // namespace velmar
