#pragma once
// A positionable stream of bytes, read and written in blocks. The compressor
// and the package container read and write through it, so that files and
// memory are handled alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmar {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `count` bytes; returns how many were read (fewer only at the
  // end of the stream), or -1 when reading failed.
  virtual int64_t read(uint8_t* buffer, size_t count) = 0;
  // Writes all `count` bytes; false when they could not all be written.
  virtual bool write(const uint8_t* data, size_t count) = 0;
  // Total size in bytes, or -1 when it cannot be known.
  virtual int64_t size() = 0;
  virtual int64_t position() = 0;
  // Moves to `offset` bytes from the start; false when that is impossible.
  virtual bool seek(int64_t offset) = 0;
};

// Bytes held in memory; writing past the end grows the stream. Emptying it
// keeps its storage, so a reused stream does not allocate again.
class MemoryStream : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  int64_t read(uint8_t* buffer, size_t count) override;
  bool write(const uint8_t* data, size_t count) override;
  int64_t size() override { return static_cast<int64_t>(data_.size()); }
  int64_t position() override { return static_cast<int64_t>(pos_); }
  bool seek(int64_t offset) override;

  // Replaces the contents and rewinds.
  void assign(const uint8_t* data, size_t count);
  void clear();
  void reserve(size_t capacity) { data_.reserve(capacity); }
  const std::vector<uint8_t>& bytes() const { return data_; }
  std::vector<uint8_t> take();

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// A file opened for reading or created (truncated) for writing.
class FileStream : public ByteStream {
 public:
  enum class Mode { Read, Create };
  // Check isOpen() afterwards; errorText() tells why it failed.
  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& errorText() const { return error_; }
  // Closes the file; false when the last writes could not be completed.
  bool close();

  int64_t read(uint8_t* buffer, size_t count) override;
  bool write(const uint8_t* data, size_t count) override;
  int64_t size() override;
  int64_t position() override;
  bool seek(int64_t offset) override;

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace velmar
