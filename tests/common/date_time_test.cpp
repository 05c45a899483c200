/*
 * Tests conversion between civil time and a double counting days since 1899-12-30 with the time of
 * day as a fraction. It also tests the packed DOS date-time word and its round trip through Unix
 * time. Invalid fields and unrepresentable doubles give empty optionals.
 */
#include "common/date_time.h"
#include <limits>

#include <gtest/gtest.h>

namespace velmar {

TEST(DateTime, EncodesDaysSince1899) {
  struct Case {
    CivilTime t;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{2024, 3, 12, 10, 15, 30, 0}, 45363.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0},
  };
  for (const auto& c : cases) {
    const auto v = encodeDateTime(c.t);
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(*v, c.value);
    EXPECT_EQ(decodeDateTime(*v), c.t);
  }
}

TEST(DateTime, RejectsInvalidFieldsAndValues) {
  EXPECT_FALSE(encodeDateTime({2023, 2, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(encodeDateTime({2024, 13, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(encodeDateTime({2024, 1, 1, 24, 0, 0, 0}));
  // 1e300 and NaN lie outside any representable date, so decoding must fail instead of producing
  // garbage.
  EXPECT_FALSE(decodeDateTime(1e300));
  EXPECT_FALSE(decodeDateTime(std::numeric_limits<double>::quiet_NaN()));
}

TEST(DosDateTime, PacksTwoSecondStepsAndClampsYears) {
  // The date sits in the high 16 bits: year 0 (1980), month 1 shifted left by 5 (0x20), day 1,
  // giving 0x0021. The time word is zero.
  EXPECT_EQ(encodeDosDateTime({1980, 1, 1, 0, 0, 0, 0}), 0x00210000u);
  // 31 seconds are stored as 15 two-second steps and decode as 30.
  const std::uint32_t v = encodeDosDateTime({2024, 3, 12, 10, 15, 31, 0});
  EXPECT_EQ(decodeDosDateTime(v), (CivilTime{2024, 3, 12, 10, 15, 30, 0}));
  // Years before 1980 clamp to the first DOS instant; years after 2107 clamp to the last one.
  EXPECT_EQ(decodeDosDateTime(encodeDosDateTime({1970, 6, 1, 1, 1, 1, 0})),
            (CivilTime{1980, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(decodeDosDateTime(encodeDosDateTime({2200, 6, 1, 1, 1, 1, 0})),
            (CivilTime{2107, 12, 31, 23, 59, 58, 0}));
  EXPECT_FALSE(decodeDosDateTime(0));           // day 0, month 0
  // Time word 0xF000 shifted right by 11 gives hour 30, which decoding rejects.
  EXPECT_FALSE(decodeDosDateTime(0x0021F000));  // hour 30
}

TEST(DosDateTime, UnixRoundTripInLocalTime) {
  // An even second is needed because the DOS form drops odd seconds.
  const std::time_t t = 1700000000;  // even second
  const auto back = unixFromDosDateTime(dosDateTimeFromUnix(t));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, t);
  const auto viaDouble = unixFromDateTime(*dateTimeFromUnix(t));
  ASSERT_TRUE(viaDouble.has_value());
  EXPECT_EQ(*viaDouble, t);
}

}  // namespace velmar
