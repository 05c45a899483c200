#include "mailboxes/query_date.h"

#include <cmath>

namespace velmar {

TDateTime f_AjustaData(TDateTime v_Data) {
  if (v_Data == 0) return *encodeDateTime({1980, 1, 1, 0, 0, 0, 0});
  if (!std::isfinite(v_Data)) return nowDateTime();
  // Dates before the year 100 do not decode, so two-digit years arrive
  // here only as impossible dates.
  auto civil = decodeDateTime(v_Data);
  if (!civil) return nowDateTime();
  if (civil->year >= 2050) civil->year -= 2000;
  // 29 February of a year that is no longer a leap year cannot be formed.
  return encodeDateTime(*civil).value_or(nowDateTime());
}

}  // namespace velmar
