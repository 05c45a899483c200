#include "server/packet_cutter.h"

#include "wire/packet_cut.h"

namespace velmar::server {

void PacketCutter::append(std::span<const std::uint8_t> bytes) {
  // Consumed bytes are dropped before the buffer would grow, so it never
  // holds more than what is still unread plus this chunk.
  if (v_Start > 0 && (v_Start == v_Bytes.size() || v_Bytes.size() + bytes.size() > v_Bytes.capacity())) {
    v_Bytes.erase(v_Bytes.begin(), v_Bytes.begin() + static_cast<std::ptrdiff_t>(v_Start));
    v_Start = 0;
  }
  v_Bytes.insert(v_Bytes.end(), bytes.begin(), bytes.end());
}

PacketCutter::Result PacketCutter::next(T_Pacote& packet) {
  if (v_OutOfStep) return Result::Oversized;
  const PacketCut cut = cutPacket(std::span(v_Bytes).subspan(v_Start), packet);
  switch (cut.result) {
    case PacketCutResult::Incomplete:
      return Result::NeedMore;
    case PacketCutResult::Oversized:
      v_OutOfStep = true;
      return Result::Oversized;
    case PacketCutResult::Packet:
      v_Start += cut.size;
      return Result::Packet;
  }
  return Result::NeedMore;
}

}  // namespace velmar::server
