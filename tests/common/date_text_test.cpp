/*
 * Tests that digit strings parse to day-count date values, and that dates and times format in
 * numbered layouts. Invalid or malformed text yields 0.0 rather than an error.
 */
#include "common/date_text.h"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(DateText, FromDigits) {
  const double t = 45363.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0;  // 12/03/2024 10:15:30
  EXPECT_DOUBLE_EQ(f_DataHoraDeTexto("12032024101530"), t);
  EXPECT_DOUBLE_EQ(f_DataHoraDeTexto("120320241015"), t - 30 / 86400.0);  // missing seconds are zero
  EXPECT_DOUBLE_EQ(f_DataHoraDeTexto("12032024"), 45363.0);
  // Rejected here: too short, 31 February, month 13, hour 25, separators, and one digit too many.
  for (const char* bad : {"", "1203", "31022024", "12132024", "12032024250000", "12/03/2024", "120320241015301"})
    EXPECT_EQ(f_DataHoraDeTexto(bad), 0.0) << bad;
}

TEST(DateText, Forms) {
  const CivilTime t{2024, 3, 7, 9, 5, 4, 0};
  const char* dates[] = {"07/03/2024", "07/03/24", "070324", "240307", "07032024", "07/03/2024"};
  // The form index picks the layout; forms 0 and 5 produce the same text.
  for (int form = 0; form <= 5; ++form) EXPECT_EQ(dataTexto(t, form), dates[form]) << form;
  EXPECT_EQ(horaTexto(t, 1), "09:05:04");
  EXPECT_EQ(horaTexto(t, 2), "090504");
  EXPECT_EQ(horaTexto(t, 0), "09:05");

  const std::string today = f_DataHoje(4);
  // Today's date must match the formatting of the current local time in the same form.
  EXPECT_EQ(today, dataTexto(localCivilTime(std::time(nullptr)), 4));
  EXPECT_EQ(f_HoraAgora(2).size(), 6u);
}

}  // namespace
}  // namespace velmar
