/*
 * Decides per transaction code whether information travels compressed, and converts packets
 * between T_Pacote and their little-endian wire form. Sending clamps the length, compresses in
 * place when asked, and only then builds the header, so it carries the compressed v_TamInfo.
 * Receiving expands in place after the packet has been cut.
 */
#include "wire/packet_wire.h"

#include "wire/transaction_codes.h"

namespace velmar {

bool clientSendsCompressed(std::uint16_t code) {
  return code != wireCode(TransactionCode::UploadSemComp) &&
         code != wireCode(TransactionCode::UploadSemCompEnviando);
}
bool serverSendsCompressed(std::uint16_t code) {
  return code != wireCode(TransactionCode::DnloadSemComp) &&
         code != wireCode(TransactionCode::DnloadSemCompRecebendo);
}

PacketHeader readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize> b) {
  PacketHeader h;
  // Little-endian: bytes 0xD1 0x07 give 0x07D1 = 2001. Byte 3, the filler, is not read into the
  // header.
  h.v_CodTransacao = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  h.v_TipoReg = static_cast<char>(b[2]);
  h.v_TamInfo = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  h.v_TamElemento = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  return h;
}

bool appendPacketToWire(T_Pacote& packet, bool compress, std::vector<std::uint8_t>& out,
                        const PacketCodecErrorLog& errorLog) {
  bool ok = true;
  // Clamping first keeps the later copy of v_TamInfo bytes inside the 16384-byte area.
  if (packet.v_TamInfo > kInfoAreaSize) packet.v_TamInfo = kInfoAreaSize;
  if (compress)
    ok = codePacketBlock(PacketBlockDirection::Compress, packet.v_InfoPacote, packet.v_TamInfo,
                         errorLog);
  // The filler always goes out as 0, whatever the packet holds.
  const std::uint8_t header[kPacketHeaderSize] = {
      static_cast<std::uint8_t>(packet.v_CodTransacao),
      static_cast<std::uint8_t>(packet.v_CodTransacao >> 8),
      static_cast<std::uint8_t>(packet.v_TipoReg),
      0,
      static_cast<std::uint8_t>(packet.v_TamInfo),
      static_cast<std::uint8_t>(packet.v_TamInfo >> 8),
      static_cast<std::uint8_t>(packet.v_TamElemento),
      static_cast<std::uint8_t>(packet.v_TamElemento >> 8)};
  out.insert(out.end(), header, header + kPacketHeaderSize);
  out.insert(out.end(), packet.v_InfoPacote.begin(), packet.v_InfoPacote.begin() + packet.v_TamInfo);
  return ok;
}

bool expandReceivedPacket(T_Pacote& packet, bool expand, const PacketCodecErrorLog& errorLog) {
  if (!expand) return true;
  return codePacketBlock(PacketBlockDirection::Expand, packet.v_InfoPacote, packet.v_TamInfo, errorLog);
}

}  // namespace velmar
