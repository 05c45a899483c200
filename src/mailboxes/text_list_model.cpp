/*
 * Keeps each row as one string with its cells joined, and keeps columnCount() end offsets per row
 * in v_Ends. add packs one row. setRows, appendRows and removeRows keep both vectors in step and
 * send one change notice each. cellText cuts a cell back out using the row's offsets.
 */
#include "mailboxes/text_list_model.h"

namespace velmar {

void TextListModel::add(const std::vector<std::string>& row) {
  std::string text;
  std::size_t size = 0;
  for (std::size_t c = 0; c < row.size() && c < columnCount(); ++c) size += row[c].size();
  text.reserve(size);
  for (std::size_t c = 0; c < columnCount(); ++c) {
    if (c < row.size()) text += row[c];
    // An end is pushed for every column, even a missing cell, so each row owns exactly
    // columnCount() ends; cells "ab", "", "cde" give ends 2, 2, 5.
    v_Ends.push_back(static_cast<std::uint32_t>(text.size()));
  }
  v_Rows.push_back(std::move(text));
}

void TextListModel::setRows(const std::vector<std::vector<std::string>>& rows) {
  v_Rows.clear();
  v_Ends.clear();
  v_Rows.reserve(rows.size());
  v_Ends.reserve(rows.size() * columnCount());
  for (const auto& row : rows) add(row);
  notify({ModelChange::Kind::Reset, 0, v_Rows.size()});
}

void TextListModel::appendRows(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return;
  const std::size_t first = v_Rows.size();
  for (const auto& row : rows) add(row);
  notify({ModelChange::Kind::RowsAppended, first, rows.size()});
}

void TextListModel::removeRows(std::size_t first, std::size_t count) {
  // An empty or out-of-range removal does nothing and sends no notice.
  if (count == 0 || first + count > v_Rows.size()) return;
  const auto at = [](auto& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
  v_Rows.erase(at(v_Rows, first), at(v_Rows, first + count));
  // Row i's ends start at i * columnCount(), so this erases the same rows' block of ends.
  v_Ends.erase(at(v_Ends, first * columnCount()), at(v_Ends, (first + count) * columnCount()));
  notify({ModelChange::Kind::RowsRemoved, first, count});
}

std::string TextListModel::cellText(std::size_t row, std::size_t column) const {
  const std::string& text = v_Rows.at(row);
  const std::size_t at = row * columnCount();
  // A cell starts where the previous cell ends, or at 0; with ends 2, 2, 5, column 2 is substr(2,
  // 3), which is "cde".
  const std::uint32_t begin = column == 0 ? 0 : v_Ends.at(at + column - 1);
  return text.substr(begin, v_Ends.at(at + column) - begin);
}

}  // namespace velmar
