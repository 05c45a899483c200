#pragma once
// The purge filter dialog ("Filtros para arquivos em expurgo") without its
// window: the values it edits (PurgeFilterValues, kept by the inbox),
// copied in when it opens and back only on OK, the enabling of its inputs as
// one function of the values, and the rules of its origin and date fields.
//
// The enabling is applied on every change that can alter it, ticking
// "Filtrar com horário" included (the end time depends on it), so the
// inputs never show a stale state.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "mailboxes/inbox_filters.h"

namespace velmar {

inline constexpr const char* c_TituloFiltrosExpurgo = "Filtros para arquivos em expurgo";
inline constexpr std::array<const char*, 8> c_ItensFlagDataExclusao = {
    "Igual =", "Menor <", "  <= ", "  >=", "Maior >", "Diferente", "Qualquer", "Entre"};
inline constexpr std::array<const char*, 3> c_ItensTipoExclusao = {"Qualquer", "Exclusão por usuário",
                                                                   "Expurgo automático"};

// Which inputs are enabled (an enabled input has the window colour, a
// disabled one silver).
struct PurgeFilterEnabling {
  bool v_DataInicial = false;  // start date and start time
  bool v_DataFinal = false;    // end date and its label "Data final:"
  bool v_HoraFinal = false;    // end time
  bool v_Origem = false;       // origin field and its picker button
  bool operator==(const PurgeFilterEnabling&) const = default;
};
// Start inputs unless the comparison is "Qualquer"; end date only for
// "Entre"; end time for "Entre" with "Filtrar com horário"; origin only for
// "Exclusão por usuário".
PurgeFilterEnabling f_HabilitacaoExpurgo(const PurgeFilterValues& v);

// The dialog's state: the controls' values and their enabling.
class PurgeFilterDialogState {
 public:
  // A fresh dialog (comparison "Qualquer", kind "Qualquer", origin
  // "(QUALQUER)") loaded with the inbox's values.
  explicit PurgeFilterDialogState(const PurgeFilterValues& inbox);

  const PurgeFilterValues& values() const { return v_Valores; }
  const PurgeFilterEnabling& enabling() const { return v_Habilitacao; }

  // Each change applies the enabling rules again.
  void setFlagData(std::uint8_t index);
  void setTipoExclusao(std::uint8_t index);
  void setHabConsHorExclusao(bool on);
  void setDataExclusao(TDateTime date);
  void setHoraExclusao(TDateTime time);
  void setDataExclusaoFinal(TDateTime date);
  void setHoraExclusaoFinal(TDateTime time);
  // The origin text: upper case, at most 25 characters.
  void setOrigemExclusao(std::string_view text);

  // OK: every control back into the inbox's values. Cancel does nothing.
  void copyTo(PurgeFilterValues& inbox) const;

 private:
  PurgeFilterValues v_Valores;
  PurgeFilterEnabling v_Habilitacao;
};

// A key typed in the origin field: a space writes "(QUALQUER)" and is
// swallowed; other keys are left to the field.
std::optional<std::string> f_TeclaOrigemExclusao(char32_t key);

// Leaving a date field that shows `text` and holds `date`: the date
// normalised by f_AjustaData, when the field must be rewritten with it (the
// normalised value differs, the trimmed text is shorter than 10 characters,
// or the text is not the date as "dd/mm/yyyy"); nothing otherwise.
std::optional<TDateTime> f_DataAoSair(TDateTime date, std::string_view text);

// The short date text "dd/mm/yyyy" of a date ("" when it is none).
std::string shortDateText(TDateTime date);

}  // namespace velmar
