#pragma once
// The two date forms that travel in records and files:
// - TDateTime: a double counting days since 30 December 1899 00:00, the
//   fraction being the time of day (local time, as the workstation shows it);
// - DOS file date: 32 bits, the date in the high word ((year-1980)<<9 |
//   month<<5 | day) and the time in the low word (hour<<11 | minute<<5 |
//   second/2), so seconds come in two-second steps and years run 1980..2107.

#include <cstdint>
#include <ctime>
#include <optional>

namespace velmar {

struct CivilTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

using TDateTime = double;

// Nothing when a field is out of range (month 13, 31 February, hour 24, ...).
std::optional<TDateTime> encodeDateTime(const CivilTime& t);
// Days before 1 January 100 or past 31 December 9999 give nothing.
std::optional<CivilTime> decodeDateTime(TDateTime value);

// Out-of-range years are clamped to 1980..2107; odd seconds round down.
std::uint32_t encodeDosDateTime(const CivilTime& t);
// Nothing when the packed fields do not form a valid date and time.
std::optional<CivilTime> decodeDosDateTime(std::uint32_t value);

// Local-time conversions of seconds since the Unix epoch.
CivilTime localCivilTime(std::time_t seconds, int millisecond = 0);
std::optional<std::time_t> localUnixTime(const CivilTime& t);

TDateTime nowDateTime();
std::optional<TDateTime> dateTimeFromUnix(std::time_t seconds);
std::optional<std::time_t> unixFromDateTime(TDateTime value);
std::uint32_t dosDateTimeFromUnix(std::time_t seconds);
std::optional<std::time_t> unixFromDosDateTime(std::uint32_t value);

}  // namespace velmar
