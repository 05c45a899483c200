// Runs arbitrary packet areas through the packet codec in both directions:
// it must either succeed with a result that fits or fail cleanly with the
// area cleared; a compressed area must expand back to what it was.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compression/packet_block_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > velmar::kPacketBlockSize) return 0;
  std::array<uint8_t, velmar::kPacketBlockSize> area{};
  std::copy(data, data + size, area.begin());
  uint16_t length = static_cast<uint16_t>(size);
  auto cleared = [&] { return length == 0 && std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; }); };
  const velmar::PacketCodecErrorLog log = [](const std::string&) {};
  if (!velmar::codePacketBlock(velmar::PacketBlockDirection::Expand, area, length, log) && !cleared()) std::abort();

  std::copy(data, data + size, area.begin());
  length = static_cast<uint16_t>(size);
  if (velmar::codePacketBlock(velmar::PacketBlockDirection::Compress, area, length, log)) {
    if (!velmar::codePacketBlock(velmar::PacketBlockDirection::Expand, area, length, log)) std::abort();
    if (length != size || (size > 0 && std::memcmp(area.data(), data, size) != 0)) std::abort();
  } else if (!cleared()) {
    std::abort();
  }
  return 0;
}
