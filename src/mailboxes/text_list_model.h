#pragma once
// A list of plain texts held in memory: rows of cells given as they are
// shown. Numbers and dates of its Integer and Date columns are read from the
// texts. For lists filled by hand (demonstrations, printed lists of other
// windows) and for trying the list windows.

#include <string>
#include <vector>

#include "mailboxes/list_model.h"

namespace velmar {

class TextListModel : public ListModel {
 public:
  explicit TextListModel(std::vector<ListColumn> columns) : ListModel(std::move(columns)) {}

  // Each row holds up to columnCount() cells; missing cells read as empty.
  void setRows(std::vector<std::vector<std::string>> rows);
  void appendRow(std::vector<std::string> row);

  std::size_t rowCount() const override { return v_Rows.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 private:
  std::vector<std::vector<std::string>> v_Rows;
};

}  // namespace velmar
