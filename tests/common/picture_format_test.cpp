#include "common/picture_format.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(PictureFormat, LaysOutValues) {
  struct {
    const char* value;
    const char* picture;
    const char* result;
  } cases[] = {
      // Numbers
      {"12345", "@n #########9", "     12345"},
      {"0", "@n #########9", "         0"},
      {"7", "@z ##", "07"},
      {"1234567", "@nv ###.###.###.###.###", "          1.234.567"},
      {"12.5", "@nv ###,#", " 12,5"},
      {"12", "@n ###,##", " 12,00"},        // an integer value gets the picture's decimals
      {"0.5", "@n ###,##", "  0,50"},       // the units digit always shows
      {"2.675", "@n ##,##", " 2,68"},       // rounded half up on the decimal digits
      {"9.996", "@n ##,##", "10,00"},       // rounding carries into the integer part
      {"1,5", "@nc ##,#", " 1,5"},          // C: the value's mark is ","
      {"3.25", "@np ##.##", " 3.25"},       // P: the picture's mark is "."
      {"-12.5", "@n ####,#", " -12,5"},
      {"-7", "@z ###", "-07"},
      {"1234.5", "@nr ###.###,##", "1234.50"},   // R: literals removed, mark written "."
      {"1234.5", "@nrv ###.###,##", "1234,50"},  // V: mark written ","
      {"ff", "@zh HHHH", "00FF"},
      {"1A2B3", "@zh HHHH", "A2B3"},
      {"abc", "@n ####", "   0"},         // not a number
      // Overflow and pictures that cannot hold a number give stars
      {"12345", "@n ###", "***"},
      {"5", "@n ##-#", "****"},
      {"5", "@n ##A#", "****"},
      {"5", "@n ##9X", "****"},
      {"-5", "@n #", "*"},
      // Codes and texts
      {"12345678000199", "##.###.###/####-##", "12.345.678/0001-99"},
      {"12345678901", "###.###.###-##", "123.456.789-01"},
      {"12032024101530", "99/99/9999 99:99:99", "12/03/2024 10:15:30"},
      {"Maria", "XXXXXXXXXXXXXXXXXXXXXXXXX", "Maria                    "},
      {"João", "xxxxxx", "João  "},        // characters, not bytes
      {"123456", "(99)", "(12)"},          // surplus on the right dropped
      {"0012", "ZZ.ZZ", "   12"},          // Z hides leading zeros and the literals among them
      {"0102", "ZZ.ZZ", " 1.02"},
      {"12345678", "@r 99.999-999", "12345678"},
      {"", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f_FormataPicture(c.value, c.picture), c.result) << c.value << " with " << c.picture;
}

TEST(PictureFormat, SizeText) {
  struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1.023 Bytes"},
      {1024, "1.024 (1,0 KB)"},
      {1536, "1.536 (1,5 KB)"},
      {1048575, "1.048.575 (1.024,0 KB)"},  // rounding up keeps its fourth digit
      {1048576, "1.048.576 (1,0 MB)"},
      {1073741824, "1.073.741.824 (1,0 GB)"},
      {5497558138880, "5.497.558.138.880 (5.120,0 GB)"},
      {9223372036854775807, "9.223.372.036.854.775.807 (8.589.934.592,0 GB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(f_TamanhoExtenso(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace velmar
