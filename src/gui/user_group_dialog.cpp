/*
 * Runs the user and group selection dialog, a Qt window whose tree, arrow buttons, selection list
 * and labels mirror a UserGroupSelection core that it owns. Each caller method prepares the core
 * for its caller kind, calls exec, then reads the result back from the core. exec lays the window
 * out through p_Ativa and defers the tree rebuild until its event loop runs; both of its exits end
 * with p_FimModal. Tree items hold raw pointers to the core's nodes in their UserRole data, so the
 * items are cleared before any core call that can replace those nodes. User actions go to the
 * core, and refresh then re-reads the core's state; v_Mostrando marks view changes made in code so
 * that the slots ignore their signals.
 */
#include "gui/user_group_dialog.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/stop_button.h"
#include "gui/top_window.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"

namespace velmar {
namespace {

// Builds the string from the view's explicit length, so the text does not have to be
// null-terminated.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The tree's images: 0 a globe, 1 a group, 2 a user; 3 to 5 the same when
// selected.
QPixmap drawImage(int index) {
  // Indices at or above c_DeslocamentoSelecionada are the selected variants, drawn in the orange
  // ink. The remainder modulo that offset picks the shape, so per the comment above, index 4 draws
  // the group in selected colours.
  const bool selected = index >= c_DeslocamentoSelecionada;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = selected ? QColor(0xB0, 0x50, 0x00) : QColor(0x20, 0x50, 0xA0);
  p.setPen(QPen(ink.darker(130), 1));
  // Draws one figure: a circular head above a half-disc body. drawChord angles are in sixteenths
  // of a degree, so 0 to 180*16 is the upper half of an ellipse that starts at the centre line.
  const auto person = [&p](QPointF centre, qreal size, const QColor& fill) {
    p.setBrush(fill);
    p.drawEllipse(QRectF(centre.x() - size * 0.22, centre.y() - size * 0.5, size * 0.44, size * 0.44));
    p.drawChord(QRectF(centre.x() - size * 0.42, centre.y(), size * 0.84, size * 0.9), 0, 180 * 16);
  };
  // Any index other than the globe and group cases falls to the default, which is a single user
  // figure.
  switch (index % c_DeslocamentoSelecionada) {
    case c_ImagemGlobo:
      p.setBrush(ink.lighter(170));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(5, 1.5, 6, 13));
      p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
      break;
    case c_ImagemGrupo:
      // The back figure is drawn first, so the front one overlaps it.
      person({10.5, 5.5}, 9, ink.lighter(140));
      person({5.5, 7.5}, 9, ink.lighter(175));
      break;
    default: person({8, 6}, 12, ink.lighter(160)); break;
  }
  return pm;
}

const QIcon& nodeIcon(int image) {
  // Built once, on first use, and kept for the rest of the run. Each icon pairs the normal pixmap
  // with its selected variant, so the view swaps them when an item is selected.
  static const auto icons = [] {
    std::array<QIcon, 3> all;
    for (int i = 0; i < 3; ++i) {
      all[static_cast<std::size_t>(i)].addPixmap(drawImage(i), QIcon::Normal);
      all[static_cast<std::size_t>(i)].addPixmap(drawImage(i + c_DeslocamentoSelecionada), QIcon::Selected);
    }
    return all;
  }();
  // Out-of-range image numbers are clamped: a negative value shows the globe and anything above 2
  // shows the user icon.
  return icons[static_cast<std::size_t>(std::clamp(image, 0, 2))];
}

// Recovers the core node an item was made for from the address stored in its UserRole data; a null
// item gives null. The pointer is only usable while the core still holds that node.
UserGroupNode* nodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<UserGroupNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// A detached item for `node` and everything below it.
QTreeWidgetItem* makeItem(const UserGroupNode& node) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(node.v_Texto)));
  item->setIcon(0, nodeIcon(node.v_Imagem));
  // Stores the node's address, which is why the items must go before the core replaces or frees
  // its nodes.
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  QList<QTreeWidgetItem*> children;
  children.reserve(static_cast<qsizetype>(node.v_Filhos.size()));
  // Recurses through every descendant, so the whole subtree is built before it is attached
  // anywhere; the children are added in one batch.
  for (const auto& child : node.v_Filhos) children.append(makeItem(*child));
  item->addChildren(children);
  return item;
}

// The hourglass and the searching bar for a scope.
class Searching {
 public:
  // Shows the wait cursor and the moving bar for as long as the object lives. The destructor
  // undoes both even if the guarded call throws.
  explicit Searching(QProgressBar* bar) : v_Bar(bar) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    v_Bar->show();
  }
  ~Searching() {
    v_Bar->hide();
    QApplication::restoreOverrideCursor();
  }
  Searching(const Searching&) = delete;
  Searching& operator=(const Searching&) = delete;

 private:
  QProgressBar* v_Bar;
};

// Marks the view as being filled for a scope.
class Filling {
 public:
  // Saves the flag's earlier value and restores that value, not false, on exit, so a nested scope
  // leaves the outer scope's mark in place.
  explicit Filling(bool& flag) : v_Flag(flag), v_Before(flag) { v_Flag = true; }
  ~Filling() { v_Flag = v_Before; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool& v_Flag;
  bool v_Before;
};

}  // namespace

TfrUsrGrp::TfrUsrGrp(SessionController& controller, QWidget* parent)
    : QDialog(parent),
      v_Controller(controller),
      v_Selecao(std::make_unique<UserGroupSelection>(controller.engine())) {
  setWindowTitle(qs(c_LegendaUsrGrp));
  v_Guia = new QLabel(this);
  v_Guia->setWordWrap(true);

  v_TituloArvore = new QLabel(qs(c_TituloPermitidos), this);
  v_Arvore = new QTreeWidget(this);
  v_Arvore->setHeaderHidden(true);
  v_Arvore->setColumnCount(1);
  v_Arvore->setUniformRowHeights(true);
  auto* treeColumn = new QVBoxLayout;
  treeColumn->addWidget(v_TituloArvore);
  treeColumn->addWidget(v_Arvore);

  v_PainelLista = new QWidget(this);
  v_Adiciona = new QPushButton(QStringLiteral("-->"), v_PainelLista);
  v_Remove = new QPushButton(QStringLiteral("<--"), v_PainelLista);
  // Neither arrow button becomes the default when it has focus, so Enter keeps going to OK.
  for (QPushButton* b : {v_Adiciona, v_Remove}) {
    b->setAutoDefault(false);
    b->setFixedWidth(40);
  }
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(v_Adiciona);
  arrows->addWidget(v_Remove);
  arrows->addStretch();
  v_Lista = new QListWidget(v_PainelLista);
  auto* listColumn = new QVBoxLayout;
  listColumn->addWidget(new QLabel(qs(c_TituloSelecionados), v_PainelLista));
  listColumn->addWidget(v_Lista);
  auto* listPane = new QHBoxLayout(v_PainelLista);
  listPane->setContentsMargins(0, 0, 0, 0);
  listPane->addLayout(arrows);
  listPane->addLayout(listColumn);

  auto* panes = new QHBoxLayout;
  panes->addLayout(treeColumn);
  panes->addWidget(v_PainelLista, 1);

  v_PainelSelecionado = new QWidget(this);
  v_Selecionado = new QLabel(v_PainelSelecionado);
  auto* selectedRow = new QHBoxLayout(v_PainelSelecionado);
  selectedRow->setContentsMargins(0, 0, 0, 0);
  selectedRow->addWidget(new QLabel(qs(c_RotuloSelecionado), v_PainelSelecionado));
  selectedRow->addWidget(v_Selecionado, 1);

  v_Pesquisando = new QProgressBar(this);
  v_Pesquisando->setRange(0, 0);  // no end known: the bar moves
  v_Pesquisando->setTextVisible(false);
  v_Pesquisando->setMaximumHeight(10);
  v_Pesquisando->hide();

  v_Ok = new QPushButton(QStringLiteral("OK"), this);
  v_Ok->setDefault(true);
  v_Cancela = new QPushButton(QStringLiteral("&Cancela"), this);
  v_Cancela->setAutoDefault(false);
  // The Cancel button is wrapped as the stop control that the core receives below, so the same
  // button can stop a running list.
  v_Stop = std::make_unique<StopButton>(v_Cancela);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(v_Ok);
  buttons->addWidget(v_Cancela);

  v_Status = new QLabel(this);
  v_Status->setFrameShape(QFrame::StyledPanel);
  v_Status->setFrameShadow(QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(v_Guia);
  layout->addLayout(panes, 1);
  layout->addWidget(v_PainelSelecionado);
  layout->addWidget(v_Pesquisando);
  layout->addLayout(buttons);
  layout->addWidget(v_Status);
  resize(405, 380);

  // The core runs each step inside the controller's "usrgrp" transaction and cancels through the
  // controller. It learns from v_TemResultado whether this showing has already ended, and it can
  // beep.
  UserGroupSetup setup;
  setup.run = [this](const std::function<void()>& step) {
    // The step is captured by reference and called from inside the controller's run; whatever run
    // returns goes back to the core.
    return v_Controller.run(QStringLiteral("usrgrp"), [&step](TfrCliente&) { step(); });
  };
  setup.cancel = [this] { v_Controller.cancel(); };
  setup.closed = [this] { return v_TemResultado; };
  setup.beep = [] { QApplication::beep(); };
  setup.cancelControl = v_Stop.get();
  v_Selecao->setSetup(std::move(setup));

  connect(v_Arvore, &QTreeWidget::currentItemChanged, this, &TfrUsrGrp::currentChanged);
  connect(v_Arvore, &QTreeWidget::itemExpanded, this, &TfrUsrGrp::expanded);
  connect(v_Arvore, &QTreeWidget::itemCollapsed, this, &TfrUsrGrp::collapsed);
  // A double-click goes to the core, and the view is refreshed only when the core reports a
  // change. It is ignored while the view is being filled.
  connect(v_Arvore, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (!v_Mostrando && v_Selecao->f_DuploCliqueArvore(nodeOf(item))) refresh();
  });
  connect(v_Adiciona, &QPushButton::clicked, this, [this] {
    v_Selecao->p_AdicionaCandidato();
    refresh();
  });
  connect(v_Remove, &QPushButton::clicked, this, [this] {
    v_Selecao->p_RemoveItem();
    refresh();
  });
  // currentRowChanged also fires when refresh rebuilds or moves the list. v_Mostrando, set by
  // refresh's Filling, keeps those changes from feeding back into the core.
  connect(v_Lista, &QListWidget::currentRowChanged, this, [this](int row) {
    if (v_Mostrando) return;
    v_Selecao->p_SelecionaItem(row);
    refresh();
  });
  // Double-clicking a name removes that row from the selection.
  connect(v_Lista, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    v_Selecao->p_RemoveItem(v_Lista->row(item));
    refresh();
  });
  connect(v_Ok, &QPushButton::clicked, this, &TfrUsrGrp::accept);
  connect(v_Cancela, &QPushButton::clicked, this, &TfrUsrGrp::reject);
  // The platform's help-contents key opens the local help page.
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &TfrUsrGrp::openHelp);
  // Sets the buttons and labels from the core before any caller has prepared it.
  refresh();
}

TfrUsrGrp::~TfrUsrGrp() {
  // The items point at the core's nodes: they go first.
  clearTree();
}

// ---- The callers ----

std::optional<std::vector<std::string>> TfrUsrGrp::f_SelecionaDestinatarios(t_TipoChamador v_Chamador,
                                                                            const std::string& v_Atuais) {
  // Preparing sets the caller kind that p_Ativa needs; exec ends with p_FimModal.
  v_Selecao->p_PreparaEnvio(v_Chamador, v_Atuais);
  if (exec() != QDialog::Accepted) return std::nullopt;
  return v_Selecao->f_Selecao();
}

std::string TfrUsrGrp::f_UsrConsulta(const std::string& v_Default) {
  v_Selecao->p_PreparaEnvio(c_tcCentralMsg, v_Default);
  if (exec() != QDialog::Accepted) return v_Default;
  // On OK the chosen names come back as one string built by f_JuntaSelecao.
  return UserGroupSelection::f_JuntaSelecao(v_Selecao->f_Selecao());
}

std::optional<std::string> TfrUsrGrp::f_SelecionaOrigem(bool v_SomenteUsuarios) {
  // The call is refused before the core is prepared, so the running transaction's state is left as
  // it is.
  if (v_Controller.busy()) {
    QApplication::beep();
    return std::nullopt;
  }
  v_Selecao->p_PreparaOrigem(v_SomenteUsuarios);
  if (exec() != QDialog::Accepted) return std::nullopt;
  // Returns the single name that the core holds as selected.
  return v_Selecao->f_SelecionadoRecepcao();
}

std::optional<std::string> TfrUsrGrp::f_SelecionaDestino(bool v_SomenteUsuarios) {
  if (v_Controller.busy()) {
    QApplication::beep();
    return std::nullopt;
  }
  v_Selecao->p_PreparaDestino(v_SomenteUsuarios);
  if (exec() != QDialog::Accepted) return std::nullopt;
  return v_Selecao->f_SelecionadoRecepcao();
}

// ---- Showing ----

int TfrUsrGrp::exec() {
  // Without a prepared caller kind the window is never shown, but p_FimModal still runs, as it
  // does on the shown path.
  if (!p_Ativa()) {
    v_Selecao->p_FimModal();
    return QDialog::Rejected;
  }
  // Cleared so that done can mark when this showing ends; the core's closed callback reads the
  // flag.
  v_TemResultado = false;
  int result = QDialog::Rejected;
  {
    // The scope is held only while QDialog::exec runs, and it is released before p_FimModal.
    ModalScope scope(this);
    // A zero-delay timer fires once exec's nested loop is processing events, so the rebuild runs
    // with the window already shown.
    QTimer::singleShot(0, this, &TfrUsrGrp::rebuildOnActivation);
    result = QDialog::exec();
  }
  v_Selecao->p_FimModal();
  return result;
}

bool TfrUsrGrp::p_Ativa() {
  const std::optional<t_Layout> layout = v_Selecao->f_Ativa();
  if (!layout) return false;
  // The two-pane layout shows the tree title and the arrow-and-list pane. Otherwise only the
  // "Selecionado:" row shows under the tree.
  const bool twoPanes = layout->v_Disposicao == t_Disposicao::DuasListas;
  v_TituloArvore->setVisible(twoPanes);
  v_PainelLista->setVisible(twoPanes);
  v_PainelSelecionado->setVisible(!twoPanes);
  if (twoPanes) {
    // A fixed tree width leaves the extra width to the list pane, which has stretch 1. The
    // single-pane layout lifts the limit so the tree can fill the window.
    v_Arvore->setFixedWidth(214);
  } else {
    v_Arvore->setMinimumWidth(0);
    v_Arvore->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  v_Guia->setText(qs(layout->v_Guia));
  // Takes the width from the layout and keeps the current height.
  resize(layout->v_Largura, height());
  // The tree is rebuilt only when it is empty or its top item is not the core's current root.
  // Otherwise the items stay, and only the current item and selection are cleared, with signals
  // blocked so nothing reaches the core.
  if (v_Arvore->topLevelItemCount() == 0 || nodeOf(v_Arvore->topLevelItem(0)) != v_Selecao->v_NodeInicial.get()) {
    p_MostraArvore();
  } else {
    const QSignalBlocker blocker(v_Arvore);
    v_Arvore->setCurrentItem(nullptr);
    v_Arvore->clearSelection();
  }
  // The focus starts off the tree: a tree view taking the focus would make
  // its first node current, a selection the user did not make.
  v_Cancela->setFocus();
  refresh();
  return true;
}

void TfrUsrGrp::done(int result) {
  // accept, reject and closing the window all pass through done, so this marks any ending of the
  // showing.
  v_TemResultado = true;
  QDialog::done(result);
}

void TfrUsrGrp::reject() {
  // The core is told of the cancel before the dialog closes.
  v_Selecao->p_Cancela();
  QDialog::reject();
}

void TfrUsrGrp::rebuildOnActivation() {
  // Does nothing if the showing already ended before the timer fired, or if the window is not
  // visible.
  if (v_TemResultado || !isVisible()) return;
  // Nothing is rebuilt when the selection kind has not changed since the last build.
  if (v_Selecao->v_TipoSelecao == v_Selecao->v_TipoSelecaoAnt) return;
  clearTree();  // its nodes go away while the lists run
  {
    // The searching bar and the wait cursor stay up only while the core rebuilds its lists.
    const Searching searching(v_Pesquisando);
    v_Selecao->p_AtualizaArvore();
  }
  p_MostraArvore();
  refresh();
}

// ---- The tree ----

void TfrUsrGrp::clearTree() {
  // With signals blocked and v_Mostrando set, the cleared current item reaches neither the slots
  // nor the core.
  const Filling filling(v_Mostrando);
  const QSignalBlocker blocker(v_Arvore);
  v_Arvore->clear();
}

void TfrUsrGrp::p_MostraArvore() {
  const Filling filling(v_Mostrando);
  const QSignalBlocker blocker(v_Arvore);
  v_Arvore->clear();
  // With no root in the core, the tree stays empty.
  if (const UserGroupNode* root = v_Selecao->v_NodeInicial.get()) {
    QTreeWidgetItem* item = makeItem(*root);
    v_Arvore->addTopLevelItem(item);
    // Expansion follows the core's v_Expandido flags and is applied once the item is in the view.
    applyExpansion(item, *root);
    // The core's selected node becomes current if it is shown; signals are blocked, so this does
    // not count as a user selection.
    if (QTreeWidgetItem* current = itemFor(v_Selecao->f_NoSelecionado())) v_Arvore->setCurrentItem(current);
  }
}

void TfrUsrGrp::applyExpansion(QTreeWidgetItem* item, const UserGroupNode& node) {
  // A collapsed node stops the walk, so everything below it stays collapsed whatever its own flags
  // say. Children without children are skipped.
  if (!node.v_Expandido) return;
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (child->childCount() > 0) applyExpansion(child, *nodeOf(child));
  }
}

void TfrUsrGrp::fillChildren(QTreeWidgetItem* item, const UserGroupNode& node) {
  const Filling filling(v_Mostrando);
  const QSignalBlocker blocker(v_Arvore);
  // takeChildren detaches the old items and qDeleteAll frees them. The new items are built from
  // the node's current children.
  qDeleteAll(item->takeChildren());
  QList<QTreeWidgetItem*> children;
  for (const auto& child : node.v_Filhos) children.append(makeItem(*child));
  item->addChildren(children);
  applyExpansion(item, node);
  // Puts the current item back on the core's selection. If that node is not shown, itemFor gives
  // null and no item is current.
  v_Arvore->setCurrentItem(itemFor(v_Selecao->f_NoSelecionado()));
}

QTreeWidgetItem* TfrUsrGrp::itemFor(const UserGroupNode* node) const {
  if (!node) return nullptr;
  // Walks every item in the tree, collapsed or not, comparing stored node addresses; the first
  // match is returned.
  for (QTreeWidgetItemIterator it(v_Arvore); *it; ++it)
    if (nodeOf(*it) == node) return *it;
  return nullptr;
}

void TfrUsrGrp::currentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (v_Mostrando) return;
  const UserGroupNode* node = nodeOf(current);
  // The core decides whether a node may be chosen. Restoring the previous item with signals
  // blocked keeps the refusal from re-entering this slot.
  if (!v_Selecao->f_PodeSelecionar(node)) {
    // Refused: the selection stays where it was.
    const QSignalBlocker blocker(v_Arvore);
    v_Arvore->setCurrentItem(previous);
    refresh();
    return;
  }
  v_Selecao->p_Selecionou(node);
  refresh();
}

void TfrUsrGrp::expanded(QTreeWidgetItem* item) {
  if (v_Mostrando) return;
  // The tree view is still inside its own expansion: the items change
  // after it.
  UserGroupNode* node = nodeOf(item);
  // Only the node pointer is captured. When the timer fires the item is looked up again, and the
  // work is dropped if the node is no longer shown.
  QTimer::singleShot(0, this, [this, node] {
    QTreeWidgetItem* shown = itemFor(node);
    if (!shown) return;
    // Expanding the root after the core reports the tree closed forces a full rebuild.
    const bool rebuild = node == v_Selecao->v_NodeInicial.get() && v_Selecao->v_FechouArvore;
    if (rebuild) clearTree();  // its nodes go away while the lists run
    UserGroupSelection::t_Mudanca change;
    {
      const Searching searching(v_Pesquisando);
      change = v_Selecao->p_Expandiu(*node);
    }
    // The core's answer picks the repaint: a changed tree is shown again in full, changed children
    // are rebuilt under this item only, and any other answer leaves the items as they are.
    if (change == UserGroupSelection::t_Mudanca::Arvore || rebuild) p_MostraArvore();
    else if (change == UserGroupSelection::t_Mudanca::Filhos) fillChildren(shown, *node);
    refresh();
  });
}

void TfrUsrGrp::collapsed(QTreeWidgetItem* item) {
  if (v_Mostrando) return;
  // Only tells the core; the view has already collapsed the item.
  if (UserGroupNode* node = nodeOf(item)) v_Selecao->p_Recolheu(*node);
}

// ---- The rest of the window ----

void TfrUsrGrp::refresh() {
  const UserGroupSelection& s = *v_Selecao;
  v_Adiciona->setEnabled(s.f_AdicionarHabilitado());
  v_Remove->setEnabled(s.f_RemoverHabilitado());
  v_Ok->setEnabled(s.f_OkHabilitado());
  v_Selecionado->setText(QString::fromStdString(s.f_TextoSelecionado()));
  v_Status->setText(QString::fromStdString(s.f_Status()));
  const std::vector<std::string>& names = s.f_Selecao();
  // The list is compared item by item with the core's names and rebuilt only when they differ, so
  // an unchanged list keeps its rows and current row.
  bool same = v_Lista->count() == static_cast<int>(names.size());
  for (int i = 0; same && i < v_Lista->count(); ++i)
    same = v_Lista->item(i)->text() == QString::fromStdString(names[static_cast<std::size_t>(i)]);
  // The Filling scope covers the rebuild and the row move below, so the currentRowChanged signals
  // they cause are ignored.
  const Filling filling(v_Mostrando);
  if (!same) {
    v_Lista->clear();
    for (const std::string& name : names) v_Lista->addItem(QString::fromStdString(name));
  }
  // The row moves only when it differs from the core's; a value of -1 leaves no current row.
  if (v_Lista->currentRow() != s.f_ItemSelecionado()) v_Lista->setCurrentRow(s.f_ItemSelecionado());
}

void TfrUsrGrp::openHelp() {
  // The page is looked for beside the executable, under help/, named by the topic number. Nothing
  // happens if the file is missing.
  const QString page =
      QCoreApplication::applicationDirPath() + QStringLiteral("/help/%1.html").arg(kHelpTopicUserGroup);
  if (QFileInfo(page).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

}  // namespace velmar
