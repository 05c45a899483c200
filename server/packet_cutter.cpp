#include "server/packet_cutter.h"

#include <algorithm>
#include <cstring>

#include "wire/packet_wire.h"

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
  if (buffered() < kPacketHeaderSize) return Result::NeedMore;
  const std::uint8_t* at = v_Bytes.data() + v_Start;
  const PacketHeader header = readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize>(at, kPacketHeaderSize));
  if (header.v_TamInfo > kInfoAreaSize) {
    v_OutOfStep = true;
    return Result::Oversized;
  }
  if (buffered() < kPacketHeaderSize + header.v_TamInfo) return Result::NeedMore;
  packet.v_CodTransacao = header.v_CodTransacao;
  packet.v_TipoReg = header.v_TipoReg;
  packet.v_Filler = at[3];
  packet.v_TamInfo = header.v_TamInfo;
  packet.v_TamElemento = header.v_TamElemento;
  std::memcpy(packet.v_InfoPacote.data(), at + kPacketHeaderSize, header.v_TamInfo);
  std::fill(packet.v_InfoPacote.begin() + header.v_TamInfo, packet.v_InfoPacote.end(), 0);
  v_Start += kPacketHeaderSize + header.v_TamInfo;
  return Result::Packet;
}

}  // namespace velmar::server
