#pragma once
// Dates and times as the short texts used in names, logs and forms.

#include <string_view>
#include <string>

#include "common/date_time.h"

namespace velmar {

// A date-time from digits: day (2), month (2), year (4), hour (2), minute (2)
// and second (2); missing trailing positions count as zeros. 0 when the text
// holds anything but digits, is longer than 14, or is no valid date.
TDateTime f_DataHoraDeTexto(std::string_view digits);

// Today: form 1 "dd/mm/yy", 2 "ddmmyy", 3 "yymmdd", 4 "ddmmyyyy", any other "dd/mm/yyyy".
std::string f_DataHoje(int form);
// Now: form 1 "hh:mm:ss", 2 "hhmmss", any other "hh:mm".
std::string f_HoraAgora(int form);

// The same forms for a given moment.
std::string dataTexto(const CivilTime& when, int form);
std::string horaTexto(const CivilTime& when, int form);

}  // namespace velmar
