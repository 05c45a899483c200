#pragma once
// The purge filter of an inbox query (the files in purge, by how, when and
// by whom they were removed): its values as the inbox keeps them, the
// enabling rules of the dialog that edits them, and the rewrite of a date
// field when it is left.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace velmar {

struct PurgeFilterValues {
  std::uint8_t v_FlagDataExclusao = 6;        // T_FlagData; 6 "Qualquer", 7 "Entre"
  TDateTime v_DataExclusao = 0;               // whole day
  TDateTime v_HoraExclusao = 0;               // fraction of a day
  bool v_HabConsHorExclusao = false;          // "Filtrar com horário"
  TDateTime v_DataExclusaoFinal = 0;          // whole day
  TDateTime v_HoraExclusaoFinal = 86399.0 / 86400.0;  // "23:59:59"
  std::uint8_t v_TipoExclusao = 0;            // 0 any, 1 by a user, 2 automatic purge
  std::string v_OrigemExclusao = "(QUALQUER)";

  bool operator==(const PurgeFilterValues&) const = default;
};

// The inbox's initial values: start and end date today.
PurgeFilterValues initialPurgeFilter(TDateTime today);

// Which inputs of the dialog are enabled.
struct PurgeFilterEnabling {
  bool start = false;    // start date and start time
  bool end = false;      // end date and "Data final:"
  bool endTime = false;  // end time
  bool origin = false;   // origin field and its picker

  bool operator==(const PurgeFilterEnabling&) const = default;
};
PurgeFilterEnabling purgeFilterEnabling(std::uint8_t flag, bool useTime, std::uint8_t kind);

// The text of a date field on leaving ("dd/mm/yyyy", a year of two digits
// allowed): the normalised date as "dd/mm/yyyy" (a year below 50 gains
// 2000, below 100 gains 1900, 2050 or later loses 2000), none when the text
// holds no date (the field then keeps `current`, which it returns).
std::string purgeDateOnLeave(std::string_view typed, TDateTime current);

// "dd/mm/yyyy" of a date; the whole-day date of such a text (none when
// the text holds no date).
std::string shortDateText(TDateTime date);
std::optional<TDateTime> shortDateValue(std::string_view text);

}  // namespace velmar
