/*
 * Reads the 8-byte header at the front of the bytes and rejects an announced length past the
 * 16384-byte area. It fills the packet only once every announced byte is present.
 */
#include "wire/packet_cut.h"

#include <algorithm>
#include <cstring>

#include "wire/packet_wire.h"

namespace velmar {

PacketCut cutPacket(std::span<const std::uint8_t> bytes, T_Pacote& packet) {
  PacketCut cut;
  if (bytes.size() < kPacketHeaderSize) return cut;
  const PacketHeader header = readPacketHeader(bytes.first<kPacketHeaderSize>());
  cut.announced = header.v_TamInfo;
  cut.size = kPacketHeaderSize + header.v_TamInfo;
  // This is tested before the completeness check, so a header announcing 16385 is reported
  // Oversized at once rather than waiting for bytes that can never fit.
  if (header.v_TamInfo > kInfoAreaSize) {
    cut.result = PacketCutResult::Oversized;
    return cut;
  }
  if (bytes.size() < cut.size) return cut;
  packet.v_CodTransacao = header.v_CodTransacao;
  packet.v_TipoReg = header.v_TipoReg;
  packet.v_Filler = bytes[3];
  packet.v_TamInfo = header.v_TamInfo;
  packet.v_TamElemento = header.v_TamElemento;
  std::memcpy(packet.v_InfoPacote.data(), bytes.data() + kPacketHeaderSize, header.v_TamInfo);
  // Zeroing past v_TamInfo keeps bytes of an earlier, longer packet out of the area.
  std::fill(packet.v_InfoPacote.begin() + header.v_TamInfo, packet.v_InfoPacote.end(), 0);
  cut.result = PacketCutResult::Packet;
  return cut;
}

}  // namespace velmar
