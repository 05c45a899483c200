#include "common/random_text.h"

#include <gtest/gtest.h>

#include <array>

namespace velmar {
namespace {

TEST(RandomText, PrintableCodesEvenlyDrawn) {
  EXPECT_EQ(f_TextoAleatorio(0), "");
  const std::string s = f_TextoAleatorio(94 * 2000);
  ASSERT_EQ(s.size(), 94u * 2000);
  std::array<int, 94> counts{};
  for (char c : s) {
    ASSERT_GE(c, 32);
    ASSERT_LE(c, 125);
    ++counts[static_cast<std::size_t>(c - 32)];
  }
  // Each code is expected 2000 times (sigma about 45); a plain byte modulo 94
  // would give 26 codes about 1470 and the others about 2200.
  for (int n : counts) {
    EXPECT_GT(n, 1750);
    EXPECT_LT(n, 2250);
  }
  EXPECT_NE(f_TextoAleatorio(32), f_TextoAleatorio(32));
}

}  // namespace
}  // namespace velmar
