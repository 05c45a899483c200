/*
 * Tests codePacketBlock, which compresses or expands a packet body in place inside a fixed area of
 * kPacketBlockSize bytes and rewrites the length. The Packet helper copies a body into the area,
 * runs the codec with a logger that appends each error line, and reads back the first length
 * bytes. A successful run returns true and logs nothing. The refusal cases checked here return
 * false, log a single line, and leave every byte of the area zero with length 0.
 */
#include "compression/packet_block_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sample_inputs.h"

namespace velmar {
namespace {

// The area is value-initialised, so every byte past the body starts at zero.
struct Packet {
  std::array<uint8_t, kPacketBlockSize> area{};
  uint16_t length = 0;
  std::vector<std::string> log;

  explicit Packet(const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), area.begin());
    length = static_cast<uint16_t>(bytes.size());
  }
  // The lambda captures this, so the log lines land in this packet's own log.
  bool run(PacketBlockDirection d) {
    return codePacketBlock(d, area, length, [this](const std::string& line) { log.push_back(line); });
  }
  std::vector<uint8_t> bytes() const { return {area.begin(), area.begin() + length}; }
  bool zeroed() const {
    return std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; });
  }
};

constexpr const char* kTooLarge = "Bloco recebido maior que tamanho do buffer, após descompactação";

TEST(PacketBlockCodec, RoundTrips) {
  for (const auto& body : {samples::binaryLike(300, 1), samples::textLike(16384, 2), std::vector<uint8_t>{7}}) {
    Packet p(body);
    ASSERT_TRUE(p.run(PacketBlockDirection::Compress));
    // The compressed area starts with the signature that the stream compressor writes for its Good
    // method.
    EXPECT_EQ(std::string(p.area.begin(), p.area.begin() + 4), "!HZL");
    ASSERT_TRUE(p.run(PacketBlockDirection::Expand));
    EXPECT_EQ(p.bytes(), body);
    EXPECT_TRUE(p.log.empty());
  }
}

// With length 0, neither direction touches the area. The stray byte 9 survives, and both calls
// still report success.
TEST(PacketBlockCodec, EmptyAreaIsLeftAlone) {
  Packet p({});
  p.area[0] = 9;
  EXPECT_TRUE(p.run(PacketBlockDirection::Expand));
  EXPECT_TRUE(p.run(PacketBlockDirection::Compress));
  EXPECT_EQ(p.length, 0);
  EXPECT_EQ(p.area[0], 9);
}

TEST(PacketBlockCodec, ResultsThatDoNotFitAreRefused) {
  // Incompressible data grows past the area when compressed.
  Packet grow(samples::randomBytes(kPacketBlockSize, 3));
  // Random bytes do not shrink, so the result cannot fit in the area. The codec then wipes
  // everything and logs the size message.
  EXPECT_FALSE(grow.run(PacketBlockDirection::Compress));
  EXPECT_EQ(grow.length, 0);
  EXPECT_TRUE(grow.zeroed());
  EXPECT_EQ(grow.log, std::vector<std::string>{kTooLarge});

  // A stream announcing more than the area is refused before expanding,
  // whatever its body.
  std::vector<uint8_t> stream = {'!', 'H', 'Z', 'L', 0x01, 0x40, 0x00, 0x00};  // 16385 bytes
  stream.resize(100, 0xFF);
  Packet big(stream);
  EXPECT_FALSE(big.run(PacketBlockDirection::Expand));
  EXPECT_TRUE(big.zeroed());
  EXPECT_EQ(big.log, std::vector<std::string>{kTooLarge});

  // A fast-method stream that would expand past what it announces.
  std::vector<uint8_t> runs = {'W', 'R', 'Z', 'L', 0x10, 0x00, 0x00, 0x00, 0x07, 0x00,
                               0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 'z'};
  Packet liar(runs);
  EXPECT_FALSE(liar.run(PacketBlockDirection::Expand));
  ASSERT_EQ(liar.log.size(), 1u);
  EXPECT_EQ(liar.log[0],
            "Erro na rotina de compactacao/descompactacao :"
            "Lzrw1 (decompressão LZRW1/KH) : Tamanhos original and comprimido não conferem !");
}

TEST(PacketBlockCodec, GarbageIsAnError) {
  // Plain text carries neither known signature, so it fails the header check.
  Packet p(samples::textLike(200, 4));
  EXPECT_FALSE(p.run(PacketBlockDirection::Expand));
  EXPECT_TRUE(p.zeroed());
  EXPECT_EQ(p.length, 0);
  EXPECT_EQ(p.log, std::vector<std::string>{"Erro na rotina de compactacao/descompactacao :"
                                            "Lzrw1 descompressão : Stream de entrada não contém header válido !"});
}

}  // namespace
}  // namespace velmar
