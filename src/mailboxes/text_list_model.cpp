#include "mailboxes/text_list_model.h"

namespace velmar {

void TextListModel::setRows(std::vector<std::vector<std::string>> rows) {
  v_Rows = std::move(rows);
  notify({ModelChange::Kind::Reset, 0, v_Rows.size()});
}

void TextListModel::appendRow(std::vector<std::string> row) {
  v_Rows.push_back(std::move(row));
  notify({ModelChange::Kind::RowsAppended, v_Rows.size() - 1, 1});
}

std::string TextListModel::cellText(std::size_t row, std::size_t column) const {
  const std::vector<std::string>& cells = v_Rows.at(row);
  return column < cells.size() ? cells[column] : std::string();
}

}  // namespace velmar
