#pragma once
// Exceptions of the compressor. Their texts are the fixed Portuguese messages
// that callers show or log as they stand (UTF-8 inside the program).

#include <stdexcept>
#include <string>

namespace velmar {

// Raised by the stream compressor (Tlzrw1): open, read, write, header and
// size errors.
class ELzrw1Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by the LZRW1/KH block coder (TLzrw1kh).
class ELzrw1KHCompressor : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by the LZHUF coder (TLZH).
class ElzhException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmar
