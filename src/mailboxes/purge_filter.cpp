/*
 * Keeps a working copy of the inbox's purge filter values while the dialog is open, and recomputes
 * the enabling of the inputs from that copy. The constructor copies the inbox's values in, and
 * each setter changes one value. copyTo writes the whole copy back, so the inbox stays untouched
 * unless the caller calls it. The file also holds the origin field's key rule and the rewrite test
 * for a date field.
 */
#include "mailboxes/purge_filter.h"

#include <cstdio>

#include "common/text_routines.h"
#include "common/utf8_text.h"
#include "mailboxes/query_date.h"

namespace velmar {

PurgeFilterEnabling f_HabilitacaoExpurgo(const PurgeFilterValues& v) {
  PurgeFilterEnabling e;
  // Example: comparison "Entre" enables both start and end dates, and the end time further needs
  // v_HabConsHorExclusao.
  e.v_DataInicial = v.v_FlagDataExclusao != fdAsterisco;
  e.v_DataFinal = v.v_FlagDataExclusao == fdEntre;
  e.v_HoraFinal = e.v_DataFinal && v.v_HabConsHorExclusao;
  e.v_Origem = v.v_TipoExclusao == 1;
  return e;
}

PurgeFilterDialogState::PurgeFilterDialogState(const PurgeFilterValues& inbox) : v_Valores(inbox) {
  v_Habilitacao = f_HabilitacaoExpurgo(v_Valores);
}

void PurgeFilterDialogState::setFlagData(std::uint8_t index) {
  v_Valores.v_FlagDataExclusao = index;
  v_Habilitacao = f_HabilitacaoExpurgo(v_Valores);
}

void PurgeFilterDialogState::setTipoExclusao(std::uint8_t index) {
  v_Valores.v_TipoExclusao = index;
  v_Habilitacao = f_HabilitacaoExpurgo(v_Valores);
}

void PurgeFilterDialogState::setHabConsHorExclusao(bool on) {
  v_Valores.v_HabConsHorExclusao = on;
  v_Habilitacao = f_HabilitacaoExpurgo(v_Valores);
}

// The enabling never reads a date value, so this setter does not recompute it.
void PurgeFilterDialogState::setDataExclusao(TDateTime date) { v_Valores.v_DataExclusao = date; }

void PurgeFilterDialogState::setHoraExclusao(TDateTime time) {
  v_Valores.v_HoraExclusao = time;
  v_Habilitacao = f_HabilitacaoExpurgo(v_Valores);
}

void PurgeFilterDialogState::setDataExclusaoFinal(TDateTime date) { v_Valores.v_DataExclusaoFinal = date; }

void PurgeFilterDialogState::setHoraExclusaoFinal(TDateTime time) { v_Valores.v_HoraExclusaoFinal = time; }

void PurgeFilterDialogState::setOrigemExclusao(std::string_view text) {
  // The text is upper-cased first, then cut by f_Esquerda to c_MaxCodigoUsuario characters.
  v_Valores.v_OrigemExclusao = f_Esquerda(upperText(text), static_cast<int>(c_MaxCodigoUsuario));
}

void PurgeFilterDialogState::copyTo(PurgeFilterValues& inbox) const { inbox = v_Valores; }

std::optional<std::string> f_TeclaOrigemExclusao(char32_t key) {
  // Only a space is taken over; returning nothing leaves every other key to the field.
  if (key == U' ') return std::string(c_Qualquer);
  return std::nullopt;
}

std::string shortDateText(TDateTime date) {
  const auto c = decodeDateTime(date);
  if (!c) return {};
  char text[16];
  // Day and month take two digits and the year four, so a decodable date in years 1..9999 fills
  // exactly 10 characters.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", c->day, c->month, c->year);
  return text;
}

std::optional<TDateTime> f_DataAoSair(TDateTime date, std::string_view text) {
  const TDateTime normalised = f_AjustaData(date);
  // Example: a date of 5 March 2024 shown as "5/3/24" is shorter than 10 characters when trimmed.
  // The field is rewritten even though f_AjustaData leaves the value unchanged.
  if (normalised != date || f_Texto(text).size() < 10 || std::string(text) != shortDateText(date))
    return normalised;
  return std::nullopt;
}

}  // namespace velmar
