/*
 * Keeps one char per model row as its mark and a count that setMarked keeps in step, since
 * setMarked is the one place a mark changes; removeRows is the only other place that touches the
 * marks, and it recounts. Range marking takes the shown order as a vector of model rows, while the
 * anchor is a model row, cleared on reset and removal. SortCycle is separate state reached through
 * one function-local static.
 */
#include "mailboxes/list_marks.h"

#include <algorithm>

#include "mailboxes/list_model.h"

namespace velmar {

void ListMarks::reset(std::size_t rows) {
  v_Marks.assign(rows, 0);
  v_Count = 0;
  v_Anchor.reset();
}

void ListMarks::appendRows(std::size_t count) { v_Marks.resize(v_Marks.size() + count, 0); }

void ListMarks::removeRows(std::vector<std::size_t> removed) {
  // Sorting and dropping duplicates lets one forward pass skip each removed row once; a repeated
  // entry would leave `next` stuck on it and the later removals unmatched.
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  std::vector<char> kept;
  kept.reserve(v_Marks.size());
  auto next = removed.begin();
  for (std::size_t r = 0; r < v_Marks.size(); ++r) {
    if (next != removed.end() && *next == r) {
      ++next;
      continue;
    }
    kept.push_back(v_Marks[r]);
  }
  v_Marks = std::move(kept);
  // Recounted because some of the dropped rows may have been marked.
  v_Count = static_cast<std::size_t>(std::count(v_Marks.begin(), v_Marks.end(), char{1}));
  v_Anchor.reset();
}

std::vector<std::size_t> ListMarks::markedRows(const std::vector<std::size_t>& order) const {
  std::vector<std::size_t> rows;
  rows.reserve(v_Count);
  for (const std::size_t r : order)
    if (v_Marks.at(r)) rows.push_back(r);
  return rows;
}

void ListMarks::setMarked(std::size_t row, bool marked) {
  char& m = v_Marks.at(row);
  // Returning on no change keeps v_Count from counting a row twice.
  if ((m != 0) == marked) return;
  m = marked ? 1 : 0;
  if (marked) ++v_Count;
  else --v_Count;
}

void ListMarks::toggle(std::size_t row) { setMarked(row, !marked(row)); }

void ListMarks::click(const std::vector<std::size_t>& order, std::size_t position, bool shift) {
  const std::size_t row = order.at(position);
  // The range takes the clicked row's new state. With the anchor at position 2 and an unmarked row
  // clicked at 5, positions 2 to 5 all end marked, the anchor included.
  const bool state = !marked(row);
  setMarked(row, state);
  if (shift && v_Anchor) {
    // The anchor is looked up in the current order; when it is not shown, only the clicked row
    // changes.
    const auto anchor = std::find(order.begin(), order.end(), *v_Anchor);
    if (anchor != order.end()) {
      const auto a = static_cast<std::size_t>(anchor - order.begin());
      for (std::size_t p = std::min(a, position); p <= std::max(a, position); ++p) setMarked(order[p], state);
    }
  }
  v_Anchor = row;
}

void ListMarks::p_SelecionarTodos(const ListModel& model, bool mark) {
  for (std::size_t r = 0; r < v_Marks.size(); ++r)
    setMarked(r, mark && !(model.columnCount() > 4 && model.cellText(r, 4) == c_ArquivoRemovido));
}

std::string ListMarks::statusText() const {
  std::string text;
  if (v_Count == 1) text = "1 Arquivo Selecionado";
  else if (v_Count > 1) text = std::to_string(v_Count) + " Arquivos Selecionados";
  // With no marks the text is only the total part, starting with its space.
  if (!v_Marks.empty()) text += " (Total de arquivos: " + std::to_string(v_Marks.size()) + ")";
  return text;
}

bool SortCycle::click(std::size_t column) {
  // A second click on the same column sorts descending and forgets it, so the third click sorts
  // ascending again.
  if (v_Last == column) {
    v_Last.reset();
    return true;
  }
  v_Last = column;
  return false;
}

SortCycle& sharedSortCycle() {
  static SortCycle cycle;
  return cycle;
}

}  // namespace velmar
