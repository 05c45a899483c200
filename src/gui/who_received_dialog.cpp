/*
 * Builds the modal window that lists who received an inbox item: a one-row copy of the inbox row
 * at the top, a user list that sorts by column below it, and a wait panel with Cancelar over both.
 * While the window is visible it holds a ModalScope. About 100 ms after the first show it calls
 * p_PreencheListaQuemRecebeu, which fills v_Model and is given this window as its host. The host
 * methods below drive the fetching callback, the wait panel and the list's active look. The user
 * view is always rebuilt from v_Model in the order given to showRows.
 */
#include "gui/who_received_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <numeric>

#include "gui/top_window.h"
#include "mailboxes/inbox_model.h"
#include "session/session_controller.h"

namespace velmar {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Shared setup for both lists: flat rows with no expand marks, no editing, and whole-row
// selection.
QTreeView* listView(QWidget* parent) {
  auto* view = new QTreeView(parent);
  view->setRootIsDecorated(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setAutoFillBackground(true);
  return view;
}

}  // namespace

TfrQuemRecebeu::TfrQuemRecebeu(SessionController& controller, const InboxModel& inbox, std::size_t row,
                               std::int32_t isn, std::uint8_t listKind, std::function<void(bool on)> fetching,
                               QWidget* parent)
    : QDialog(parent), v_Controller(controller), v_Isn(isn), v_ListKind(listKind), v_Fetching(std::move(fetching)) {
  setObjectName("TfrQuemRecebeu");
  setModal(true);
  setWindowTitle(qs(c_CaptionQuemRecebeu));
  resize(720, 420);

  auto* menuBar = new QMenuBar(this);
  QMenu* file = menuBar->addMenu(QStringLiteral("&Arquivo"));
  v_Close = file->addAction(QStringLiteral("&Fechar"));
  connect(v_Close, &QAction::triggered, this, &QDialog::reject);

  // The inbox row, as the inbox shows it.
  auto* fileItems = new QStandardItemModel(0, static_cast<int>(inbox.columnCount()), this);
  QStringList titles;
  for (const ListColumn& c : inbox.columns()) titles << qs(c.title);
  fileItems->setHorizontalHeaderLabels(titles);
  QList<QStandardItem*> cells;
  // One cell for each inbox column, taken from the caller's row index; the file icon goes on the
  // first cell.
  for (std::size_t c = 0; c < inbox.columnCount(); ++c) cells << new QStandardItem(qs(inbox.cellText(row, c)));
  cells.front()->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  fileItems->appendRow(cells);
  v_FileList = listView(this);
  v_FileList->setObjectName("lvArquivo");
  v_FileList->setModel(fileItems);
  v_FileList->header()->resizeSections(QHeaderView::ResizeToContents);
  // The header, the row and the scroll bar the many columns need.
  v_FileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  v_FileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The height is set to the sum of one header, one row, the scroll bar and the frame on both
  // sides, so the view does not grow with the window.
  v_FileList->setFixedHeight(v_FileList->header()->sizeHint().height() + v_FileList->sizeHintForRow(0) +
                             v_FileList->horizontalScrollBar()->sizeHint().height() + 2 * v_FileList->frameWidth() + 2);

  // The column titles come from v_Model; rows get into this model only through showRows.
  v_Items = new QStandardItemModel(0, static_cast<int>(v_Model.columnCount()), this);
  titles.clear();
  for (const ListColumn& c : v_Model.columns()) titles << qs(c.title);
  v_Items->setHorizontalHeaderLabels(titles);
  v_Users = listView(this);
  v_Users->setObjectName("lvUsuarios");
  v_Users->setModel(v_Items);
  v_Users->header()->setSectionsClickable(true);
  v_Users->header()->setSortIndicatorShown(true);
  connect(v_Users->header(), &QHeaderView::sectionClicked, this, &TfrQuemRecebeu::sortByHeader);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addWidget(v_FileList);
  layout->addWidget(new QLabel(QStringLiteral("Usu\u00E1rios"), this));
  layout->addWidget(v_Users, 1);

  v_WaitPanel = new QFrame(this);
  v_WaitPanel->setObjectName("pnAguarde");
  v_WaitPanel->setFrameShape(QFrame::Panel);
  v_WaitPanel->setFrameShadow(QFrame::Raised);
  v_WaitPanel->setAutoFillBackground(true);
  auto* wait = new QVBoxLayout(v_WaitPanel);
  auto* text = new QLabel(QStringLiteral("Por favor, aguarde..."));
  text->setAlignment(Qt::AlignCenter);
  v_WaitCancel = new QPushButton(QStringLiteral("Cancelar"));
  v_WaitCancel->setObjectName("btCancelar");
  wait->addWidget(text);
  wait->addWidget(v_WaitCancel, 0, Qt::AlignCenter);
  v_WaitPanel->hide();
  // Cancelar only cancels the controller's running transaction; it does not hide the panel itself.
  connect(v_WaitCancel, &QPushButton::clicked, this, [this] { v_Controller.cancel(); });

  // The window starts with the list greyed out and no sort indicator, before any fetch.
  setListActive(false);
}

TfrQuemRecebeu::~TfrQuemRecebeu() = default;

void TfrQuemRecebeu::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The scope is created on each show that has none and is dropped on hide, so it lasts exactly
  // while the window is visible.
  if (!v_Modal) v_Modal = std::make_unique<ModalScope>(this);
  // Only the first show schedules the fetch, and the timer lets the show finish before the fetch
  // runs.
  if (v_Started) return;
  v_Started = true;
  QTimer::singleShot(100, this, &TfrQuemRecebeu::fetch);
}

void TfrQuemRecebeu::hideEvent(QHideEvent* event) {
  v_Modal.reset();
  QDialog::hideEvent(event);
}

void TfrQuemRecebeu::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  centreWaitPanel();
}

void TfrQuemRecebeu::fetch() {
  p_PreencheListaQuemRecebeu(v_Controller, *this, v_Model, v_Isn, v_ListKind);
  // Set once the fill call returns, whatever it did.
  v_Fetched = true;
}

void TfrQuemRecebeu::showRows(const std::vector<std::size_t>& order) {
  // Rebuilds the view from scratch. `order` lists v_Model row indices in display order, so {2,0,1}
  // shows model row 2 first.
  v_Items->removeRows(0, v_Items->rowCount());
  for (std::size_t row : order) {
    QList<QStandardItem*> cells;
    for (std::size_t c = 0; c < v_Model.columnCount(); ++c) cells << new QStandardItem(qs(v_Model.cellText(row, c)));
    v_Items->appendRow(cells);
  }
  v_Users->header()->resizeSections(QHeaderView::ResizeToContents);
}

void TfrQuemRecebeu::sortByHeader(int column) {
  // Clicks outside the model's columns are ignored.
  if (column < 0 || column >= static_cast<int>(v_Model.columnCount())) return;
  // A repeat click on the same column flips the direction; a click on another column starts
  // ascending. Three clicks on one column give ascending, descending, then ascending again.
  v_Descending = column == v_SortColumn && !v_Descending;
  v_SortColumn = column;
  showRows(v_Model.sortedRows(static_cast<std::size_t>(column), v_Descending));
  v_Users->header()->setSortIndicator(column, v_Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrQuemRecebeu::centreWaitPanel() {
  // Returns early while the panel does not exist yet.
  if (!v_WaitPanel) return;
  v_WaitPanel->adjustSize();
  // Splits the free space evenly, in the dialog's own coordinates, since the panel is its child.
  v_WaitPanel->move((width() - v_WaitPanel->width()) / 2, (height() - v_WaitPanel->height()) / 2);
}

// ---------------------------------------------------------------- WhoReceivedHost

void TfrQuemRecebeu::setFetching(bool on) {
  // Forwards to the caller's callback, if one was given.
  if (v_Fetching) v_Fetching(on);
}

void TfrQuemRecebeu::showWaitPanel(bool on) {
  if (on) {
    centreWaitPanel();
    v_WaitPanel->raise();
    v_WaitPanel->show();
    // Handles pending events other than user input, so the panel is painted before the fetch goes
    // on.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else {
    v_WaitPanel->hide();
  }
}

void TfrQuemRecebeu::setListActive(bool active) {
  v_Active = active;
  std::vector<std::size_t> order(v_Model.rowCount());
  // Shows the rows in model order, 0 to n-1.
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The fetch leaves the rows sorted by "Ocorrido em".
  v_SortColumn = active ? static_cast<int>(WhoReceivedModel::When) : -1;
  v_Descending = false;
  // When the list is inactive the column is -1, so no section shows the indicator.
  v_Users->header()->setSortIndicator(v_SortColumn, Qt::AscendingOrder);
  showRows(order);
  QPalette palette = v_Users->palette();
  // An inactive list gets a grey background and grey text.
  palette.setColor(QPalette::Base, active ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
  palette.setColor(QPalette::Text, active ? QColor(Qt::black) : QColor(Qt::gray));
  v_Users->setPalette(palette);
}

void TfrQuemRecebeu::beep() { QApplication::beep(); }

}  // namespace velmar
