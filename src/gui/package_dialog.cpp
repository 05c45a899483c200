/*
 * Lets the user choose files and folders for a package and pack them through v_Preparation. A
 * folder tree with branches read on demand drives the contents pane, whose type column is filled
 * in timed slices after each folder change. Add takes the tree node or the contents selection,
 * depending on which pane last had focus. The selection list is rebuilt from
 * v_Preparation.selection() after each change, and its on-screen order is written back before
 * remove and pack so row numbers match. In script mode a timer packs without interaction, and
 * messages may close the dialog.
 */
#include "gui/package_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/message_box.h"
#include "common/path_names.h"
#include "config/script_state.h"
#include "gui/top_window.h"

namespace velmar {
namespace {

// Roles on items: kPathRole holds the full path, kSortRole the value the views sort by (both
// models use it as their sort role), kFolderRole whether the row is a folder.
constexpr int kPathRole = Qt::UserRole + 1;  // the full path of a row or node
constexpr int kSortRole = Qt::UserRole + 2;  // what a cell sorts by
constexpr int kFolderRole = Qt::UserRole + 3;
// Text of the dummy child that gives an unread folder its expand arrow; it carries no path role,
// which is how loadChildren recognizes it.
constexpr const char* kPlaceholder = "...";
// Files typed per completeTypes call before yielding to the event loop.
constexpr int kSliceRows = 20;

QString q(const std::string& text) { return QString::fromStdString(text); }

// One row of the contents or the selection: name or path, size, type, date.
QList<QStandardItem*> itemRow(const PackageItem& item, const QString& firstText, const QString& sizeText) {
  auto* first = new QStandardItem(firstText);
  first->setData(q(item.path), kPathRole);
  first->setData(item.folder, kFolderRole);
  // Sort values are kept apart from texts: names and types sort case-folded, size and date by
  // their numbers, so 9 bytes comes before 10 bytes and dates sort chronologically.
  first->setData(firstText.toCaseFolded(), kSortRole);
  first->setIcon(QApplication::style()->standardIcon(item.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
  auto* size = new QStandardItem(sizeText);
  size->setData(static_cast<qlonglong>(item.size), kSortRole);
  size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* type = new QStandardItem(q(item.typeText));
  type->setData(q(item.typeText).toCaseFolded(), kSortRole);
  auto* date = new QStandardItem(q(item.dateText()));
  date->setData(static_cast<qlonglong>(item.modified), kSortRole);
  QList<QStandardItem*> row{first, size, type, date};
  for (QStandardItem* cell : row) cell->setEditable(false);
  return row;
}

QTreeWidgetItem* folderNode(const QString& text, const std::string& path) {
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setData(0, kPathRole, q(path));
  node->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  // Only whether subfolders exist is checked here; they are read when the node is expanded.
  if (f_TemSubPastas(path)) node->addChild(new QTreeWidgetItem(QStringList{QString::fromLatin1(kPlaceholder)}));
  return node;
}

}  // namespace

TfrPreparaPacote::TfrPreparaPacote(PackagePreparationSetup setup, T_Script& script, QWidget* parent)
    : QDialog(parent), v_Preparation(std::move(setup)), v_Script(script) {
  setModal(true);
  resize(820, 600);
  auto* layout = new QVBoxLayout(this);

  // Menus and tool bar.
  auto* menus = new QMenuBar(this);
  QMenu* pacote = menus->addMenu(QStringLiteral("&Pacote"));
  // The same actions go on the tool bar below; updateCommands enables Adicionar, Remover and
  // Empacotar in both places.
  v_AcNovo = pacote->addAction(QStringLiteral("Novo"), this, &TfrPreparaPacote::p_Novo);
  v_AcAdicionar = pacote->addAction(QStringLiteral("Adicionar"), this, &TfrPreparaPacote::p_Adicionar);
  v_AcRemover = pacote->addAction(QStringLiteral("Remover"), this, &TfrPreparaPacote::p_Remover);
  v_AcEmpacotar = pacote->addAction(QStringLiteral("Empacotar"), this, &TfrPreparaPacote::p_Empacotar);
  QMenu* exibir = menus->addMenu(QStringLiteral("E&xibir"));
  const char* styles[] = {"Ícones &grandes", "Ícones &pequenos", "&Lista", "&Detalhes"};
  for (int mode = 0; mode < 4; ++mode)
    exibir->addAction(QString::fromUtf8(styles[mode]), this, [this, mode] { p_ModoExibir(mode); });
  layout->setMenuBar(menus);
  auto* tools = new QToolBar(this);
  for (QAction* a : {v_AcNovo, v_AcAdicionar, v_AcRemover, v_AcEmpacotar}) tools->addAction(a);
  layout->addWidget(tools);

  // The root field.
  auto* rootRow = new QHBoxLayout;
  rootRow->addWidget(new QLabel(QStringLiteral("Exibir de:"), this));
  // Starts at the home folder; the tree is built from this text on first showing, not here.
  v_Root = new QLineEdit(QDir::homePath(), this);
  // The filter navigates when focus leaves the field with changed text.
  v_Root->installEventFilter(this);
  rootRow->addWidget(v_Root, 1);
  auto* browse = new QToolButton(this);
  browse->setText(QStringLiteral("..."));
  rootRow->addWidget(browse);
  layout->addLayout(rootRow);
  connect(v_Root, &QLineEdit::returnPressed, this, [this] { navigate(v_Root->text()); });
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Diretório Inicial"), v_Root->text());
    if (folder.isEmpty()) return;
    v_Root->setText(folder);
    navigate(folder);
  });

  // Tree and contents.
  auto* split = new QSplitter(Qt::Horizontal, this);
  v_Tree = new QTreeWidget(split);
  v_Tree->setHeaderHidden(true);
  v_Tree->installEventFilter(this);
  // Subfolders are read on first expansion; loadChildren ignores nodes already read.
  connect(v_Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { loadChildren(item); });
  // Changing the current node refills the contents pane, which also happens when buildTree or
  // navigate set the current item.
  connect(v_Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) showFolder(item->data(0, kPathRole).toString());
    updateCommands();
  });
  connect(v_Tree, &QTreeWidget::itemDoubleClicked, this, [this] { p_Adicionar(); });
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  v_ContentsTitle = new QLabel(right);
  rightLayout->addWidget(v_ContentsTitle);
  v_ContentModel = new QStandardItemModel(0, 4, this);
  v_ContentModel->setHorizontalHeaderLabels(
      {QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"), QStringLiteral("Criado Modificado em")});
  v_ContentModel->setSortRole(kSortRole);
  v_ContentViews = new QStackedWidget(right);
  // Icons and details are two views of one model in a stack; p_ModoExibir picks which one is
  // shown.
  v_ContentIcons = new QListView(v_ContentViews);
  v_ContentIcons->setModel(v_ContentModel);
  v_ContentIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v_ContentIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v_Contents = new QTreeView(v_ContentViews);
  v_Contents->setModel(v_ContentModel);
  v_Contents->setRootIsDecorated(false);
  v_Contents->setSortingEnabled(true);
  // Column -1 means no sort: rows stay in the order the folder was read until a header is clicked.
  v_Contents->sortByColumn(-1, Qt::AscendingOrder);
  v_Contents->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Both views share the icon view's selection model, so switching the display mode keeps the
  // selection and p_Adicionar can read it from v_Contents alone.
  v_Contents->setSelectionModel(v_ContentIcons->selectionModel());
  v_Contents->installEventFilter(this);
  v_ContentIcons->installEventFilter(this);
  v_Contents->setColumnWidth(0, 180);
  // Wide enough for the usual type texts ("Pasta de Arquivos", "Arquivo do ...").
  const int typeWidth = fontMetrics().horizontalAdvance(QStringLiteral("Pasta de Arquivos")) + 24;
  v_Contents->setColumnWidth(2, typeWidth);
  v_ContentViews->addWidget(v_ContentIcons);
  v_ContentViews->addWidget(v_Contents);
  v_ContentViews->setCurrentWidget(v_Contents);
  rightLayout->addWidget(v_ContentViews);
  connect(v_Contents, &QTreeView::doubleClicked, this, [this] { p_Adicionar(); });
  connect(v_ContentIcons, &QListView::doubleClicked, this, [this] { p_Adicionar(); });
  // Connected after the selection model was shared, so a selection made in either view updates the
  // commands.
  connect(v_Contents->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateCommands(); });
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 3);

  // The selection.
  layout->addWidget(new QLabel(QStringLiteral("Arquivos e/ou pastas selecionados para o pacote"), this));
  v_SelectedModel = new QStandardItemModel(0, 4, this);
  v_SelectedModel->setHorizontalHeaderLabels({QStringLiteral("Arquivo ou pasta"), QStringLiteral("Tamanho"),
                                              QStringLiteral("Tipo"), QStringLiteral("Criado Modificado em")});
  v_SelectedModel->setSortRole(kSortRole);
  v_Selected = new QTreeView(this);
  v_Selected->setModel(v_SelectedModel);
  v_Selected->setRootIsDecorated(false);
  v_Selected->setSortingEnabled(true);
  v_Selected->sortByColumn(-1, Qt::AscendingOrder);
  v_Selected->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v_Selected->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(v_Selected->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateCommands(); });
  // A header sort reorders the items; the new order is copied into the selection at once.
  connect(v_Selected->header(), &QHeaderView::sortIndicatorChanged, this, [this] { syncSelectionOrder(); });
  v_Selected->setColumnWidth(0, 420);
  v_Selected->setColumnWidth(2, typeWidth);
  layout->addWidget(v_Selected, 2);

  // Buttons.
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* text, void (TfrPreparaPacote::*slot)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    // None of these buttons is auto-default, so pressing Enter in the root field does not click
    // one of them.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
    return b;
  };
  v_BtNovo = button("&Novo pacote", &TfrPreparaPacote::p_Novo);
  v_BtAdicionar = button("&Adicionar", &TfrPreparaPacote::p_Adicionar);
  v_BtRemover = button("&Remover", &TfrPreparaPacote::p_Remover);
  v_BtDescricao = button("Alterar &descrição...", &TfrPreparaPacote::p_AlterarDescricao);
  v_BtEmpacotar = button("&Empacotar", &TfrPreparaPacote::p_Empacotar);
  buttons->addStretch(1);
  v_BtRetornar = new QPushButton(QStringLiteral("&Retornar"), this);
  v_BtRetornar->setAutoDefault(false);
  connect(v_BtRetornar, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(v_BtRetornar);
  layout->addLayout(buttons);
  v_Status = new QStatusBar(this);
  v_Status->setSizeGripEnabled(false);
  layout->addWidget(v_Status);

  // Type completion waits 500 ms after a folder is shown, then runs in zero-interval slices so the
  // event loop runs between them; the script timer fires 100 ms after showing.
  v_CompletionStart.setSingleShot(true);
  v_CompletionStart.setInterval(500);
  connect(&v_CompletionStart, &QTimer::timeout, this, [this] {
    v_CompletionRunning = true;
    completeTypes();
  });
  v_CompletionSlice.setSingleShot(true);
  v_CompletionSlice.setInterval(0);
  connect(&v_CompletionSlice, &QTimer::timeout, this, [this] { completeTypes(); });
  v_ScriptTimer.setSingleShot(true);
  v_ScriptTimer.setInterval(100);
  connect(&v_ScriptTimer, &QTimer::timeout, this, [this] { runScriptPacking(); });

  setWindowTitle(q(v_Preparation.caption()));
  updateCommands();
}

TfrPreparaPacote::~TfrPreparaPacote() = default;

void TfrPreparaPacote::setRootFolder(const QString& folder) {
  v_Root->setText(folder);
  // Before the first showing only the field changes; showEvent builds the tree from it.
  if (v_CarregouArvore) navigate(folder);
}

void TfrPreparaPacote::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!v_Modal) v_Modal = std::make_unique<ModalScope>(this);
  // In script mode without a visible, interactive run, the dialog is moved just below its screen
  // so it is not seen.
  if (v_Script.v_Ativo && (!v_Script.Execucao().v_Visivel || !v_Script.Interagir())) {
    if (const QScreen* screen = this->screen()) move(x(), screen->geometry().bottom() + 1);
  }
  // The tree is built once, on first showing, from the root field.
  if (!v_CarregouArvore) {
    v_CarregouArvore = true;
    buildTree(v_Root->text());
  }
  // A closing message that arrived before showing: reject on the next event loop pass, and the
  // script timer is not started.
  if (v_CloseWhenShown) {
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  if (v_Script.v_Ativo) v_ScriptTimer.start();
}

void TfrPreparaPacote::hideEvent(QHideEvent* event) {
  // Hiding stops all three timers, so no slice or script step runs on a hidden dialog.
  v_ScriptTimer.stop();
  v_CompletionStart.stop();
  v_CompletionSlice.stop();
  v_CompletionRunning = false;
  v_Modal.reset();
  QDialog::hideEvent(event);
}

bool TfrPreparaPacote::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Which pane took focus last decides what Add uses.
    if (watched == v_Tree) v_TreeActive = true;
    if (watched == v_Contents || watched == v_ContentIcons) v_TreeActive = false;
    // The field's text is remembered on entry; on leaving, navigate runs only if it changed.
    if (watched == v_Root) v_SalvaDir = v_Root->text();
    updateCommands();
  } else if (event->type() == QEvent::FocusOut && watched == v_Root && v_Root->text() != v_SalvaDir) {
    navigate(v_Root->text());
  }
  return QDialog::eventFilter(watched, event);
}

void TfrPreparaPacote::buildTree(const QString& root) {
  v_Tree->clear();
  // The absolute path with '/' separators is stored and the native form is shown; navigate
  // compares against the stored form.
  const std::string path = QDir(root).absolutePath().toStdString();
  v_NodeRaiz = folderNode(QDir::toNativeSeparators(q(path)), path);
  v_Tree->addTopLevelItem(v_NodeRaiz);
  // Expanding the root loads its subfolders; making it current shows its contents.
  v_NodeRaiz->setExpanded(true);
  v_Tree->setCurrentItem(v_NodeRaiz);
}

void TfrPreparaPacote::loadChildren(QTreeWidgetItem* item) {
  // Only a node whose single child is the placeholder needs loading; one already read or without
  // subfolders is left as it is.
  if (item->childCount() != 1 || item->child(0)->data(0, kPathRole).isValid()) return;
  delete item->takeChild(0);  // the placeholder
  for (const std::string& folder : f_SubPastas(item->data(0, kPathRole).toString().toStdString()))
    item->addChild(folderNode(q(f_NomeArquivo(folder)), folder));
}

void TfrPreparaPacote::navigate(const QString& folder) {
  QString target = folder.trimmed();
  // An empty field means the current folder, written back into the field.
  if (target.isEmpty()) {
    target = QDir::currentPath();
    v_Root->setText(target);
  }
  target = QDir(target).absolutePath();
  // Taking the field's text as saved keeps the following focus-out from navigating again.
  v_SalvaDir = v_Root->text();
  // Search the tree from its root, opening the nodes on the way.
  if (v_NodeRaiz) {
    const QString rootPath = v_NodeRaiz->data(0, kPathRole).toString();
    // The target must be the root or lie under it; the separator check keeps /home/ab from
    // matching a root /home/a, and a root ending in '/' is not doubled.
    if (target == rootPath || target.startsWith(rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/'))) {
      QTreeWidgetItem* node = v_NodeRaiz;
      // Example: root /home/a, target /home/a/b/c: the loop loads a's children, steps to b, loads
      // b's, steps to c and stops when c's path equals the target.
      while (node && node->data(0, kPathRole).toString() != target) {
        node->setExpanded(true);
        loadChildren(node);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
          const QString child = node->child(i)->data(0, kPathRole).toString();
          if (target == child || target.startsWith(child + QLatin1Char('/'))) next = node->child(i);
        }
        // When no child leads toward the target, node becomes null and the search falls through to
        // a rebuild.
        node = next;
      }
      if (node) {
        v_Tree->setCurrentItem(node);
        return;
      }
    }
  }
  // Outside the tree or not found: the target becomes the new root.
  buildTree(target);
}

void TfrPreparaPacote::showFolder(const QString& folder) {
  // A folder change cancels the completion of the previous one.
  v_CompletionStart.stop();
  v_CompletionSlice.stop();
  v_CompletionRunning = false;
  // Completion restarts from row 0 of the new folder's rows.
  v_IndiceAtualizando = 0;
  v_DiretorioAtualizando = folder.toStdString();
  v_ContentsTitle->setText(QStringLiteral("Conteúdo de ") + QDir::toNativeSeparators(folder));
  v_ContentModel->removeRows(0, v_ContentModel->rowCount());
  for (const PackageItem& item : f_ConteudoPasta(v_DiretorioAtualizando))
    v_ContentModel->appendRow(itemRow(item, q(item.name()), item.folder ? QString() : q(f_TamanhoConteudo(item.size))));
  // Types are filled in 500 ms later unless another folder is shown first.
  v_CompletionStart.start();
  updateCommands();
}

void TfrPreparaPacote::completeTypes() {
  int done = 0;
  // Folders are skipped without counting, so 45 files take slices of 20, 20 and 5.
  while (v_IndiceAtualizando < v_ContentModel->rowCount() && done < kSliceRows) {
    QStandardItem* first = v_ContentModel->item(v_IndiceAtualizando, 0);
    QStandardItem* type = v_ContentModel->item(v_IndiceAtualizando, 2);
    ++v_IndiceAtualizando;
    if (first->data(kFolderRole).toBool()) continue;
    const QString text = q(v_Types.f_TipoArquivo(first->data(kPathRole).toString().toStdString()));
    type->setText(text);
    // The sort value is updated with the text, so a later sort by type uses the completed text.
    type->setData(text.toCaseFolded(), kSortRole);
    ++done;
  }
  if (v_IndiceAtualizando < v_ContentModel->rowCount()) {
    v_CompletionSlice.start();  // the event loop runs before the next slice
  } else {
    v_CompletionRunning = false;
  }
}

void TfrPreparaPacote::refreshSelection() {
  // Sorting is off while refilling so rows appear in selection order; the indicator is then
  // cleared to show that no sort applies.
  v_Selected->setSortingEnabled(false);
  v_SelectedModel->removeRows(0, v_SelectedModel->rowCount());
  for (const PackageItem& item : v_Preparation.selection().items())
    v_SelectedModel->appendRow(
        itemRow(item, QDir::toNativeSeparators(q(item.path)), item.folder ? QString() : QString::number(item.size)));
  v_Selected->header()->setSortIndicator(-1, Qt::AscendingOrder);
  v_Selected->setSortingEnabled(true);
  v_Status->showMessage(q(v_Preparation.selection().statusText()));
  updateCommands();
}

void TfrPreparaPacote::syncSelectionOrder() {
  std::vector<std::string> paths;
  for (int r = 0; r < v_SelectedModel->rowCount(); ++r)
    paths.push_back(v_SelectedModel->item(r, 0)->data(kPathRole).toString().toStdString());
  // The view's current order, e.g. after a header sort, becomes the selection's order.
  v_Preparation.selection().reorder(paths);
}

void TfrPreparaPacote::updateCommands() {
  // Add needs a current node when the tree had focus last, or a contents selection otherwise.
  const bool treeSelected = v_TreeActive && v_Tree->currentItem();
  const bool contentSelected = !v_TreeActive && v_Contents->selectionModel()->hasSelection();
  const bool add = treeSelected || contentSelected;
  const bool pack = !v_Preparation.selection().empty();
  const bool remove = v_Selected->selectionModel()->hasSelection();
  v_BtAdicionar->setEnabled(add);
  v_AcAdicionar->setEnabled(add);
  v_BtEmpacotar->setEnabled(pack);
  v_AcEmpacotar->setEnabled(pack);
  v_BtRemover->setEnabled(remove);
  v_AcRemover->setEnabled(remove);
  setWindowTitle(q(v_Preparation.caption()));
}

void TfrPreparaPacote::addPath(const std::string& path) {
  // A non-empty refusal text from the selection is shown as an error message.
  const std::string refusal = v_Preparation.selection().p_AdicionaCaminho(path, v_Types);
  if (!refusal.empty()) p_Mensagem(refusal, true);
}

void TfrPreparaPacote::p_AdicionaArquivosNoPacote(const QString& field) {
  // The field may hold several paths; f_PartesReferencia splits it, and the list is rebuilt once
  // after all adds.
  for (const std::string& path : f_PartesReferencia(field.toStdString())) addPath(path);
  refreshSelection();
}

void TfrPreparaPacote::p_AdicionaArquivosNoPacote(const QStringList& items) {
  for (const QString& item : items)
    for (const std::string& path : f_PartesReferencia(item.toStdString())) addPath(path);
  refreshSelection();
}

void TfrPreparaPacote::p_Novo() {
  // Confirmation is asked only when something is already selected; answering No keeps everything.
  if (!v_Preparation.selection().empty() &&
      !f_Pergunta("Deseja limpar a lista de arquivos selecionados para iniciar um novo pacote?", "Atenção"))
    return;
  bool ok = false;
  const QString subject = QInputDialog::getText(this, QStringLiteral("Informe o Assunto do novo pacote"),
                                                QStringLiteral("Descrição:"), QLineEdit::Normal,
                                                q(c_AssuntoPacotePadrao), &ok);
  // Cancelling the subject input also leaves the current package untouched.
  if (!ok) return;
  v_Preparation.p_NovoPacote(subject.toStdString());
  refreshSelection();
}

void TfrPreparaPacote::p_Adicionar() {
  if (v_TreeActive) {
    QTreeWidgetItem* node = v_Tree->currentItem();
    if (!node) return;
    const std::string path = node->data(0, kPathRole).toString().toStdString();
    // A disk root is ignored without a message.
    if (f_RaizDeDisco(path)) return;
    // A tree node goes straight through f_ItemPacote, so no refusal message is shown for it,
    // unlike contents rows.
    if (auto item = f_ItemPacote(path, v_Types)) v_Preparation.selection().add(std::move(*item));
  } else {
    QModelIndexList rows = v_Contents->selectionModel()->selectedRows(0);
    if (rows.isEmpty()) return;
    // selectedRows follows the order of selecting; sorting by row number adds the files in the
    // order shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) addPath(row.data(kPathRole).toString().toStdString());
  }
  refreshSelection();
}

void TfrPreparaPacote::p_Remover() {
  if (!v_Selected->selectionModel()->hasSelection()) return;
  if (!f_Pergunta("Confirma remoção da lista de arquivos selecionados?", "Atenção")) return;
  // Writing the view order first makes the view's row numbers equal the selection's indexes for
  // remove.
  syncSelectionOrder();
  std::vector<std::size_t> rows;
  for (const QModelIndex& row : v_Selected->selectionModel()->selectedRows(0))
    rows.push_back(static_cast<std::size_t>(row.row()));
  v_Preparation.selection().remove(rows);
  refreshSelection();
}

void TfrPreparaPacote::p_AlterarDescricao() {
  bool ok = false;
  const QString subject = QInputDialog::getText(this, QStringLiteral("Alteração do Assunto do pacote"),
                                                QStringLiteral("Descrição:"), QLineEdit::Normal,
                                                q(v_Preparation.v_DescricaoPacote()), &ok);
  if (!ok) return;
  v_Preparation.setSubject(subject.toStdString());
  updateCommands();
}

void TfrPreparaPacote::p_Empacotar() {
  if (v_Preparation.selection().empty()) return;
  syncSelectionOrder();
  // Progress texts go to the status bar; events are processed without user input, so it repaints
  // while nobody can click during packing.
  const PackingOutcome outcome = v_Preparation.p_Empacota([this](const std::string& text) {
    v_Status->showMessage(q(text));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  updateCommands();
  // On failure the dialog stays open unless p_Mensagem's script rule closes it; on success the
  // final message is shown and the dialog accepts.
  if (!outcome.ok) {
    p_Mensagem(outcome.message, true);
    return;
  }
  v_Status->showMessage(q(outcome.message));
  accept();
}

void TfrPreparaPacote::p_Mensagem(const std::string& text, bool error) {
  v_Status->showMessage(q(text));
  // p_MensagemPreparacao decides whether the message ends the dialog; when it is not yet visible,
  // the close waits for showEvent.
  if (!p_MensagemPreparacao(v_Script, text, error)) return;
  if (isVisible()) {
    reject();
  } else {
    v_CloseWhenShown = true;
  }
}

void TfrPreparaPacote::runScriptPacking() {
  // Packs only when f_EmpacotaPorScript allows it for the script and for whether a result is
  // already present.
  if (f_EmpacotaPorScript(v_Script, result().has_value())) p_Empacotar();
}

void TfrPreparaPacote::p_ModoExibir(int mode) {
  // Out-of-range modes are clamped: 0 large icons, 1 small icons, 2 list, 3 details.
  v_Mode = std::clamp(mode, 0, 3);
  if (v_Mode == 3) {
    v_ContentViews->setCurrentWidget(v_Contents);
    return;
  }
  // Mode 0 uses icon mode with 32-pixel icons; 1 flows left to right and 2 top to bottom, both
  // with 16-pixel icons and wrapping.
  v_ContentIcons->setViewMode(v_Mode == 0 ? QListView::IconMode : QListView::ListMode);
  v_ContentIcons->setFlow(v_Mode == 1 ? QListView::LeftToRight : QListView::TopToBottom);
  v_ContentIcons->setWrapping(true);
  const int side = v_Mode == 0 ? 32 : 16;
  v_ContentIcons->setIconSize(QSize(side, side));
  v_ContentViews->setCurrentWidget(v_ContentIcons);
}

}  // namespace velmar
