/*
 * Checks the CRC-32 register update and file CRC, the position-weighted XOR file checksum, the
 * 64-bit text hash and the hex helpers. Files come from the TempFolder fixture, and a missing,
 * empty or unreadable file gives 0 from both file checksums.
 */
#include "common/integrity.h"

#include <gtest/gtest.h>

#include <array>

#include "../support/temp_folder.h"

namespace velmar {
namespace {

class Integrity : public ::testing::Test, protected test::TempFolder {};

// A plain table-driven CRC-32, independent of zlib.
std::uint32_t referenceCrc(const std::string& data) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) crc = table[(crc ^ b) & 255] ^ (crc >> 8);
  return ~crc;
}

std::string pseudoRandom(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 12345;
  // A fixed seed gives the same bytes on every run; each char keeps the low 8 bits of the state
  // shifted right by 16.
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

TEST_F(Integrity, Crc32RegisterUpdateAndFiles) {
  // The caller owns the register: it starts at all ones and is inverted once after the last
  // update, and 0xCBF43926 is the usual CRC-32 check value of "123456789".
  std::uint32_t crc = 0xFFFFFFFFu;
  p_AtualizaCrc32("12345", 5, crc);  // updates chain like one pass
  p_AtualizaCrc32("6789", 4, crc);
  EXPECT_EQ(~crc, 0xCBF43926u);

  const std::string data = pseudoRandom(200000);  // several 64 KiB pieces
  EXPECT_EQ(f_Crc32Arquivo(write("big.bin", data)), referenceCrc(data));
  EXPECT_EQ(f_Crc32Arquivo(write("empty.bin", "")), 0u);
  EXPECT_EQ(f_Crc32Arquivo(path("missing.bin")), 0u);
  EXPECT_EQ(f_Crc32Arquivo(path().string()), 0u);  // a folder cannot be read
}

TEST_F(Integrity, FileChecksum) {
  // Each byte is multiplied by its 1-based position and the products are XORed: 1*1 ^ 2*2 = 1 ^ 4
  // = 5.
  EXPECT_EQ(f_CheckSumArquivo(write("two.bin", "\x01\x02")), 5u);
  EXPECT_EQ(f_CheckSumArquivo(write("empty.bin", "")), 0u);
  EXPECT_EQ(f_CheckSumArquivo(path("missing.bin")), 0u);

  // Positions keep counting across the 64 KiB pieces, with "\" separators too.
  const std::string data = pseudoRandom(150000);
  std::uint32_t expected = 0;
  for (std::size_t k = 1; k <= data.size(); ++k)
    expected ^= static_cast<std::uint32_t>(static_cast<unsigned char>(data[k - 1]) * static_cast<std::uint64_t>(k));
  const std::string file = write("sub/data.bin", data);
  std::string backslashed = file;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_EQ(f_CheckSumArquivo(backslashed), expected);
}

TEST(TextHash, KnownValuesAndPadding) {
  EXPECT_EQ(f_HashTextoHex(""), "04AD00AE57FD50AE");
  // An empty text and ten 0xAA bytes hash alike, so the hash cannot tell them apart.
  EXPECT_EQ(f_HashTextoHex(""), f_HashTextoHex(std::string(10, '\xAA')));
  EXPECT_EQ(f_HashTextoHex("abc"), "0565D46754FE863D");
  EXPECT_EQ(f_HashTextoHex("Velmarion Cliente 2024"), "DF6FD26C586C549E");
  // Hashed in the 8-bit form other workstations use.
  EXPECT_EQ(f_HashTextoHex("João"), "D4AE72AF2E848802");
  EXPECT_EQ(f_HashTexto("abc"), (HashTexto{0x0565D467u, 0x54FE863Du}));
  // Outside Windows-1252 the UTF-8 bytes are hashed, so such texts still differ.
  EXPECT_NE(f_HashTexto("日本"), f_HashTexto("中国"));
}

TEST(Hexadecimal, WritesAndReads) {
  EXPECT_EQ(f_Hex2(0x1AB), "AB");
  EXPECT_EQ(f_Hex4(0x12345), "2345");
  EXPECT_EQ(f_Hex8(0xDEADBEEFCAFEull), "BEEFCAFE");
  EXPECT_EQ(f_Hex8(10), "0000000A");
  struct {
    const char* text;
    std::int64_t value;
  } cases[] = {{"FF", 255},     {" 1a ", 26}, {"$10", 16}, {"0x7fffffffffffffff", 0x7FFFFFFFFFFFFFFF},
               {"", 0},         {"G1", 0},    {"0x", 0},   {"8000000000000000", 0},
               {"BEEFCAFE", 0xBEEFCAFE}};
  // Spaces around the text and a "$" or "0x" prefix are accepted; invalid digits, a bare prefix or
  // a value above the int64 maximum give 0.
  for (const auto& c : cases) EXPECT_EQ(f_HexParaInteiro(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace velmar
