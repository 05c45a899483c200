/*
 * Presents a ListModel to Qt views through v_Order, which maps each shown row to a list row, so
 * sorting reorders only indices. Check marks come from the list's own ListMarks when it has them.
 * Otherwise they come from a private set that the model resizes as the list changes. The
 * constructor subscribes to the list's changes and the destructor unsubscribes. onChange turns
 * each change into Qt's begin/end notifications and keeps v_Order and the private marks aligned.
 * Each marking operation ends in marksTouched, which refreshes the check column and emits
 * marksChanged.
 */
#include "gui/list_table_model.h"

#include <QApplication>
#include <QStyle>

#include <numeric>

namespace velmar {

ListTableModel::ListTableModel(std::shared_ptr<ListModel> list, QObject* parent)
    : QAbstractTableModel(parent), v_List(std::move(list)) {
  v_Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  // When ownedMarks returns null, the model uses its own marks, sized to the current row count.
  v_Marks = v_List->ownedMarks();
  if (!v_Marks) {
    v_Marks = &v_OwnMarks;
    v_OwnMarks.reset(v_List->rowCount());
  }
  v_Order.resize(v_List->rowCount());
  std::iota(v_Order.begin(), v_Order.end(), std::size_t{0});
  // The callback captures this, which is why the destructor must unsubscribe.
  v_Subscription = v_List->subscribe([this](const ModelChange& change) { onChange(change); });
}

ListTableModel::~ListTableModel() { v_List->unsubscribe(v_Subscription); }

void ListTableModel::onChange(const ModelChange& change) {
  // A list that keeps its marks has updated them already.
  const bool ownMarks = v_Marks == &v_OwnMarks;
  switch (change.kind) {
    case ModelChange::Kind::Reset:
      beginResetModel();
      // A reset restores the identity order, so any sort is dropped.
      if (ownMarks) v_OwnMarks.reset(v_List->rowCount());
      v_Order.resize(v_List->rowCount());
      std::iota(v_Order.begin(), v_Order.end(), std::size_t{0});
      endResetModel();
      break;
    case ModelChange::Kind::RowsAppended: {
      // A zero count would give an inverted insertion range, so nothing is signalled.
      if (change.count == 0) break;
      // Appended rows go at the end of the shown order even when the view is sorted. For example,
      // with 5 rows shown and 3 appended, shown rows 5 to 7 are inserted.
      const int first = static_cast<int>(v_Order.size());
      beginInsertRows({}, first, first + static_cast<int>(change.count) - 1);
      if (ownMarks) v_OwnMarks.appendRows(change.count);
      for (std::size_t r = change.first; r < change.first + change.count; ++r) v_Order.push_back(r);
      endInsertRows();
      break;
    }
    case ModelChange::Kind::RowsRemoved: {
      // The removed rows may be anywhere in the order shown.
      beginResetModel();
      std::vector<std::size_t> removed(change.count);
      std::iota(removed.begin(), removed.end(), change.first);
      if (ownMarks) v_OwnMarks.removeRows(removed);
      std::erase_if(v_Order, [&](std::size_t r) { return r >= change.first && r < change.first + change.count; });
      for (std::size_t& r : v_Order)
        if (r >= change.first + change.count) r -= change.count;
      endResetModel();
      break;
    }
    case ModelChange::Kind::RowChanged:
      // The whole order is scanned because, after sorting, the shown positions of the changed rows
      // can be scattered. Each match is refreshed across all columns.
      for (std::size_t p = 0; p < v_Order.size(); ++p)
        if (v_Order[p] >= change.first && v_Order[p] < change.first + change.count)
          emit dataChanged(index(static_cast<int>(p), 0), index(static_cast<int>(p), columnCount() - 1));
      break;
  }
  // Emitted after every kind of change, since the marks may move with the rows.
  emit marksChanged();
}

int ListTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(v_Order.size());
}

int ListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(v_List->columnCount());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // listRow uses at(), so a shown row outside the order throws instead of reading past the end.
  const std::size_t row = listRow(index.row());
  const auto column = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(v_List->cellText(row, column));
    case Qt::CheckStateRole:
      if (column == 0) return v_Marks->marked(row) ? Qt::Checked : Qt::Unchecked;
      break;
    case Qt::DecorationRole:
      if (column == 0) return v_Icon;
      break;
    case Qt::TextAlignmentRole:
      // Integer columns are right-aligned; other kinds keep the view's default alignment.
      if (v_List->columns()[column].kind == ColumnKind::Integer)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      break;
    default:
      break;
  }
  return {};
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      static_cast<std::size_t>(section) < v_List->columnCount())
    return QString::fromStdString(v_List->columns()[static_cast<std::size_t>(section)].title);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ListTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // Any value other than Qt::Checked, including partially checked, unmarks the row.
  v_Marks->setMarked(listRow(index.row()), value.toInt() == Qt::Checked);
  marksTouched();
  return true;
}

void ListTableModel::marksTouched() {
  // The check boxes of all shown rows may have changed (ranges, select all).
  if (!v_Order.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
  emit marksChanged();
}

void ListTableModel::clickCheck(int shownRow, bool shift) {
  // The whole shown order is passed so that a shift-click range is taken in shown positions, not
  // list positions.
  v_Marks->click(v_Order, static_cast<std::size_t>(shownRow), shift);
  marksTouched();
}

void ListTableModel::toggle(int shownRow) {
  v_Marks->toggle(listRow(shownRow));
  marksTouched();
}

void ListTableModel::p_SelecionarTodos(bool mark) {
  v_Marks->p_SelecionarTodos(*v_List, mark);
  marksTouched();
}

void ListTableModel::sortBy(int column, bool descending) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes (selection, current item) are saved as list rows before the order changes,
  // then moved to those rows' new shown positions.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::size_t> rows;
  rows.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& i : before) rows.push_back(listRow(i.row()));
  v_Order = v_List->sortedRows(static_cast<std::size_t>(column), descending);
  if (!before.isEmpty()) {
    std::vector<int> position(v_Order.size());
    // position inverts the order, so position[list row] gives the shown row. For example, order
    // {2,0,1} gives position {1,2,0}.
    for (std::size_t p = 0; p < v_Order.size(); ++p) position[v_Order[p]] = static_cast<int>(p);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
      after.push_back(index(position[rows[static_cast<std::size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace velmar
