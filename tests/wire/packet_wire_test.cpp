#include "wire/packet_wire.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmar {

TEST(PacketWire, CompressedRoundTripThroughBytes) {
  T_Pacote sent;
  sent.v_CodTransacao = 2053;
  sent.v_TipoReg = '0';
  sent.v_TamElemento = 7;
  const char text[] = "identificacao identificacao identificacao";
  std::memcpy(sent.v_InfoPacote.data(), text, sizeof text);
  sent.v_TamInfo = sizeof text;
  T_Pacote original = sent;

  std::vector<std::uint8_t> wire;
  std::vector<std::string> log;
  ASSERT_TRUE(appendPacketToWire(sent, clientSendsCompressed(2053), wire,
                                 [&](const std::string& l) { log.push_back(l); }));
  ASSERT_EQ(wire.size(), kPacketHeaderSize + sent.v_TamInfo);
  EXPECT_EQ(std::memcmp(wire.data() + 8, "!HZL", 4), 0);  // the information went compressed

  const PacketHeader h = readPacketHeader(std::span<const std::uint8_t, 8>(wire.data(), 8));
  EXPECT_EQ(h.v_CodTransacao, 2053);
  EXPECT_EQ(h.v_TipoReg, '0');
  EXPECT_EQ(h.v_TamElemento, 7);
  T_Pacote received;
  received.v_CodTransacao = h.v_CodTransacao;
  received.v_TipoReg = h.v_TipoReg;
  received.v_TamElemento = h.v_TamElemento;
  received.v_TamInfo = h.v_TamInfo;
  std::memcpy(received.v_InfoPacote.data(), wire.data() + 8, h.v_TamInfo);
  ASSERT_TRUE(expandReceivedPacket(received, serverSendsCompressed(2053), {}));
  EXPECT_EQ(received, original);
  EXPECT_TRUE(log.empty());
}

TEST(PacketWire, UncompressedCodesAndCorruptAreas) {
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
  ASSERT_TRUE(appendPacketToWire(plain, false, wire, {}));
  EXPECT_EQ(wire.size(), 11u);
  EXPECT_EQ(wire[8], 'a');

  T_Pacote corrupt;
  corrupt.v_TamInfo = 12;
  std::memcpy(corrupt.v_InfoPacote.data(), "!HZL\x05\0\0\0garb", 12);
  int logged = 0;
  EXPECT_FALSE(expandReceivedPacket(corrupt, true, [&](const std::string&) { ++logged; }));
  EXPECT_EQ(corrupt.v_TamInfo, 0);
  EXPECT_EQ(logged, 1);
}

}  // namespace velmar
