#pragma once
// The date normalisation applied to the dates of inbox queries and to the
// file dates of their entries before they are shown.

#include "common/date_time.h"

namespace velmar {

// A zero date becomes 01/01/1980 00:00:00; a year of 2050 or later loses
// 2000; then a year below 100 (a date typed with two digits) gains 2000
// when below 50, else 1900 (so 2050 becomes 1950); the time of day is
// kept; a date that cannot be formed (before the year 1, past 9999, not a
// number) becomes now.
TDateTime f_AjustaData(TDateTime v_Data);

}  // namespace velmar
