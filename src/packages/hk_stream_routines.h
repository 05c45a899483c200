#pragma once
// The codec frame of package entries: the uncompressed length (signed
// 32-bit, little-endian), the lh5 stream, and the CRC-32 of the
// uncompressed data.

#include <cstdint>

#include "common/byte_streams.h"
#include "packages/lh5_decoder.h"

namespace velmar {

class THKStreamRoutines {
 public:
  // Frames the input from its current position to its end; returns the
  // frame's length. Inputs beyond 2^31 - 1 bytes are refused.
  static std::int64_t LHACompress(ByteInput& InStr, ByteOutput& OutStr);
  // Expands the frame of `Size` bytes at the input's current position;
  // returns the number of bytes written. Damage raises Lh5Error with
  // "Tamanho inválido Descompactação", "Erro de CRC Descompactação" or
  // "Tabela inválida Descompactação".
  static std::int64_t LHAExpandEx(ByteInput& InStr, ByteOutput& OutStr, std::int64_t Size);
};

}  // namespace velmar
