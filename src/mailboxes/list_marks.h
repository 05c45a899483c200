#pragma once
// The check marks of a list window, without the window: one mark per row of
// the model, the count of marked rows always right (v_QtdMarcados), the
// anchor of shift-range marking (v_UltimoChecado), and the selection text of
// the status bar. Ranges run over the rows as the list shows them, so the
// operations that take a range take the shown order too.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmar {

class ListModel;

// The text of a removed file in column 4: such rows are never marked by
// "select all".
inline constexpr const char* c_ArquivoRemovido = "*Arquivo Removido*";

class ListMarks {
 public:
  // `rows` unmarked rows, no anchor.
  void reset(std::size_t rows);
  // Unmarked rows added at the end.
  void appendRows(std::size_t count);
  // Drops the rows `removed` (model rows, any order); the rows after them
  // move up. The anchor is cleared.
  void removeRows(std::vector<std::size_t> removed);

  std::size_t rowCount() const { return v_Marks.size(); }
  bool marked(std::size_t row) const { return v_Marks.at(row) != 0; }
  std::size_t v_QtdMarcados() const { return v_Count; }
  std::optional<std::size_t> v_UltimoChecado() const { return v_Anchor; }
  // The marked rows in the order `order` (model rows as shown).
  std::vector<std::size_t> markedRows(const std::vector<std::size_t>& order) const;

  void setMarked(std::size_t row, bool marked);
  // Flips the mark of `row` (Space on the focused row); the anchor stays.
  void toggle(std::size_t row);

  // A click on the check box of the row shown at `position` of `order`:
  // flips its mark and makes it the anchor. With `shift` and an anchor that
  // is still shown, every row between the anchor and the clicked one takes
  // the clicked row's new state.
  void click(const std::vector<std::size_t>& order, std::size_t position, bool shift);

  // p_SelecionarTodos: with `mark`, marks every row whose column 4 is not
  // "*Arquivo Removido*" and unmarks the rest; without, unmarks all.
  void p_SelecionarTodos(const ListModel& model, bool mark);

  // The status text of panel 3: "" / "1 Arquivo Selecionado" /
  // "<n> Arquivos Selecionados", then " (Total de arquivos: <count>)" when
  // the list has rows.
  std::string statusText() const;

 private:
  std::vector<char> v_Marks;
  std::size_t v_Count = 0;
  std::optional<std::size_t> v_Anchor;
};

// The three-click header cycle: a header clicked once sorts ascending, the
// same header again descending, a third time ascending again. One column is
// remembered (the last sorted ascending, none after a descending sort); the
// windows share one cycle (sharedSortCycle), so the remembered column is
// that of whichever list was sorted last.
class SortCycle {
 public:
  // True when the click on `column` sorts descending.
  bool click(std::size_t column);
  std::optional<std::size_t> lastColumn() const { return v_Last; }

 private:
  std::optional<std::size_t> v_Last;
};

SortCycle& sharedSortCycle();

}  // namespace velmar
