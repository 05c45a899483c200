/*
 * Tests packet framing: appendPacketToWire writes a packet's header and information area to a byte
 * vector, compressing the information when asked. cutPacket takes one whole packet off the front
 * of a byte stream. It reports Incomplete until all the announced bytes are there, and Oversized
 * when the header announces more than the area holds. expandReceivedPacket then undoes the
 * compression on the receiving side. clientSendsCompressed and serverSendsCompressed decide, per
 * transaction code and direction, whether the information travels compressed.
 */
#include "wire/packet_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wire/packet_cut.h"

namespace velmar {

TEST(PacketWire, CompressedRoundTripThroughBytes) {
  T_Pacote sent;
  sent.v_CodTransacao = 2053;
  sent.v_TipoReg = '0';
  sent.v_TamElemento = 7;
  const char text[] = "identificacao identificacao identificacao";
  // sizeof text counts the terminating zero, so 41 characters plus one zero make 42 bytes copied
  // and announced.
  std::memcpy(sent.v_InfoPacote.data(), text, sizeof text);
  sent.v_TamInfo = sizeof text;
  // Kept before sending, so the final comparison does not depend on what appending does to sent.
  T_Pacote original = sent;

  std::vector<std::uint8_t> wire;
  std::vector<std::string> log;
  ASSERT_TRUE(appendPacketToWire(sent, clientSendsCompressed(2053), wire,
                                 [&](const std::string& l) { log.push_back(l); }));
  // Read after the call: the wire holds exactly the header plus the length sent reports now.
  ASSERT_EQ(wire.size(), kPacketHeaderSize + sent.v_TamInfo);
  // The information area starts at offset 8, right after the header.
  EXPECT_EQ(std::memcmp(wire.data() + 8, "!HZL", 4), 0);  // the information went compressed

  // Whatever follows the packet stays where it is.
  wire.insert(wire.end(), {0xD1, 0x07, '0'});
  T_Pacote received;
  // cut.size must leave out the three trailing bytes appended above, so the next call can start on
  // them.
  const PacketCut cut = cutPacket(wire, received);
  ASSERT_EQ(cut.result, PacketCutResult::Packet);
  EXPECT_EQ(cut.size, wire.size() - 3);
  EXPECT_EQ(received.v_CodTransacao, 2053);
  EXPECT_EQ(received.v_TipoReg, '0');
  EXPECT_EQ(received.v_TamElemento, 7);
  // The receiving side uses the server-direction flag for the same code and passes no logger.
  ASSERT_TRUE(expandReceivedPacket(received, serverSendsCompressed(2053), {}));
  // Equality covers the header fields and the whole information area, not just the announced
  // bytes.
  EXPECT_EQ(received, original);
  EXPECT_TRUE(log.empty());
}

TEST(PacketWire, UncompressedCodesAndCorruptAreas) {
  // Compression depends on both code and direction. 2058 compresses from the client but not from
  // the server, and 2057, 2060 and 2061 do not compress in the direction checked.
  EXPECT_FALSE(clientSendsCompressed(2057));
  EXPECT_FALSE(clientSendsCompressed(2060));
  EXPECT_TRUE(clientSendsCompressed(2058));
  EXPECT_FALSE(serverSendsCompressed(2058));
  EXPECT_FALSE(serverSendsCompressed(2061));

  T_Pacote plain;
  plain.v_CodTransacao = 2057;
  plain.v_TamInfo = 3;
  plain.v_InfoPacote[0] = 'a';
  std::vector<std::uint8_t> wire;
  // With compression off the information is copied as is: 8 header bytes plus 3 information bytes
  // make 11, and 'a' lands at offset 8.
  ASSERT_TRUE(appendPacketToWire(plain, false, wire, {}));
  EXPECT_EQ(wire.size(), 11u);
  EXPECT_EQ(wire[8], 'a');

  T_Pacote corrupt;
  corrupt.v_TamInfo = 12;
  // The marker is followed by bytes that cannot be expanded.
  std::memcpy(corrupt.v_InfoPacote.data(), "!HZL\x05\0\0\0garb", 12);
  int logged = 0;
  // A failed expansion returns false, empties the information (v_TamInfo becomes 0) and logs
  // exactly one line.
  EXPECT_FALSE(expandReceivedPacket(corrupt, true, [&](const std::string&) { ++logged; }));
  EXPECT_EQ(corrupt.v_TamInfo, 0);
  EXPECT_EQ(logged, 1);
}

TEST(PacketCut, APacketIsCutOnlyOnceAllOfItIsThere) {
  // 2005 "E" with filler 9, five bytes of information and v_TamElemento 3,
  // then the first bytes of the next packet.
  const std::vector<std::uint8_t> stream = {0xD5, 0x07, 'E', 9, 5, 0, 3, 0, 'a', 'b', 'c', 'd', 'e', 0xD1, 0x07};
  struct Case {
    std::size_t have;
    PacketCutResult result;
    std::size_t announced;
    std::size_t size;
  };
  // have is the number of stream bytes offered. Before the header is complete nothing is announced
  // and size asks for the 8 header bytes. Once it is there, announced is the length field 5 and
  // size is 8 + 5 = 13, which stays 13 when two more bytes follow.
  const Case cases[] = {
      {0, PacketCutResult::Incomplete, 0, 8},  {7, PacketCutResult::Incomplete, 0, 8},
      {8, PacketCutResult::Incomplete, 5, 13}, {12, PacketCutResult::Incomplete, 5, 13},
      {13, PacketCutResult::Packet, 5, 13},    {15, PacketCutResult::Packet, 5, 13},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.have);
    T_Pacote packet;
    packet.v_CodTransacao = 1;
    // Stale bytes that a successful cut must replace.
    packet.v_InfoPacote.fill(0xAA);
    // Offers only the first have bytes, as a partial socket read would.
    const PacketCut cut = cutPacket(std::span(stream).first(k.have), packet);
    EXPECT_EQ(cut.result, k.result);
    EXPECT_EQ(cut.announced, k.announced);
    EXPECT_EQ(cut.size, k.size);
    if (k.result != PacketCutResult::Packet) {
      EXPECT_EQ(packet.v_CodTransacao, 1);  // untouched
      continue;
    }
    T_Pacote expected;
    expected.v_CodTransacao = 2005;
    expected.v_TipoReg = 'E';
    expected.v_Filler = 9;
    expected.v_TamInfo = 5;
    expected.v_TamElemento = 3;
    std::memcpy(expected.v_InfoPacote.data(), "abcde", 5);  // zeros after it
    // Equality covers the whole area, so the 0xAA filler past the fifth byte must have been
    // overwritten with zeros.
    EXPECT_EQ(packet, expected);
  }
}

TEST(PacketCut, AHeaderAnnouncingMoreThanAPacketHoldsIsOutOfStep) {
  std::vector<std::uint8_t> bytes = {0xD5, 0x07, '0', 0, 0x01, 0x40, 0, 0};  // 16385
  T_Pacote packet;
  PacketCut cut = cutPacket(bytes, packet);
  // The length field alone decides this, with only the header present, so the stream is rejected
  // before waiting for bytes no packet could hold.
  EXPECT_EQ(cut.result, PacketCutResult::Oversized);
  EXPECT_EQ(cut.announced, 16385u);

  bytes[4] = 0x00;  // 16384: the largest packet, cut once it is all there
  cut = cutPacket(bytes, packet);
  EXPECT_EQ(cut.result, PacketCutResult::Incomplete);
  // Exactly the header plus kInfoAreaSize bytes: the largest announced length is accepted and cut.
  bytes.resize(kPacketHeaderSize + kInfoAreaSize, 0x5A);
  cut = cutPacket(bytes, packet);
  ASSERT_EQ(cut.result, PacketCutResult::Packet);
  EXPECT_EQ(packet.v_TamInfo, kInfoAreaSize);
  // The last area byte came from the stream, so the full area was copied.
  EXPECT_EQ(packet.v_InfoPacote.back(), 0x5A);
}

}  // namespace velmar
