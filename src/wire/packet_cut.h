#pragma once
// Cutting one packet out of received bytes: the 8-byte header, then as many
// bytes of information as the header announces. The client's framer, the
// exchange server and the test peers all cut packets with this routine; each
// keeps its own buffer of what arrived.

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/packet_records.h"

namespace velmar {

enum class PacketCutResult {
  Incomplete,  // not all of the packet is in `bytes` yet
  Packet,      // the packet was cut
  Oversized,   // the header announces more than 16384 bytes: the stream is out of step
};

struct PacketCut {
  PacketCutResult result = PacketCutResult::Incomplete;
  // The header's v_TamInfo, once the header is in.
  std::size_t announced = 0;
  // The bytes the packet takes (header and information), as far as known:
  // the header's size until the header is in. For Packet, the bytes to drop
  // from the front of the buffer.
  std::size_t size = kPacketHeaderSize;
};

// Cuts the packet at the start of `bytes` into `packet` (only for Packet:
// the header's fields, and the information as it travelled, not expanded,
// with zeros after it). Bytes past the packet are not looked at.
PacketCut cutPacket(std::span<const std::uint8_t> bytes, T_Pacote& packet);

}  // namespace velmar
