/*
 * Holds the purge filter's starting values, its enabling rule keyed by the raw flag and kind
 * numbers, and the conversion of date fields between text and date values. parseShortDate checks
 * only the "d/m/y" shape; encodeDateTime then decides whether the numbers form a real date.
 * purgeDateOnLeave falls back to the current value's text when either step fails.
 */
#include "mailboxes/purge_filter_values.h"

#include <cmath>
#include <cstdio>

namespace velmar {

PurgeFilterValues initialPurgeFilter(TDateTime today) {
  PurgeFilterValues v;
  // floor drops the time of day, so both dates hold whole days.
  v.v_DataExclusao = std::floor(today);
  v.v_DataExclusaoFinal = std::floor(today);
  return v;
}

PurgeFilterEnabling purgeFilterEnabling(std::uint8_t flag, bool useTime, std::uint8_t kind) {
  PurgeFilterEnabling e;
  // Here 6 is "Qualquer" and 7 is "Entre" in the flag numbering.
  e.start = flag != 6;
  e.end = flag == 7;
  e.endTime = flag == 7 && useTime;
  e.origin = kind == 1;
  return e;
}

namespace {

// Day, month and year of "d/m/y" (one or more digits each); none otherwise.
std::optional<CivilTime> parseShortDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  for (char c : text) {
    if (c == '/') {
      if (++part > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      // Each part takes at most four digits, so no part exceeds 9999 and the int cannot overflow.
      if (++digits[part] > 4) return std::nullopt;
      parts[part] = parts[part] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  // The text needs exactly two slashes and at least one digit in each part, so "12//2024" and
  // "1/2" both fail.
  if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return std::nullopt;
  CivilTime t;
  t.day = parts[0];
  t.month = parts[1];
  t.year = parts[2];
  return t;
}

int normalisedYear(int year) {
  // Example: 24 becomes 2024, 75 becomes 1975, 2075 becomes 75 and stays there, and 1999 is
  // unchanged.
  if (year < 50) return year + 2000;
  if (year < 100) return year + 1900;
  if (year >= 2050) return year - 2000;
  return year;
}

}  // namespace

std::string shortDateText(TDateTime date) {
  const std::optional<CivilTime> t = decodeDateTime(date);
  if (!t) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", t->day, t->month, t->year);
  return text;
}

std::optional<TDateTime> shortDateValue(std::string_view text) {
  std::optional<CivilTime> t = parseShortDate(text);
  if (!t) return std::nullopt;
  // No year normalisation happens here, so "1/2/24" yields the year 24.
  return encodeDateTime(*t);
}

std::string purgeDateOnLeave(std::string_view typed, TDateTime current) {
  std::optional<CivilTime> t = parseShortDate(typed);
  if (!t) return shortDateText(current);
  t->year = normalisedYear(t->year);
  const std::optional<TDateTime> date = encodeDateTime(*t);
  // A well-shaped text that is no date, such as "31/02/2024", gives back the current value's text.
  return date ? shortDateText(*date) : shortDateText(current);
}

}  // namespace velmar
