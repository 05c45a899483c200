// Expands arbitrary bytes as one LZRW1/KH block and, when that succeeds,
// checks that coding the result and expanding it again gives it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/lzrw1kh_block_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > velmar::TLzrw1kh::kBufferSize) return 0;
  static velmar::TLzrw1kh coder;
  // Exactly sized copies, so that any read past the block is caught.
  std::vector<uint8_t> block(data, data + size);
  std::vector<uint8_t> piece(velmar::TLzrw1kh::kBufferSize);
  const int32_t n = coder.Decompression(block.data(), piece.data(), static_cast<uint32_t>(size));
  if (n < 0) return 0;
  if (n > static_cast<int32_t>(velmar::TLzrw1kh::kPieceSize)) std::abort();
  std::vector<uint8_t> coded(velmar::TLzrw1kh::kBufferSize);
  const uint32_t c = coder.Compression(piece.data(), coded.data(), static_cast<uint32_t>(n));
  std::vector<uint8_t> again(velmar::TLzrw1kh::kBufferSize);
  if (coder.Decompression(coded.data(), again.data(), c) != n) std::abort();
  if (std::memcmp(piece.data(), again.data(), static_cast<size_t>(n)) != 0) std::abort();
  return 0;
}
