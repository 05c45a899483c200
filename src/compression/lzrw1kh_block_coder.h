#pragma once
// LZRW1/KH: a byte-oriented LZ77 coder working on independent pieces of at
// most 32768 bytes. A coded block starts with 0x40 and holds big-endian
// control words of 16 flags (0 = literal byte, 1 = copy item); a copy item is
// either a match (12-bit offset, 4-bit length - 3) or, when its first byte and
// the following upper nibble are zero, a run of 16..4111 equal bytes. A piece
// that would not shrink is stored instead: 0x80 followed by its bytes.

#include <cstdint>
#include <memory>
#include <utility>

namespace velmar {

class TLzrw1kh {
 public:
  // Largest piece one block describes.
  static constexpr uint32_t kPieceSize = 32768;
  // Room every Dest buffer must have: the coder may run a few bytes past the
  // piece size before it decides to store, and the expander copies in wide
  // words.
  static constexpr uint32_t kBufferSize = 32784;

  // Throws ELzrw1KHCompressor when the hash table cannot be allocated.
  TLzrw1kh();
  ~TLzrw1kh();
  TLzrw1kh(const TLzrw1kh&) = delete;
  TLzrw1kh& operator=(const TLzrw1kh&) = delete;

  // Codes Source[0..SourceSize) (SourceSize <= kPieceSize) into Dest (room
  // for kBufferSize bytes); returns the coded length (at most SourceSize + 1).
  uint32_t Compression(const uint8_t* Source, uint8_t* Dest, uint32_t SourceSize);

  // Codes two pieces at once, giving for each the bytes Compression would.
  // On compressible input this is much faster than coding them in turn: the
  // steps of the two pieces overlap in the processor. Each Dest needs room
  // for kBufferSize bytes.
  std::pair<uint32_t, uint32_t> CompressionPair(const uint8_t* Source1, uint8_t* Dest1, uint32_t SourceSize1,
                                                const uint8_t* Source2, uint8_t* Dest2, uint32_t SourceSize2);

  // Expands one coded block of SourceSize bytes into Dest (room for
  // kBufferSize bytes); returns the expanded length (at most kPieceSize), or
  // -1 when the block is damaged: truncated item, offset before the start of
  // the piece, or more than kPieceSize bytes of output. Never reads or writes
  // outside the two buffers.
  int32_t Decompression(const uint8_t* Source, uint8_t* Dest, uint32_t SourceSize);

 private:
  std::unique_ptr<uint16_t[]> hash_;
};

}  // namespace velmar
