#pragma once
// A list of plain texts held in memory: rows of cells given as they are
// shown. Numbers and dates of its Integer and Date columns are read from the
// texts. For lists filled by hand (demonstrations, printed lists of other
// windows) and for trying the list windows. Each row is kept as one text
// with the ends of its cells, so large lists stay small.

#include <cstdint>
#include <string>
#include <vector>

#include "mailboxes/list_model.h"

namespace velmar {

class TextListModel : public ListModel {
 public:
  explicit TextListModel(std::vector<ListColumn> columns) : ListModel(std::move(columns)) {}

  // Each row holds up to columnCount() cells (more are dropped); missing
  // cells read as empty.
  void setRows(const std::vector<std::vector<std::string>>& rows);
  // Rows added at the end, with one notice.
  void appendRows(const std::vector<std::vector<std::string>>& rows);
  void appendRow(const std::vector<std::string>& row) { appendRows({row}); }
  // Removes `count` rows from `first` (in range); the rows after them move up.
  void removeRows(std::size_t first, std::size_t count);

  std::size_t rowCount() const override { return v_Rows.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 private:
  void add(const std::vector<std::string>& row);

  std::vector<std::string> v_Rows;     // the cells of a row, one after the other
  std::vector<std::uint32_t> v_Ends;   // columnCount() ends per row
};

}  // namespace velmar
