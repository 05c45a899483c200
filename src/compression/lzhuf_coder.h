#pragma once
// LZHUF (1988): LZSS over a 4096-byte ring with 60-byte look-ahead, matches
// found in binary search trees, symbols coded with an adaptive Huffman tree
// and match positions with a fixed prefix code. The bytes written are those
// of the published coder for the same input, with one exception that only
// makes them decodable: a symbol code longer than 16 bits (very skewed input)
// is written whole, where the published coder cut it to 16 bits.
//
// The coder reads and writes through block callbacks; the hot loops work on
// its own 32768-byte buffers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmar {

class TLZH {
 public:
  // Fills `buffer` with up to `capacity` bytes; returns 0 at the end.
  using GetBytes = std::function<size_t(uint8_t* buffer, size_t capacity)>;
  // Takes `count` bytes of output.
  using PutBytes = std::function<void(const uint8_t* data, size_t count)>;

  static constexpr size_t kBufferSize = 32768;

  // Throws ElzhException when the tables cannot be allocated. The tables are
  // kept for the coder's life, so one coder serves many calls cheaply.
  TLZH();
  ~TLZH();
  TLZH(const TLZH&) = delete;
  TLZH& operator=(const TLZH&) = delete;

  // Codes everything `get` delivers. Returns the number of input bytes.
  // Empty input writes nothing.
  uint64_t LZHPack(const GetBytes& get, const PutBytes& put);

  // Decodes up to `TextSize` bytes. Returns the number of bytes produced,
  // which is below TextSize when the code ends early (truncated input) or a
  // match would run past TextSize (damaged input).
  uint64_t LZHUnpack(uint64_t TextSize, const GetBytes& get, const PutBytes& put);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace velmar
