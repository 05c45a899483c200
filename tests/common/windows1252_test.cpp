/*
 * Tests conversion between Windows-1252 and UTF-8: each of the 256 bytes round-trips,
 * toWindows1252 puts "?" for each character or bad sequence it cannot map, and toWindows1252Exact
 * gives no value instead.
 */
#include "common/windows1252.h"

#include <gtest/gtest.h>

namespace velmar {

TEST(Windows1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = fromWindows1252(all);
  EXPECT_EQ(toWindows1252Exact(utf8), all);
  EXPECT_EQ(toWindows1252(utf8), all);
}

TEST(Windows1252, KnownCharacters) {
  EXPECT_EQ(fromWindows1252("\x80"), "\u20AC");
  EXPECT_EQ(fromWindows1252("N\xE3o"), "N\u00E3o");
  EXPECT_EQ(fromWindows1252("\x9F"), "\u0178");
  EXPECT_EQ(toWindows1252("A\u00C7\u00C3O \u2014 \u2122"), "A\xC7\xC3O \x97 \x99");
}

TEST(Windows1252, UnmappableAndInvalidInput) {
  struct Case {
    const char* utf8;
    const char* lossy;
  } cases[] = {
      {"\u4E2D", "?"},            // outside the code page
      {"a\xFF" "b", "a?b"},       // not UTF-8 at all
      {"\xC3", "?"},              // truncated sequence
      {"\xC0\xAF", "??"},         // overlong slash
      {"\xED\xA0\x80", "?"},      // surrogate
      {"\U0001F600x", "?x"},      // astral character
  };
  // An overlong sequence gives one "?" per byte, while a truncated one gives a single "?".
  for (const auto& c : cases) {
    EXPECT_EQ(toWindows1252(c.utf8), c.lossy) << c.utf8;
    EXPECT_FALSE(toWindows1252Exact(c.utf8).has_value()) << c.utf8;
  }
}

}  // namespace velmar
