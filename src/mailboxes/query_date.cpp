#include "mailboxes/query_date.h"

#include <cmath>

namespace velmar {

TDateTime f_AjustaData(TDateTime v_Data) {
  if (v_Data == 0) return *encodeDateTime({1980, 1, 1, 0, 0, 0, 0});
  auto civil = decodeDateTime(v_Data);
  if (!civil) return nowDateTime();
  if (civil->year >= 2050) civil->year -= 2000;
  if (civil->year < 100) civil->year += civil->year < 50 ? 2000 : 1900;
  // 29 February of a year that is no leap year in its new century cannot
  // be formed.
  return encodeDateTime(*civil).value_or(nowDateTime());
}

}  // namespace velmar
