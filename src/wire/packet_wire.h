#pragma once
// A packet as bytes on a connection: the 8-byte header (code, type letter,
// filler, v_TamInfo, v_TamElemento, little-endian) followed by v_TamInfo
// bytes of information, which are compressed for most transaction codes.
// Client and exchange server both frame packets with these routines.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compression/packet_block_codec.h"
#include "wire/packet_records.h"

namespace velmar {

// The client sends 2057 and 2060 with a plain information area and receives
// 2058 and 2061 plain; every other code travels compressed both ways.
bool clientSendsCompressed(std::uint16_t code);
bool serverSendsCompressed(std::uint16_t code);

struct PacketHeader {
  std::uint16_t v_CodTransacao = 0;
  char v_TipoReg = 0;
  std::uint16_t v_TamInfo = 0;
  std::uint16_t v_TamElemento = 0;
};

PacketHeader readPacketHeader(std::span<const std::uint8_t, kPacketHeaderSize> bytes);

// Compresses the information area in place when `compress` is set (the
// packet's v_TamInfo becomes the compressed length) and appends the packet's
// wire bytes to `out`. When the compression fails the codec has already
// cleared the area and logged why; the packet then goes out with an empty
// information area, and the result is false.
bool appendPacketToWire(T_Pacote& packet, bool compress, std::vector<std::uint8_t>& out,
                        const PacketCodecErrorLog& errorLog);

// Expands a received packet's information area in place when `expand` is
// set. False when it cannot be expanded (the area is then cleared).
bool expandReceivedPacket(T_Pacote& packet, bool expand, const PacketCodecErrorLog& errorLog);

}  // namespace velmar
