/*
 * Converts between CivilTime and the two stored forms, TDateTime and the packed DOS date, and
 * links both to Unix seconds through local time. Days are counted with std::chrono calendar types
 * from 30 December 1899. The TDateTime and Unix paths validate fields and give nothing when any
 * step fails. The DOS encoder clamps out-of-range years instead of rejecting them.
 */
#include "common/date_time.h"

#include <chrono>
#include <cmath>

namespace velmar {
namespace {

constexpr double kMsPerDay = 86400000.0;

bool validCivil(const CivilTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                           day{static_cast<unsigned>(t.day)}};
  // ymd.ok() handles month lengths and leap years, so 29 February passes only in leap years.
  return t.year >= 1 && t.year <= 9999 && ymd.ok() && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
         t.millisecond >= 0 && t.millisecond < 1000;
}

std::int64_t daysFromEpoch1899(int y, int m, int dd) {
  using namespace std::chrono;
  const sys_days when = year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(dd)};
  const sys_days base = year{1899} / December / 30;
  // For example, 31 December 1899 gives 1 and 1 January 1900 gives 2.
  return (when - base).count();
}

}  // namespace

std::optional<TDateTime> encodeDateTime(const CivilTime& t) {
  if (!validCivil(t)) return std::nullopt;
  const double days = static_cast<double>(daysFromEpoch1899(t.year, t.month, t.day));
  // Noon gives 43200000 ms, half of kMsPerDay, so the fraction is 0.5.
  const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
  // Before the base day the integer part counts backwards while the fraction
  // still adds the time of day, as the stored format has always done.
  return days >= 0 ? days + ms / kMsPerDay : days - ms / kMsPerDay;
}

std::optional<CivilTime> decodeDateTime(TDateTime value) {
  if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return std::nullopt;
  double whole = std::trunc(value);
  // fabs because a value before the base day carries the time of day as a positive fraction: -1.25
  // is day -1 at 06:00.
  double frac = std::fabs(value - whole);
  auto ms = static_cast<std::int64_t>(std::llround(frac * kMsPerDay));
  // A fraction such as 0.9999999999 rounds to 86400000 ms and becomes midnight of the following
  // day; for negative values that day lies further from the base.
  if (ms >= static_cast<std::int64_t>(kMsPerDay)) {  // rounding reached the next day
    ms = 0;
    whole += value >= 0 ? 1 : -1;
  }
  using namespace std::chrono;
  const sys_days base = year{1899} / December / 30;
  const year_month_day ymd{base + days{static_cast<std::int64_t>(whole)}};
  CivilTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  if (t.year < 1 || t.year > 9999) return std::nullopt;
  return t;
}

std::uint32_t encodeDosDateTime(const CivilTime& t) {
  CivilTime c = t;
  // The whole moment is replaced, not just the year, so any time in 1979 becomes 1 January 1980
  // 00:00.
  if (c.year < 1980) c = CivilTime{1980, 1, 1, 0, 0, 0, 0};
  // 23:59:58 is the last time the halved seconds field can hold.
  if (c.year > 2107) c = CivilTime{2107, 12, 31, 23, 59, 58, 0};
  // For example, 15 March 2024 gives (44<<9)|(3<<5)|15 = 22639.
  const std::uint32_t date = (static_cast<std::uint32_t>(c.year - 1980) << 9) |
                             (static_cast<std::uint32_t>(c.month) << 5) |
                             static_cast<std::uint32_t>(c.day);
  const std::uint32_t time = (static_cast<std::uint32_t>(c.hour) << 11) |
                             (static_cast<std::uint32_t>(c.minute) << 5) |
                             static_cast<std::uint32_t>(c.second / 2);
  return (date << 16) | time;
}

std::optional<CivilTime> decodeDosDateTime(std::uint32_t value) {
  const std::uint32_t date = value >> 16;
  const std::uint32_t time = value & 0xFFFF;
  CivilTime t;
  t.year = static_cast<int>(1980 + (date >> 9));
  // The packed fields can hold month 0 or 13..15, day 0, hour up to 31, minute up to 63 and second
  // up to 62; validCivil below rejects these.
  t.month = static_cast<int>((date >> 5) & 0x0F);
  t.day = static_cast<int>(date & 0x1F);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 0x3F);
  t.second = static_cast<int>((time & 0x1F) * 2);
  t.millisecond = 0;
  if (!validCivil(t)) return std::nullopt;
  return t;
}

CivilTime localCivilTime(std::time_t seconds, int millisecond) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     millisecond};
}

std::optional<std::time_t> localUnixTime(const CivilTime& t) {
  if (!validCivil(t)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // -1 lets mktime decide whether daylight saving applies at that moment.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

TDateTime nowDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto secs = system_clock::to_time_t(now);
  // The milliseconds come from the same clock reading as the seconds, so the two agree.
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return *encodeDateTime(localCivilTime(secs, ms));
}

std::optional<TDateTime> dateTimeFromUnix(std::time_t seconds) {
  // millisecond defaults to 0, so the result holds whole seconds only.
  return encodeDateTime(localCivilTime(seconds));
}

std::optional<std::time_t> unixFromDateTime(TDateTime value) {
  const auto t = decodeDateTime(value);
  if (!t) return std::nullopt;
  return localUnixTime(*t);
}

std::uint32_t dosDateTimeFromUnix(std::time_t seconds) {
  return encodeDosDateTime(localCivilTime(seconds));
}

std::optional<std::time_t> unixFromDosDateTime(std::uint32_t value) {
  const auto t = decodeDosDateTime(value);
  if (!t) return std::nullopt;
  return localUnixTime(*t);
}

}  // namespace velmar
