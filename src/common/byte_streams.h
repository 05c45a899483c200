#pragma once
// Positionable byte streams over memory and files, the common ground of the
// package container, its codec and the cipher container. Reads return fewer
// bytes than asked only at the end of the data; failures are exceptions, so
// callers can tell a read failure from a write failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar {

// The text is the operating system's (or the stream's own) description.
struct StreamReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct StreamWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual std::size_t read(std::uint8_t* data, std::size_t count) = 0;
  virtual std::int64_t position() const = 0;
  virtual void seek(std::int64_t offset) = 0;
  virtual std::int64_t size() const = 0;

  // Reads exactly `count` bytes or throws StreamReadError("fim dos dados").
  void readExact(std::uint8_t* data, std::size_t count);
};

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes everything or throws StreamWriteError.
  virtual void write(const std::uint8_t* data, std::size_t count) = 0;
  virtual std::int64_t position() const = 0;
  virtual void seek(std::int64_t offset) = 0;
};

class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t read(std::uint8_t* data, std::size_t count) override;
  std::int64_t position() const override { return static_cast<std::int64_t>(pos_); }
  void seek(std::int64_t offset) override;
  std::int64_t size() const override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// A window [start, start + length) of another input, seen as a whole
// stream starting at 0.
class LimitedInput final : public ByteInput {
 public:
  LimitedInput(ByteInput& base, std::int64_t start, std::int64_t length);
  std::size_t read(std::uint8_t* data, std::size_t count) override;
  std::int64_t position() const override { return pos_; }
  void seek(std::int64_t offset) override;
  std::int64_t size() const override { return length_; }

 private:
  ByteInput& base_;
  std::int64_t start_, length_, pos_ = 0;
};

// Grows as written; a seek back followed by a write overwrites in place.
// Writing past `limit` bytes is a write error.
class MemoryOutput final : public ByteOutput {
 public:
  explicit MemoryOutput(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  void write(const std::uint8_t* data, std::size_t count) override;
  std::int64_t position() const override { return static_cast<std::int64_t>(pos_); }
  void seek(std::int64_t offset) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t limit_;
};

// Owns a file descriptor; closes it on destruction.
class FdStream final : public ByteInput, public ByteOutput {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  ~FdStream() override;
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  static FdStream openRead(const std::string& path);
  // Creates or truncates, mode 0666 before the umask.
  static FdStream create(const std::string& path);

  std::size_t read(std::uint8_t* data, std::size_t count) override;
  void write(const std::uint8_t* data, std::size_t count) override;
  std::int64_t position() const override { return pos_; }
  void seek(std::int64_t offset) override;
  std::int64_t size() const override;
  int fd() const { return fd_; }
  // Closes now, reporting a failure as a write error.
  void close();

 private:
  FdStream(FdStream&& other) noexcept : fd_(other.fd_), pos_(other.pos_) { other.fd_ = -1; }
  int fd_;
  std::int64_t pos_ = 0;
};

}  // namespace velmar
