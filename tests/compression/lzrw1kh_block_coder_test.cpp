#include "compression/lzrw1kh_block_coder.h"

#include <gtest/gtest.h>

#include <vector>

#include "reference_coders.h"
#include "sample_inputs.h"

namespace velmar {
namespace {

std::vector<uint8_t> code(const std::vector<uint8_t>& piece) {
  TLzrw1kh coder;
  std::vector<uint8_t> out(TLzrw1kh::kBufferSize);
  out.resize(coder.Compression(piece.data(), out.data(), static_cast<uint32_t>(piece.size())));
  return out;
}

std::vector<uint8_t> expand(const std::vector<uint8_t>& block) {
  TLzrw1kh coder;
  std::vector<uint8_t> out(TLzrw1kh::kBufferSize);
  const int32_t n = coder.Decompression(block.data(), out.data(), static_cast<uint32_t>(block.size()));
  if (n < 0) return {0xDE, 0xAD};
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(Lzrw1khBlockCoder, KnownBlocks) {
  const std::vector<uint8_t> a15(15, 'a');
  const std::vector<uint8_t> a20(20, 'a');
  // One literal, then a match one byte back for the remaining 14 bytes.
  EXPECT_EQ(code(a15), (std::vector<uint8_t>{0x40, 0x40, 0x00, 'a', 0x00, 0x1B}));
  // A run item of 20 bytes.
  EXPECT_EQ(code(a20), (std::vector<uint8_t>{0x40, 0x80, 0x00, 0x00, 0x00, 0x04, 'a'}));
  // The empty piece is stored.
  EXPECT_EQ(code({}), (std::vector<uint8_t>{0x80}));
  // A piece that does not shrink is stored as it is.
  const auto noise = samples::randomBytes(1000, 3);
  auto stored = code(noise);
  ASSERT_EQ(stored.size(), 1001u);
  EXPECT_EQ(stored[0], 0x80);
  EXPECT_TRUE(std::equal(noise.begin(), noise.end(), stored.begin() + 1));
}

TEST(Lzrw1khBlockCoder, SameBytesAsTheAlgorithmAndRoundTrip) {
  std::vector<std::vector<uint8_t>> pieces = {
      {1}, {1, 2}, {7, 7, 7}, std::vector<uint8_t>(16, 0), std::vector<uint8_t>(4095, 9),
      std::vector<uint8_t>(4096, 9), std::vector<uint8_t>(32768, 0), samples::textLike(32768, 1),
      samples::binaryLike(32768, 2), samples::textLike(777, 4), samples::randomBytes(32768, 5)};
  // Text with a random tail: the coder gives up half way and stores.
  auto mixed = samples::textLike(20000, 6);
  auto tail = samples::randomBytes(12768, 7);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  pieces.push_back(mixed);
  for (const auto& piece : pieces) {
    const auto ours = code(piece);
    EXPECT_EQ(ours, reference::lzrw1khCompress(piece.data(), static_cast<uint32_t>(piece.size())))
        << "piece of " << piece.size();
    EXPECT_LE(ours.size(), piece.size() + 1);
    EXPECT_EQ(expand(ours), piece) << "piece of " << piece.size();
  }
  // Two pieces coded together give the same blocks as each coded alone.
  TLzrw1kh coder;
  std::vector<uint8_t> out1(TLzrw1kh::kBufferSize), out2(TLzrw1kh::kBufferSize);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& a = pieces[i];
    const auto& b = pieces[(i + 1) % pieces.size()];
    const auto [n1, n2] = coder.CompressionPair(a.data(), out1.data(), static_cast<uint32_t>(a.size()), b.data(),
                                                out2.data(), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(std::vector<uint8_t>(out1.begin(), out1.begin() + n1), code(a)) << "pair " << i;
    EXPECT_EQ(std::vector<uint8_t>(out2.begin(), out2.begin() + n2), code(b)) << "pair " << i;
  }
}

TEST(Lzrw1khBlockCoder, DamagedBlocksAreRefused) {
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x40, 0x80},                          // control word cut short
      {0x40, 0x40, 0x00, 'a', 0x00},         // match item cut short
      {0x40, 0x40, 0x00, 'a', 0x00, 0x2B},   // offset 2 with one byte written
      {0x40, 0x80, 0x00, 0x01, 0x00},        // offset 16 before the start
      {0x40, 0x80, 0x00, 0x00, 0x00},        // run item cut short
      {0x40, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
       0x00},                                // new control word with no item after it
  };
  for (const auto& block : damaged) {
    EXPECT_EQ(expand(block), (std::vector<uint8_t>{0xDE, 0xAD})) << block.size();
  }
  // A match reaching before the start, early in a long block (expanded
  // without per-item checks while far from both ends).
  std::vector<uint8_t> early = {0x40, 0x80, 0x00, 0xFF, 0xF0};
  early.resize(200, 'x');
  EXPECT_EQ(expand(early), (std::vector<uint8_t>{0xDE, 0xAD}));
  // Runs that add up to more than one piece.
  std::vector<uint8_t> runs = {0x40, 0xFF, 0xFF};
  for (int i = 0; i < 9; ++i) runs.insert(runs.end(), {0x00, 0x0F, 0xFF, 'z'});
  EXPECT_EQ(expand(runs), (std::vector<uint8_t>{0xDE, 0xAD}));
  // The same in a block long enough to be expanded without per-item checks.
  for (int i = 9; i < 16; ++i) runs.insert(runs.end(), {0x00, 0x0F, 0xFF, 'z'});
  runs.resize(runs.size() + 2 + 16, 0);
  EXPECT_EQ(expand(runs), (std::vector<uint8_t>{0xDE, 0xAD}));
  // A stored block longer than a piece.
  std::vector<uint8_t> longStored(TLzrw1kh::kPieceSize + 2, 1);
  longStored[0] = 0x80;
  EXPECT_EQ(expand(longStored), (std::vector<uint8_t>{0xDE, 0xAD}));
  // Blocks of fewer than two bytes expand to nothing.
  EXPECT_TRUE(expand({0x40}).empty());
}

}  // namespace
}  // namespace velmar
