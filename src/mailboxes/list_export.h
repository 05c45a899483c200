#pragma once
// The text of a list as exported to a file or copied to the clipboard: the
// marked rows with every column, separated by the configured separator.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mailboxes/list_model.h"

namespace velmar {

// The 30 column types of a list (p_TiposColunas): the kinds of the model's
// first columns, Text for the positions past its last column.
inline constexpr std::size_t c_QtdTiposColunas = 30;
std::vector<ColumnKind> p_TiposColunas(const ListModel& model);

// "Text", "Number" or "Date".
const char* columnKindName(ColumnKind kind);

// The separator of exported lists: the first character of the configured
// v_Sepcsv, ";" when it is empty.
char exportSeparator(std::string_view v_Sepcsv);

// The exported text, lines ended by CR LF: when `identifier` is not empty,
// first the identifier, ":" and the 30 column type names joined by the
// separator; then the column captions; then one line per row of `rows` (the
// marked rows, in the order shown) with all columns. A value holding the
// separator, a double quote, CR or LF is put in double quotes, its double
// quotes doubled.
std::string listExportText(const ListModel& model, const std::vector<std::size_t>& rows,
                           std::string_view identifier, char separator);

}  // namespace velmar
