/*
 * Shows the rows of a PackageContentsModel in a modal tree view. Each fill hands the rows to the
 * model, resets sorting and rebuilds the view's item model in file order, with the file count in
 * the status line. Header clicks do not sort through Qt: sortByHeader asks the model for a sorted
 * order of row indexes and rebuilds the items in that order, so the model's own rows stay in file
 * order. A ModalScope lives from each showing to the next hiding.
 */
#include "gui/package_contents_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <numeric>

#include "gui/top_window.h"

namespace velmar {
namespace {

constexpr const char* kCaption = "Arquivos contidos no pacote";

}  // namespace

TfrConteudoPacote::TfrConteudoPacote(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);
  auto* frame = new QGroupBox(QStringLiteral("Conteúdo"), this);
  auto* frameLayout = new QVBoxLayout(frame);
  // One item column per model column, titled from the model's column list, so showRows can index
  // cells by the same column number.
  v_Items = new QStandardItemModel(0, static_cast<int>(v_Model.columnCount()), this);
  QStringList titles;
  for (const ListColumn& c : v_Model.columns()) titles << QString::fromStdString(c.title);
  v_Items->setHorizontalHeaderLabels(titles);
  v_List = new QTreeView(frame);
  v_List->setModel(v_Items);
  v_List->setRootIsDecorated(false);
  v_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  v_List->header()->setSectionsClickable(true);
  v_List->header()->setSortIndicatorShown(true);
  // Sorting is not enabled on the view, so a click only reaches sortByHeader, which sets the
  // indicator itself.
  connect(v_List->header(), &QHeaderView::sectionClicked, this, &TfrConteudoPacote::sortByHeader);
  frameLayout->addWidget(v_List);
  layout->addWidget(frame, 1);
  auto* bottom = new QHBoxLayout;
  v_Status = new QLabel(this);
  bottom->addWidget(v_Status, 1);
  auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  // Starts with no rows, giving an empty list and the status text for zero files.
  fill({});
}

TfrConteudoPacote::~TfrConteudoPacote() = default;

void TfrConteudoPacote::setPackageName(const QString& name) {
  setWindowTitle(name.isEmpty() ? QString::fromUtf8(kCaption) : QString::fromUtf8(kCaption) + QStringLiteral(" - ") + name);
}

void TfrConteudoPacote::p_PreencheListView(const std::string& v_NomeArqConteudoPacote) {
  fill(f_LeConteudoPacote(v_NomeArqConteudoPacote));
}

void TfrConteudoPacote::p_PreencheListView(const std::vector<std::string>& v_Lista) {
  fill(f_LinhasConteudoPacote(v_Lista));
}

bool TfrConteudoPacote::p_PreencheDoPacote(const std::string& packageFile, const std::string& key, std::string& error) {
  std::vector<PackageContentsRow> rows;
  const bool ok = f_ListaPacote(packageFile, key, rows, error);
  fill(std::move(rows));
  return ok;
}

void TfrConteudoPacote::fill(std::vector<PackageContentsRow> rows) {
  v_Model.setRows(std::move(rows));
  // A new fill forgets the previous sort: the rows appear in the order read, with no header
  // indicator.
  v_SortColumn = -1;
  v_Descending = false;
  v_List->header()->setSortIndicator(-1, Qt::AscendingOrder);
  // The identity order, e.g. 0, 1, 2 for three rows.
  std::vector<std::size_t> order(v_Model.rowCount());
  std::iota(order.begin(), order.end(), std::size_t{0});
  showRows(order);
  v_Status->setText(QString::fromStdString(f_StatusConteudoPacote(v_Model.rowCount())));
  v_List->header()->resizeSections(QHeaderView::ResizeToContents);
}

void TfrConteudoPacote::showRows(const std::vector<std::size_t>& order) {
  // The item model is rebuilt from scratch on each fill or sort.
  v_Items->removeRows(0, v_Items->rowCount());
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  for (std::size_t row : order) {
    QList<QStandardItem*> cells;
    for (std::size_t c = 0; c < v_Model.columnCount(); ++c) {
      auto* cell = new QStandardItem(QString::fromStdString(v_Model.cellText(row, c)));
      // Numbers align right: integer columns and ComprPara.
      if (v_Model.columns()[c].kind == ColumnKind::Integer || c == PackageContentsModel::ComprPara)
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      cells << cell;
    }
    cells.front()->setIcon(icon);
    v_Items->appendRow(cells);
  }
}

void TfrConteudoPacote::sortByHeader(int column) {
  if (column < 0 || column >= static_cast<int>(v_Model.columnCount())) return;
  // Descending only on a repeat click after an ascending sort: column 2 gives ascending, again
  // descending, a third time ascending; another column starts ascending.
  v_Descending = column == v_SortColumn && !v_Descending;
  v_SortColumn = column;
  showRows(v_Model.sortedRows(static_cast<std::size_t>(column), v_Descending));
  v_List->header()->setSortIndicator(column, v_Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrConteudoPacote::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Created once per showing and released in hideEvent.
  if (!v_Modal) v_Modal = std::make_unique<ModalScope>(this);
}

void TfrConteudoPacote::hideEvent(QHideEvent* event) {
  v_Modal.reset();
  QDialog::hideEvent(event);
}

}  // namespace velmar
