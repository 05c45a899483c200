/*
 * Writes and reads the codec frame of one package entry. LHACompress writes the input's remaining
 * length as a 4-byte little-endian word, lets lh5Encode write the compressed stream, then appends
 * the CRC that lh5Encode returns. LHAExpandEx reads the length word, lets lh5Decode expand the
 * stream and compute the CRC of what it wrote, then compares that CRC with the frame's last 4
 * bytes.
 */
#include "packages/hk_stream_routines.h"

#include <limits>

#include "packages/lh5_encoder.h"
#include "common/little_endian.h"

namespace velmar {

std::int64_t THKStreamRoutines::LHACompress(ByteInput& InStr, ByteOutput& OutStr) {
  const std::int64_t start = OutStr.position();
  const std::int64_t length = InStr.size() - InStr.position();
  // The length is stored as a signed 32-bit word, so anything above 2^31 - 1 bytes cannot be
  // framed.
  if (length < 0 || length > std::numeric_limits<std::int32_t>::max())
    throw Lh5Error("Tamanho inválido Compactação");
  std::uint8_t word[4];
  putLe32(word, static_cast<std::uint32_t>(length));
  OutStr.write(word, 4);
  const std::uint32_t crc = lh5Encode(InStr, length, OutStr);
  putLe32(word, crc);
  OutStr.write(word, 4);
  // The returned frame length counts both 4-byte words, so it is the stream's length plus 8.
  return OutStr.position() - start;
}

std::int64_t THKStreamRoutines::LHAExpandEx(ByteInput& InStr, ByteOutput& OutStr, std::int64_t Size) {
  const std::int64_t start = InStr.position();
  if (Size < 8) throw Lh5Error("Tamanho inválido Descompactação");
  std::uint8_t word[4];
  if (InStr.read(word, 4) != 4) throw Lh5Error("Tamanho inválido Descompactação");
  const auto length = static_cast<std::int32_t>(getLe32(word));
  if (length < 0) throw Lh5Error("Tamanho inválido Descompactação");
  // The decoder gets only Size - 8 bytes: the frame minus its length word and its CRC word.
  const std::uint32_t crc = lh5Decode(InStr, Size - 8, length, OutStr);
  // Decoding may leave the input anywhere within those Size - 8 bytes, so the CRC is found from
  // the frame's end: a frame of Size 100 at position 0 has its CRC at bytes 96 to 99.
  InStr.seek(start + Size - 4);
  if (InStr.read(word, 4) != 4) throw Lh5Error("Tamanho inválido Descompactação");
  if (getLe32(word) != crc) throw Lh5Error("Erro de CRC Descompactação");
  return length;
}

}  // namespace velmar
