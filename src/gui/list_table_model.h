#pragma once
// A list model as Qt sees it: the rows of a ListModel in the order shown
// (a vector of model rows, sorted in place, so large lists stay fast), with
// the check marks of ListMarks as the check box of column 0.

#include <QAbstractTableModel>
#include <QIcon>

#include <memory>
#include <vector>

#include "mailboxes/list_marks.h"
#include "mailboxes/list_model.h"

namespace velmar {

class ListTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ListTableModel(std::shared_ptr<ListModel> list, QObject* parent = nullptr);
  ~ListTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  ListModel& list() const { return *v_List; }
  const ListMarks& marks() const { return *v_Marks; }
  // The model rows in the order shown.
  const std::vector<std::size_t>& order() const { return v_Order; }
  std::size_t listRow(int shownRow) const { return v_Order.at(static_cast<std::size_t>(shownRow)); }

  // The marking operations, on shown rows.
  void clickCheck(int shownRow, bool shift);
  void toggle(int shownRow);
  void p_SelecionarTodos(bool mark);
  // Sorts the shown rows by `column`.
  void sortBy(int column, bool descending);

 signals:
  void marksChanged();

 private:
  void onChange(const ModelChange& change);
  void marksTouched();

  std::shared_ptr<ListModel> v_List;
  int v_Subscription = 0;
  // The list's own marks when it keeps them (ListModel::ownedMarks), else
  // v_OwnMarks, which follows the list's changes.
  ListMarks v_OwnMarks;
  ListMarks* v_Marks = nullptr;
  std::vector<std::size_t> v_Order;
  QIcon v_Icon;
};

}  // namespace velmar
