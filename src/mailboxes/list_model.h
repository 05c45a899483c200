#pragma once
// What the lists of the mailboxes (inbox, outbox, histories) share, without
// any window: column titles, cell texts, a sort key per cell, the CSV text of
// rows, and notices of changes for whoever shows them.
//
// A column's kind says how it sorts: numbers as 64-bit integers and dates by
// their TDateTime value, both taken from the rows' own values when the model
// keeps them (a model of plain texts reads them from its cells); texts
// without regard to case. In a date column, empty cells come first, then
// cells that hold no date (among themselves as texts), then the dates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date_time.h"

namespace velmar {

class ListMarks;

enum class ColumnKind { Text, Integer, Date };

struct ListColumn {
  std::string title;
  ColumnKind kind = ColumnKind::Text;
};

// What a cell sorts by. Keys of one column are of one kind; texts are kept
// case-folded. Date keys fall in three groups, in this order: empty cells
// (by their value, a value that is not a number first), cells whose value is
// no date (by their text), dates (by value).
class SortKey {
 public:
  static SortKey integer(std::int64_t value);
  static SortKey date(TDateTime value);
  static SortKey emptyDate(TDateTime value);
  static SortKey badDate(std::string_view text);
  static SortKey text(std::string_view value);
  friend bool operator<(const SortKey& a, const SortKey& b) {
    return a.v_Group != b.v_Group ? a.v_Group < b.v_Group : a.v_Value < b.v_Value;
  }
  friend bool operator==(const SortKey& a, const SortKey& b) = default;

 private:
  int v_Group = 0;
  std::variant<std::int64_t, double, std::string> v_Value;
};

// A change of a model's rows, for the views that show them.
struct ModelChange {
  enum class Kind { Reset, RowsAppended, RowChanged, RowsRemoved };
  Kind kind = Kind::Reset;
  // RowsAppended, RowChanged, RowsRemoved: the first row concerned (for
  // RowsRemoved, the rows after them have moved up by `count`)
  std::size_t first = 0;
  std::size_t count = 0;  // how many
};

class ListModel {
 public:
  virtual ~ListModel() = default;
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;

  const std::vector<ListColumn>& columns() const { return v_Columns; }
  std::size_t columnCount() const { return v_Columns.size(); }
  virtual std::size_t rowCount() const = 0;
  // What the cell shows; `row` and `column` must be in range.
  virtual std::string cellText(std::size_t row, std::size_t column) const = 0;

  // The check marks, when the model keeps them itself (rules of the core
  // mark and unmark its rows, and a view shows those marks); none by
  // default, and a view keeps its own.
  virtual ListMarks* ownedMarks() { return nullptr; }

  // By the column's kind: integerValue, dateValue, or the cell text.
  SortKey sortKey(std::size_t row, std::size_t column) const;
  // The rows in the order of `column` (equal keys keep their order).
  std::vector<std::size_t> sortedRows(std::size_t column, bool descending = false) const;
  // Puts `rows` in the order of `column`, rows of equal keys keeping their
  // order in `rows` (each row's key is built once, as sortKey builds it).
  void sortRows(std::vector<std::size_t>& rows, std::size_t column, bool descending = false) const;

  // The column titles, then one line per row (all rows, or `rows` in that
  // order), cells joined by `separator` (a comma when empty), lines ended by
  // CR LF. A value holding the separator, a double quote, CR or LF is put in
  // double quotes, its double quotes doubled.
  std::string csv(std::string_view separator) const;
  std::string csv(std::string_view separator, const std::vector<std::size_t>& rows) const;

  using Observer = std::function<void(const ModelChange&)>;
  // Calls `observer` after every change until unsubscribed; returns its id.
  int subscribe(Observer observer);
  void unsubscribe(int id);

 protected:
  explicit ListModel(std::vector<ListColumn> columns) : v_Columns(std::move(columns)) {}
  // The values of Integer and Date columns. By default read from the cell
  // text: integerValueOfText and dateValueOfText.
  virtual std::int64_t integerValue(std::size_t row, std::size_t column) const;
  virtual TDateTime dateValue(std::size_t row, std::size_t column) const;
  // Whether the cell shows no text. By default its text is built and looked
  // at; a model whose texts cost formatting (dates) answers from its values.
  virtual bool cellEmpty(std::size_t row, std::size_t column) const;
  void notify(const ModelChange& change) const;

 private:
  std::vector<ListColumn> v_Columns;
  std::map<int, Observer> v_Observers;
  int v_NextObserver = 1;
};

// A CSV field: quoted when it holds the separator, a double quote, CR or LF.
std::string csvField(std::string_view value, std::string_view separator);

// "dd/mm/yyyy hh:mm:ss"; empty for a value that is no date.
std::string dateTimeText(TDateTime value);

// The 64-bit integer a text holds (blanks around it allowed); 0 for a text
// that is no integer or does not fit.
std::int64_t integerValueOfText(std::string_view text);
// The moment of "dd/mm/yyyy", "dd/mm/yyyy hh:mm" or "dd/mm/yyyy hh:mm:ss";
// NaN for any other text or an impossible date.
TDateTime dateValueOfText(std::string_view text);

}  // namespace velmar
