/*
 * Builds the text of an exported list: an optional header line with the identifier and the type
 * names of the first 30 columns, then the model's own CSV of the given rows. The column kinds come
 * from p_TiposColunas and are named by columnKindName; the one separator character is handed to
 * the model's CSV as a one-character view.
 */
#include "mailboxes/list_export.h"

namespace velmar {

std::vector<ColumnKind> p_TiposColunas(const ListModel& model) {
  // Every position starts as Text, so a model with 5 columns yields its 5 kinds followed by 25
  // Text entries.
  std::vector<ColumnKind> kinds(c_QtdTiposColunas, ColumnKind::Text);
  for (std::size_t c = 0; c < c_QtdTiposColunas && c < model.columnCount(); ++c) kinds[c] = model.columns()[c].kind;
  return kinds;
}

const char* columnKindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer: return "Number";
    case ColumnKind::Date: return "Date";
    case ColumnKind::Text: break;
  }
  return "Text";
}

char exportSeparator(std::string_view v_Sepcsv) { return v_Sepcsv.empty() ? ';' : v_Sepcsv.front(); }

std::string listExportText(const ListModel& model, const std::vector<std::size_t>& rows,
                           std::string_view identifier, char separator) {
  // The view points at the parameter `separator`, so it is valid only for this call.
  const std::string_view sep(&separator, 1);
  std::string out;
  if (!identifier.empty()) {
    out.append(identifier);
    out += ':';
    bool first = true;
    for (const ColumnKind kind : p_TiposColunas(model)) {
      if (!first) out += separator;
      first = false;
      out += columnKindName(kind);
    }
    out += "\r\n";
  }
  out += model.csv(sep, rows);
  return out;
}

}  // namespace velmar
