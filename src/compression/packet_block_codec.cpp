/*
 * Replaces a packet's information area in place with either its compressed stream or its
 * expansion, using a per-thread Tlzrw1 that moves data between two memory streams. codePacketBlock
 * first checks the length. When expanding, it reads the stream's size field and refuses oversized
 * output before any work starts. It then runs the coder and copies the result back. Every failure
 * takes one path, which logs a line, zeroes the whole buffer and sets length to 0.
 */
#include "compression/packet_block_codec.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "compression/byte_stream.h"
#include "compression/stream_compressor.h"

namespace velmar {
namespace {

constexpr const char* kTooLarge = "Bloco recebido maior que tamanho do buffer, após descompactação";

// The compressor is wired once to read from `input` and write to `output` by pointer, so the three
// members live together. Good mode means Compress never samples the input through Advise.
struct PacketCodec {
  PacketCodec() {
    compressor.UseStream = true;
    compressor.CompressMode = TCompressMode::Good;
    compressor.InputStream = &input;
    compressor.OutputStream = &output;
  }
  MemoryStream input;
  MemoryStream output;
  Tlzrw1 compressor;
};

// The size a compressed stream announces, when it starts with a known
// method; -1 otherwise (expansion then reports the header or size error
// itself).
int64_t announcedSize(const uint8_t* stream, size_t length) {
  // Eight bytes are needed: the four-byte method id, then the little-endian size field. For
  // example, bytes 00 40 00 00 give 16384, which is still accepted.
  if (length < 8) return -1;
  if (std::memcmp(stream, "WRZL", 4) != 0 && std::memcmp(stream, "!HZL", 4) != 0) return -1;
  const uint32_t v = static_cast<uint32_t>(stream[4]) | static_cast<uint32_t>(stream[5]) << 8 |
                     static_cast<uint32_t>(stream[6]) << 16 | static_cast<uint32_t>(stream[7]) << 24;
  // Read as signed 32-bit, as Decompress reads it; a negative value passes this check and is left
  // to the expander.
  return static_cast<int32_t>(v);
}

}  // namespace

bool codePacketBlock(PacketBlockDirection direction, std::span<uint8_t, kPacketBlockSize> buffer,
                     uint16_t& length, const PacketCodecErrorLog& errorLog) {
  if (length == 0) return true;
  auto fail = [&](const std::string& line) {
    if (errorLog) errorLog(line);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    length = 0;
    return false;
  };
  if (length > kPacketBlockSize) return fail(kTooLarge);
  if (direction == PacketBlockDirection::Expand) {
    const int64_t announced = announcedSize(buffer.data(), length);
    if (announced > static_cast<int64_t>(kPacketBlockSize)) return fail(kTooLarge);
  }

  // Each thread keeps its own codec, so streams, I/O buffers and coder tables are reused across
  // calls and never shared between threads.
  thread_local PacketCodec codec;
  try {
    // The block replaces the input and the output is emptied; the coder then rewinds both streams
    // itself.
    codec.input.assign(buffer.data(), length);
    codec.output.clear();
    if (direction == PacketBlockDirection::Compress) {
      codec.compressor.Compress();
    } else {
      codec.compressor.Decompress();
    }
  } catch (const std::exception& e) {
    return fail(std::string("Erro na rotina de compactacao/descompactacao :") + e.what());
  }
  const std::vector<uint8_t>& result = codec.output.bytes();
  // Compressing data that does not shrink adds header and block overhead, so the result is checked
  // against the buffer again.
  if (result.size() > kPacketBlockSize) return fail(kTooLarge);
  std::copy(result.begin(), result.end(), buffer.begin());
  length = static_cast<uint16_t>(result.size());
  return true;
}

}  // namespace velmar
