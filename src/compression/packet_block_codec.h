#pragma once
// The compression applied to the information area of every packet: the area
// is replaced in place by its compressed stream (LZHUF method) on sending and
// by its expansion on receiving.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace velmar {

constexpr size_t kPacketBlockSize = 16384;

enum class PacketBlockDirection { Compress, Expand };

// Receives the error-log lines of the codec.
using PacketCodecErrorLog = std::function<void(const std::string& line)>;

// Codes the first `length` bytes of `buffer` in place and sets `length` to
// the size of the result. A length of 0 is left alone. Returns false, with
// the whole buffer zeroed, `length` 0 and a line in the error log, when the
// coding fails or its result would not fit in the buffer (an expansion whose
// stream announces more than kPacketBlockSize bytes is refused before it
// starts). Uses one compressor per thread, so it allocates nothing after the
// first call.
bool codePacketBlock(PacketBlockDirection direction, std::span<uint8_t, kPacketBlockSize> buffer,
                     uint16_t& length, const PacketCodecErrorLog& errorLog);

}  // namespace velmar
