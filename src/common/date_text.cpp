/*
 * Turns digit strings into TDateTime and formats civil times as short date and hour texts.
 * f_DataHoje and f_HoraAgora first read the real-time clock and convert the reading to local civil
 * time.
 */
#include "common/date_text.h"

#include <cstdio>
#include <ctime>

namespace velmar {
namespace {

std::string twoDigits(int v) {
  char b[4];
  // v % 100 keeps the last two digits, so 2024 gives "24" and the text always fits the buffer.
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

std::string fourDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", v % 10000);
  return b;
}

CivilTime localNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return localCivilTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

}  // namespace

TDateTime f_DataHoraDeTexto(std::string_view digits) {
  if (digits.size() > 14) return 0;
  std::string d(digits);
  for (char c : d)
    if (c < '0' || c > '9') return 0;
  // Missing trailing positions become zeros: "251220" turns into "25122000000000", which is 25
  // December 2000 00:00:00; "2512" gives year 0 and so 0.
  d.resize(14, '0');
  auto number = [&d](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (d[i] - '0');
    return v;
  };
  // The text is day-month-year but CivilTime is year-month-day, hence the offsets 4, 2, 0.
  const CivilTime t{number(4, 4), number(2, 2), number(0, 2), number(8, 2), number(10, 2), number(12, 2), 0};
  // An impossible date such as 31 February, or the all-zero text from an empty input, yields 0.
  return encodeDateTime(t).value_or(0);
}

std::string dataTexto(const CivilTime& when, int form) {
  const std::string dd = twoDigits(when.day), mm = twoDigits(when.month), yy = twoDigits(when.year);
  switch (form) {
    case 1: return dd + "/" + mm + "/" + yy;
    case 2: return dd + mm + yy;
    case 3: return yy + mm + dd;
    case 4: return dd + mm + fourDigits(when.year);
    default: return dd + "/" + mm + "/" + fourDigits(when.year);
  }
}

std::string horaTexto(const CivilTime& when, int form) {
  const std::string hh = twoDigits(when.hour), mi = twoDigits(when.minute), ss = twoDigits(when.second);
  switch (form) {
    case 1: return hh + ":" + mi + ":" + ss;
    case 2: return hh + mi + ss;
    default: return hh + ":" + mi;
  }
}

std::string f_DataHoje(int form) { return dataTexto(localNow(), form); }
std::string f_HoraAgora(int form) { return horaTexto(localNow(), form); }

}  // namespace velmar
