/*
 * The client's main window: it builds the toolbars, menus, four-panel status bar, a function tree
 * and an MDI work area, with a background panel in front whenever no child window is shown. Every
 * command's QAction is kept in v_Actions. refreshCommands recomputes their visibility, enabling
 * and captions from a CommandSnapshot of controller, engine, configuration and the active child.
 * Triggers go through onCommand, which either runs a window routine or forwards the command to the
 * active child window. Start-up and unattended scripts run on timers (showEvent, then tmActivate,
 * then tmExecutaTxRx and tmEncerraPrograma). The window also serves as the AutomaticPollingHost
 * that v_Polling calls back into.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/cancel_control.h"
#include "common/message_box.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"
#include "config/config_values.h"
#include "config/script_state.h"
#include "gui/child_window.h"
#include "gui/custom_mdi_child.h"
#include "gui/logo_panel.h"
#include "gui/stop_button.h"
#include "mailboxes/function_tree.h"
#include "mailboxes/program_start.h"
#include "mailboxes/script_runner.h"
#include "mailboxes/status_panels.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"
#include "transport/socket_component.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so engine and configuration texts with accents
// pass through unchanged.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The build order matters: the bars and menus must have created their actions, and buildStatusBar
// its panels, before applySwitches, p_AtualizaStatusConexao and refreshCommands run at the end.
// refreshCommands also needs v_Mdi, which is created further down.
TfrmPrincVelmarCl::TfrmPrincVelmarCl(SessionController& controller, ChildWindowRegistry registry,
                                     MainWindowDialogs dialogs, QWidget* parent)
    : QMainWindow(parent),
      v_Controller(controller),
      v_Registry(std::move(registry)),
      v_Dialogs(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Velmarion  - Central de Arquivos"));
  setObjectName(QStringLiteral("TfrmPrincVelmarCl"));

  // buildBars and buildMenus both register their actions in v_Actions through makeAction; the Stop
  // control is wrapped here, before any transaction can start.
  buildBars();
  buildMenus();
  buildStatusBar();

  // The work area: the folder tree left of a splitter, and the background
  // panel in front of the child windows while none is shown.
  v_Splitter = new QSplitter(this);
  // The tree sits in its own panel, so that the folder-list switch and an empty tree can hide the
  // whole left pane at once.
  pnBaseArvore = new QWidget(v_Splitter);
  auto* treeLayout = new QVBoxLayout(pnBaseArvore);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  tvVelmarion = new QTreeWidget(pnBaseArvore);
  tvVelmarion->setHeaderHidden(true);
  tvVelmarion->setRootIsDecorated(false);
  // Items cannot be collapsed by the user; buildTree expands them all after filling.
  tvVelmarion->setItemsExpandable(false);
  treeLayout->addWidget(tvVelmarion);
  auto* right = new QWidget(v_Splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  // The "Executando..." strip stays hidden until a script runs; tmExecutaTxRxTimer then flips its
  // visibility on each tick, so it blinks at one-second steps.
  pnExecScript = new QLabel(QStringLiteral("Executando..."), right);
  pnExecScript->setObjectName(QStringLiteral("pnExecScript"));
  pnExecScript->setVisible(false);
  rightLayout->addWidget(pnExecScript);
  // The stack holds the background panel and the MDI area as its two pages; showBackground picks
  // which one is in front.
  v_Stack = new QStackedWidget(right);
  pnFundo = new LogoPanel(v_Stack);
  v_Mdi = new QMdiArea(v_Stack);
  v_Stack->addWidget(pnFundo);
  v_Stack->addWidget(v_Mdi);
  rightLayout->addWidget(v_Stack);
  v_Splitter->addWidget(pnBaseArvore);
  v_Splitter->addWidget(right);
  // Only the right pane stretches, so a wider window widens the work area and leaves the tree at
  // its 170-pixel start width.
  v_Splitter->setStretchFactor(1, 1);
  v_Splitter->setSizes({170, 630});
  setCentralWidget(v_Splitter);

  // A modal dialog must not run while automatic polling is active, so polling stops around it and
  // applyPollingRule restores whatever the configuration asks for afterwards. HelpAbout and
  // ConnectChangePassword follow the same pattern.
  connect(pnFundo, &LogoPanel::aboutRequested, this, [this] {
    if (!v_Dialogs.about) return;
    v_Polling->stop();
    v_Dialogs.about();
    v_Polling->applyPollingRule();
  });
  connect(pnFundo, &LogoPanel::enablingRequested, this, &TfrmPrincVelmarCl::askEnablingPassword);
  connect(v_Mdi, &QMdiArea::subWindowActivated, this, &TfrmPrincVelmarCl::onSubWindowActivated);
  connect(tvVelmarion, &QTreeWidget::itemSelectionChanged, this, &TfrmPrincVelmarCl::onTreeSelection);

  // The reference to the base class hands AutomaticPolling this window's host interface; the
  // polling object calls identify, showInbox, receiveMarked and the rest below.
  AutomaticPollingHost& host = *this;
  v_Polling = std::make_unique<AutomaticPolling>(v_Controller, host);

  // Without a system tray v_Tray stays unset, and changeEvent then leaves a minimised window on
  // the task bar instead of hiding it.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    v_Tray = new QSystemTrayIcon(windowIcon(), this);
    v_Tray->setToolTip(QStringLiteral("Velmarion Cliente"));
    connect(v_Tray, &QSystemTrayIcon::activated, this, [this] { restoreRequest(); });
    v_Tray->show();
  }

  // tmActivate runs the start-up step 100 ms after the first show. tmFechaConexao defers the
  // engine's connection-closed notice into the event loop. tmEsconde hides the window 100 ms after
  // it is minimised.
  tmActivate.setSingleShot(true);
  tmActivate.setInterval(100);
  connect(&tmActivate, &QTimer::timeout, this, &TfrmPrincVelmarCl::tmActivateTimer);
  tmFechaConexao.setSingleShot(true);
  tmFechaConexao.setInterval(1);
  connect(&tmFechaConexao, &QTimer::timeout, this, &TfrmPrincVelmarCl::tmFechaConexaoTimer);
  tmEsconde.setSingleShot(true);
  tmEsconde.setInterval(100);
  connect(&tmEsconde, &QTimer::timeout, this, [this] { hide(); });
  // Both of these timers repeat every second, but each handler stops its timer first and restarts
  // it only when asked, so a tick that opens a modal dialog cannot be re-entered.
  tmExecutaTxRx.setInterval(1000);
  connect(&tmExecutaTxRx, &QTimer::timeout, this, &TfrmPrincVelmarCl::tmExecutaTxRxTimer);
  tmEncerraPrograma.setInterval(1000);
  connect(&tmEncerraPrograma, &QTimer::timeout, this, &TfrmPrincVelmarCl::tmEncerraProgramaTimer);

  // The controller tells the window what the engine does.
  connect(&v_Controller, &SessionController::connectionStateChanged, this,
          [this] { p_AtualizaStatusConexao(); });
  // The panel refresh ends in refreshCommands, so logon changes also update the command states.
  connect(&v_Controller, &SessionController::logonChanged, this, [this] { p_AtualizaStatusConexao(); });
  // The flag feeds snapshot().transactionRunning, which disables commands while the engine talks
  // to the server.
  connect(&v_Controller, &SessionController::transactionStarted, this, [this](int) {
    v_TransactionRunning = true;
    refreshCommands();
  });
  connect(&v_Controller, &SessionController::transactionEnded, this, [this](int, int) {
    v_TransactionRunning = false;
    // The engine still counts the transaction as running while it tells
    // its end: the states follow once it has returned.
    QTimer::singleShot(0, this, &TfrmPrincVelmarCl::refreshCommands);
  });
  // Paste depends on whether the clipboard holds file URLs, so every clipboard change re-evaluates
  // the commands.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmPrincVelmarCl::refreshCommands);

  // Creation: size, the bars by the View keys of Geral.
  const MainWindowPlacement placement =
      f_TamanhoJanelaPrincipal(v_Controller.script(), screen() ? screen()->geometry().width() : 1024);
  // f_TamanhoJanelaPrincipal derives the size from the script and the screen width, which is taken
  // as 1024 when the window has no screen yet.
  resize(placement.width, placement.height);
  // The window is centred on the screen's available area and then moved by the placement offset on
  // both axes. For example, an 800×600 window with an available centre of (960,520) starts near
  // (560,220), and an offset of 20 moves it to about (580,240).
  if (screen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft() + QPoint(placement.offset, placement.offset));
  }
  applySwitches();
  buildTree();
  showBackground(true);
  // The logo file is read 200 ms later through the event loop, after the constructor has returned,
  // so a warning about a broken file appears over a finished window.
  QTimer::singleShot(200, this, &TfrmPrincVelmarCl::loadPartnerLogo);
  p_AtualizaStatusConexao();
  refreshCommands();
}

// The engine keeps a hook that starts this window's timer, so the hook is cleared here before the
// window's members go away.
TfrmPrincVelmarCl::~TfrmPrincVelmarCl() {
  // The work area and the child windows go after this body: nothing they
  // signal while going may reach this window any more.
  for (QMdiSubWindow* sub : v_Mdi->subWindowList()) disconnect(sub, nullptr, this, nullptr);
  disconnect(v_Mdi, nullptr, this, nullptr);
  disconnect(tvVelmarion, nullptr, this, nullptr);
  disconnect(&v_Controller, nullptr, this, nullptr);
  // Once the hook is cleared, a connection that closes during teardown no longer starts
  // tmFechaConexao.
  TfrCliente& engine = v_Controller.engine();
  engine.hooks.v_PtTmFechaConexao = nullptr;
  // The polling object holds this window as its host, so it is destroyed here, before any of the
  // members it could call back into.
  v_Polling.reset();
}

// ---------------------------------------------------------------- commands

namespace {

// Menu entries that do what a toolbar button does.
Command buttonOf(Command command) {
  // Child windows only need to handle the toolbar command: for example, both FileRemove and
  // FileRemoveOutgoing reach the child as RemoveButton. onCommand applies this mapping only in its
  // default branch.
  switch (command) {
    case Command::FileRefresh:
    case Command::ViewRefreshInbox: return Command::RefreshButton;
    case Command::FileReceive: return Command::ReceiveButton;
    case Command::FileRelease: return Command::ReleaseButton;
    case Command::FileApprove: return Command::ApproveButton;
    case Command::FileRemove:
    case Command::FileRemoveOutgoing: return Command::RemoveButton;
    case Command::FileAdd: return Command::AddButton;
    case Command::FileSend: return Command::SendButton;
    case Command::FileNewPackage: return Command::PackageButton;
    case Command::ViewShow: return Command::ShowButton;
    case Command::FilePrintReceipts: return Command::PrintButton;
    default: return command;
  }
}

}  // namespace

// Each action is stored in v_Actions under its command, and each trigger is routed to onCommand
// with that command. A second action made for the same command would replace the first in the map.
QAction* TfrmPrincVelmarCl::makeAction(Command command) {
  auto* act = new QAction(qs(std::string(commandCaption(command))), this);
  connect(act, &QAction::triggered, this, [this, command] { onCommand(command); });
  v_Actions[command] = act;
  return act;
}

// Each bar uses text under the icons, cannot be moved, and takes standard style icons in the order
// listed; its name doubles as its object name.
void TfrmPrincVelmarCl::buildBars() {
  struct Button {
    Command command;
    QStyle::StandardPixmap icon;
  };
  auto bar = [this](const char* name, std::initializer_list<Button> buttons, Qt::ToolBarArea area) {
    auto* toolbar = new QToolBar(QString::fromLatin1(name), this);
    toolbar->setObjectName(QString::fromLatin1(name));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    for (const Button& b : buttons) {
      QAction* act = makeAction(b.command);
      act->setIcon(style()->standardIcon(b.icon));
      toolbar->addAction(act);
    }
    addToolBar(area, toolbar);
    return toolbar;
  };
  // The function bar docks on the left; the ViewFunctionBar toggle and the Geral key BarraFuncoes
  // show or hide it.
  tbMestre = bar("tbMestre",
                 {{Command::SessionButton, QStyle::SP_DialogYesButton},
                  {Command::InboxButton, QStyle::SP_ArrowDown},
                  {Command::OutboxButton, QStyle::SP_ArrowUp},
                  {Command::ReceiptsButton, QStyle::SP_FileDialogDetailedView},
                  {Command::ChatButton, QStyle::SP_MessageBoxInformation},
                  {Command::ConfigurationButton, QStyle::SP_ComputerIcon},
                  {Command::HelpButton, QStyle::SP_DialogHelpButton},
                  {Command::ExitButton, QStyle::SP_DialogCloseButton}},
                 Qt::LeftToolBarArea);
  tbFerramentas = bar("tbFerramentas",
                      {{Command::SendButton, QStyle::SP_ArrowForward},
                       {Command::ShowButton, QStyle::SP_FileDialogContentsView},
                       {Command::RefreshButton, QStyle::SP_BrowserReload},
                       {Command::ReceiveButton, QStyle::SP_DialogSaveButton},
                       {Command::ReleaseButton, QStyle::SP_DialogApplyButton},
                       {Command::RemoveButton, QStyle::SP_TrashIcon},
                       {Command::AddButton, QStyle::SP_FileIcon},
                       {Command::PrintButton, QStyle::SP_FileDialogListView},
                       {Command::StopButton, QStyle::SP_BrowserStop},
                       {Command::MessageButton, QStyle::SP_MessageBoxQuestion},
                       {Command::PackageButton, QStyle::SP_DirIcon},
                       {Command::ApproveButton, QStyle::SP_DialogOkButton}},
                      Qt::TopToolBarArea);
  // "Parar" is the cancel control of every transaction the window starts.
  v_StopControl = std::make_unique<StopButton>(action(Command::StopButton));
  // The Stop action starts disabled. refreshCommands skips it, so its state is left entirely to
  // v_StopControl.
  action(Command::StopButton)->setEnabled(false);
}

// Top-level menus are registered in v_Actions under their menu command, so commandState can hide a
// whole menu. Each menu refreshes all command states just before it opens, so its entries reflect
// the current selection and clipboard.
void TfrmPrincVelmarCl::buildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [&](Command command) {
    QMenu* m = bar->addMenu(qs(std::string(commandCaption(command))));
    v_Actions[command] = m->menuAction();
    connect(m, &QMenu::aboutToShow, this, &TfrmPrincVelmarCl::onMenuAboutToShow);
    return m;
  };
  auto entries = [&](QMenu* m, std::initializer_list<Command> commands) {
    for (Command c : commands) m->addAction(makeAction(c));
  };
  v_FileMenu = menu(Command::FileMenu);
  entries(v_FileMenu, {Command::FileNewWindow});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FileInbox, Command::FileOutbox});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FilePrintList, Command::FilePrintReceipts, Command::FileExportList});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FileShowReceipt, Command::FileRefresh, Command::FileReceive, Command::FileRelease,
                       Command::FileApprove, Command::FileRemove, Command::FileListRelatedReceipts,
                       Command::FileWhoReceived, Command::FileShowPackageContents, Command::FileForward,
                       Command::FileMarkNotReceived, Command::FileReceiveProtocolsOnly});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FileAdd, Command::FileSend, Command::FileOfflineMessage, Command::FileNewPackage,
                       Command::FileRemoveOutgoing, Command::FileClone, Command::FileClearAll,
                       Command::FileProperties});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FileChat});
  v_FileMenu->addSeparator();
  entries(v_FileMenu, {Command::FileExit});

  v_EditMenu = menu(Command::EditMenu);
  entries(v_EditMenu, {Command::EditCut, Command::EditCopy, Command::EditCopyProtocols,
                       Command::EditCopyInformation, Command::EditPaste});
  v_EditMenu->addSeparator();
  entries(v_EditMenu, {Command::EditSelectAll, Command::EditUnselectAll});
  // The standard key sequences give Cut, Copy and Paste the platform's usual shortcuts; these act
  // only while the actions are enabled.
  action(Command::EditCut)->setShortcut(QKeySequence::Cut);
  action(Command::EditCopy)->setShortcut(QKeySequence::Copy);
  action(Command::EditPaste)->setShortcut(QKeySequence::Paste);

  v_ConnectMenu = menu(Command::ConnectMenu);
  entries(v_ConnectMenu, {Command::ConnectIdentify, Command::ConnectChangePassword});
  v_ConnectMenu->addSeparator();
  entries(v_ConnectMenu, {Command::ConnectReconnect, Command::ConnectDisconnect});
  v_ConnectMenu->addSeparator();
  entries(v_ConnectMenu, {Command::ConnectSelectCertificate});

  v_ViewMenu = menu(Command::ViewMenu);
  entries(v_ViewMenu, {Command::ViewFunctionBar, Command::ViewToolbar, Command::ViewStatusBar,
                       Command::ViewFolderList});
  // These four are checkable: applySwitches sets them at start-up, and refreshCommands then takes
  // their checked state from commandState.
  for (Command c : {Command::ViewFunctionBar, Command::ViewToolbar, Command::ViewStatusBar, Command::ViewFolderList})
    action(c)->setCheckable(true);
  v_ViewMenu->addSeparator();
  // A QActionGroup is exclusive by default, so exactly one of the four view styles stays checked;
  // Details is the starting one.
  auto* styles = new QActionGroup(this);
  entries(v_ViewMenu, {Command::ViewLargeIcons, Command::ViewSmallIcons, Command::ViewList, Command::ViewDetails});
  for (Command c : {Command::ViewLargeIcons, Command::ViewSmallIcons, Command::ViewList, Command::ViewDetails}) {
    action(c)->setCheckable(true);
    styles->addAction(action(c));
  }
  action(Command::ViewDetails)->setChecked(true);
  v_ViewMenu->addSeparator();
  entries(v_ViewMenu, {Command::ViewRefreshInbox, Command::ViewShow});

  v_HistoryMenu = menu(Command::HistoriesMenu);
  entries(v_HistoryMenu, {Command::HistoryIncoming, Command::HistoryOutgoing, Command::HistorySentFiles});
  // The Mensagens and Protocolos submenus are not in v_Actions; refreshCommands shows each one
  // only while one of its entries is visible.
  QMenu* messages = v_HistoryMenu->addMenu(QStringLiteral("&Mensagens"));
  entries(messages, {Command::HistorySentMessages, Command::HistoryReceivedMessages});
  QMenu* protocols = v_HistoryMenu->addMenu(QStringLiteral("&Protocolos"));
  entries(protocols, {Command::HistorySentProtocols, Command::HistoryReceivedProtocols});

  QMenu* receipts = menu(Command::ReceiptsMenu);
  entries(receipts, {Command::ReceiptsAvailable});

  v_WindowsMenu = menu(Command::WindowsMenu);
  entries(v_WindowsMenu, {Command::WindowsCascade, Command::WindowsTileHorizontal, Command::WindowsTileVertical});

  v_ConfigureMenu = menu(Command::ConfigureMenu);
  entries(v_ConfigureMenu, {Command::ConfigFolders, Command::ConfigConnection, Command::ConfigServer,
                            Command::ConfigSend, Command::ConfigReceive, Command::ConfigHistories,
                            Command::ConfigGeneral, Command::ConfigStart, Command::ConfigCertificate,
                            Command::ConfigPermissions});

  QMenu* help = menu(Command::HelpMenu);
  entries(help, {Command::HelpCurrentTopic, Command::HelpGeneral, Command::HelpHomePage});
  help->addSeparator();
  entries(help, {Command::HelpAbout});
}

// The result is nullptr for a command that buildBars or buildMenus never registered. Callers in
// this window dereference it directly, so they pass only registered commands.
QAction* TfrmPrincVelmarCl::action(Command command) const {
  auto it = v_Actions.find(command);
  return it == v_Actions.end() ? nullptr : it->second;
}

// activeSubWindow is null while the application is not active, and currentSubWindow still names
// the last active child then. The result is null when there is no sub-window or its widget is not
// a ChildWindow.
ChildWindow* TfrmPrincVelmarCl::activeChild() const {
  QMdiSubWindow* sub = v_Mdi->activeSubWindow();
  if (!sub) sub = v_Mdi->currentSubWindow();
  return sub ? dynamic_cast<ChildWindow*>(sub->widget()) : nullptr;
}

// Gathers every input that commandState needs into one value. The list figures come from the
// active child, and the open set counts only live sub-windows. The registered set is kChildWindows
// filtered by the registry.
CommandSnapshot TfrmPrincVelmarCl::snapshot() const {
  TfrCliente& engine = v_Controller.engine();
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  CommandSnapshot s;
  // The running flag combines the window's own flag (from the controller's signals and
  // p_EnableControles) with the controller's busy state, so either one disables commands.
  s.transactionRunning = v_TransactionRunning || v_Controller.busy();
  s.lastEnabling = v_LastEnabling;
  if (ChildWindow* child = activeChild()) {
    s.active = child->kind();
    const ChildListState list = child->listState();
    s.rows = list.rows;
    s.marked = list.marked;
    s.focusedRow = list.focusedRow;
    s.focusedRowIsPackage = list.focusedRowIsPackage;
    s.focusedRowHasProtocol = list.focusedRowHasProtocol;
    s.listEnabled = list.listEnabled;
    s.outboxCanSend = list.outboxCanSend;
  }
  for (const auto& [kind, sub] : v_Children)
    if (sub) s.open.insert(kind);
  s.registered = ChildKindSet{};
  for (const ChildWindowInfo& info : kChildWindows)
    if (v_Registry.has(info.kind)) s.registered.insert(info.kind);
  // These three are always false in this snapshot, so every command that depends on them follows
  // that state.
  s.messageCentreAvailable = false;
  s.configDialogAvailable = false;
  s.certificateChoiceAvailable = false;
  s.rights = LogonRights::from(engine.session.v_RegRespLogon);
  s.loggedOn = engine.session.v_Logado;
  s.connected = engine.SockSincrono().Connected();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  s.clipboardHasFiles = clip && clip->hasUrls();
  s.switches = ConfigSwitches::from(cfg);
  s.permissionsUnlocked = v_PermissionsUnlocked;
  s.homePageSet = !cfg.v_EnderecoHomePage.empty();
  // Bar visibility is read from the View toggles' checked state, not from the widgets.
  s.functionBarShown = action(Command::ViewFunctionBar)->isChecked();
  s.toolbarShown = action(Command::ViewToolbar)->isChecked();
  s.statusBarShown = action(Command::ViewStatusBar)->isChecked();
  s.folderListShown = action(Command::ViewFolderList)->isChecked();
  return s;
}

// Each registered action gets visibility and enabling from commandState. Only the four View
// toggles take a checked state. An empty caption or hint leaves the action's current text.
void TfrmPrincVelmarCl::refreshCommands() {
  const CommandSnapshot s = snapshot();
  for (const auto& [command, act] : v_Actions) {
    // "Parar" is the engine's: it enables it while it waits.
    if (command == Command::StopButton) continue;
    const CommandState st = commandState(command, s);
    act->setVisible(st.visible);
    act->setEnabled(st.enabled);
    // The range check treats ViewFunctionBar through ViewFolderList as consecutive values of
    // Command.
    if (command >= Command::ViewFunctionBar && command <= Command::ViewFolderList) act->setChecked(st.checked);
    if (!st.caption.empty()) act->setText(qs(st.caption));
    if (!st.hint.empty()) act->setToolTip(qs(st.hint));
  }
  // A menu none of whose entries shows stays off the bar.
  for (QAction* top : menuBar()->actions()) {
    // Menus that commandState already hid stay hidden. The rest are shown only if some entry is
    // visible, and separators never count.
    if (!top->menu() || !top->isVisible()) continue;
    bool any = false;
    for (QAction* entry : top->menu()->actions()) {
      bool shown = entry->isVisible() && !entry->isSeparator();
      // A submenu entry takes its visibility from its own entries, one level deep. For example, if
      // both message-history entries are hidden, "Mensagens" is hidden, and if every entry of
      // Histories is hidden, the Histories menu leaves the bar.
      if (QMenu* sub = entry->menu()) {
        const QList<QAction*> inner = sub->actions();
        shown = std::any_of(inner.begin(), inner.end(), [](QAction* a) { return a->isVisible(); });
        entry->setVisible(shown);
      }
      any = any || shown;
    }
    top->setVisible(any);
  }
}

// enabled=false marks a transaction as running. Re-enabling records txrx as v_LastEnabling, which
// snapshot passes on to commandState.
void TfrmPrincVelmarCl::p_EnableControles(bool enabled, int txrx) {
  v_TransactionRunning = !enabled;
  if (enabled) v_LastEnabling = txrx;
  refreshCommands();
}

void TfrmPrincVelmarCl::onMenuAboutToShow() { refreshCommands(); }

// When the script says no interaction, warnings from the timers and the Stop command are skipped.
bool TfrmPrincVelmarCl::mayInteract() const { return v_Controller.script().Interagir(); }

// Toolbar buttons and their menu twins share one branch. Anything not handled here goes to the
// active child after buttonOf has mapped it.
void TfrmPrincVelmarCl::onCommand(Command command) {
  switch (command) {
    case Command::SessionButton:
    case Command::ConnectIdentify:
      p_Identificar(false);
      return;
    case Command::InboxButton:
    case Command::FileInbox:
      p_VerCaixaEntrada(false);
      return;
    case Command::OutboxButton:
    case Command::FileOutbox:
      p_VerCaixaSaida(false);
      return;
    case Command::MessageButton:
    case Command::FileOfflineMessage:
      p_VerCaixaSaida(true);
      return;
    case Command::ReceiptsButton:
    case Command::ReceiptsAvailable:
      openChild(ChildKind::Receipts);
      return;
    case Command::HistoryIncoming: openChild(ChildKind::IncomingHistory); return;
    case Command::HistoryOutgoing: openChild(ChildKind::OutgoingHistory); return;
    case Command::HistorySentFiles: openChild(ChildKind::SentFiles); return;
    case Command::HistorySentMessages: openChild(ChildKind::SentMessages); return;
    case Command::HistoryReceivedMessages: openChild(ChildKind::ReceivedMessages); return;
    case Command::HistorySentProtocols: openChild(ChildKind::SentProtocols); return;
    case Command::HistoryReceivedProtocols: openChild(ChildKind::ReceivedProtocols); return;
    case Command::ExitButton:
    case Command::FileExit:
      close();
      return;
    case Command::FileNewWindow:
      if (v_Dialogs.newWindow) v_Dialogs.newWindow();
      return;
    case Command::ConnectReconnect: p_Reconectar(); return;
    case Command::ConnectDisconnect: p_Desconectar(true, true); return;
    case Command::ConnectChangePassword: {
      // Like p_Identificar, a busy controller only beeps, so that no second exchange starts.
      if (v_Controller.busy()) {
        QApplication::beep();
        return;
      }
      // The logon answer can lock password changes; the warning text then comes from the error
      // table.
      if (v_Controller.engine().session.v_RegRespLogon.v_BloqAlteraSenha) {
        p_Aviso(errorText(57), true);
        return;
      }
      v_Polling->stop();
      if (v_Dialogs.changePassword) v_Dialogs.changePassword();
      v_Polling->applyPollingRule();
      refreshCommands();
      return;
    }
    case Command::StopButton:
      // Cancelling the running transaction is allowed only when the script permits interaction.
      if (mayInteract()) v_Controller.cancel();
      return;
    case Command::ViewFunctionBar:
    case Command::ViewToolbar:
    case Command::ViewStatusBar:
    case Command::ViewFolderList:
      toggleBar(command);
      return;
    // The style number sent to the child follows the menu order: large icons 0, small icons 1,
    // list 2, details 3.
    case Command::ViewLargeIcons: setViewStyle(0); return;
    case Command::ViewSmallIcons: setViewStyle(1); return;
    case Command::ViewList: setViewStyle(2); return;
    case Command::ViewDetails: setViewStyle(3); return;
    case Command::WindowsCascade: v_Mdi->cascadeSubWindows(); return;
    case Command::WindowsTileHorizontal:
    // QMdiArea offers a single tiling method, so both tile commands arrange the windows the same
    // way.
    case Command::WindowsTileVertical: v_Mdi->tileSubWindows(); return;
    case Command::HelpButton:
    case Command::HelpCurrentTopic: {
      // The topic depends on the active child's kind, or on no kind at all; when helpTopicFor
      // gives none, nothing opens.
      ChildWindow* child = activeChild();
      const std::optional<int> topic = helpTopicFor(child ? std::optional<ChildKind>(child->kind()) : std::nullopt);
      if (topic) openHelp(*topic);
      return;
    }
    case Command::HelpGeneral: openHelp(kHelpTopicGeneral); return;
    case Command::HelpHomePage: {
      const std::string& address = v_Controller.config().v_RegCfgCliente.v_EnderecoHomePage;
      if (!QDesktopServices::openUrl(QUrl(qs(address))))
        p_Aviso("0 - N\u00E3o conseguiu abrir " + address, true);
      return;
    }
    case Command::HelpAbout:
      if (v_Dialogs.about) {
        v_Polling->stop();
        v_Dialogs.about();
        v_Polling->applyPollingRule();
      }
      return;
    default:
      // The active child receives the command; menu entries arrive here already mapped to their
      // toolbar command.
      dispatchToChild(buttonOf(command));
      return;
  }
}

// Without an active child the command does nothing. The refresh runs in both cases, because a
// child's action can change its rows and marks.
void TfrmPrincVelmarCl::dispatchToChild(Command command) {
  if (ChildWindow* child = activeChild()) child->perform(command);
  refreshCommands();
}

// Qt has already flipped the checked state when the action fires. The bar follows that state, and
// the state is written to the Geral key that applySwitches reads at the next start. Only the four
// View toggles reach here, so the default branch stands for ViewFolderList.
void TfrmPrincVelmarCl::toggleBar(Command command) {
  QAction* act = action(command);
  const bool shown = act->isChecked();
  const char* key = nullptr;
  switch (command) {
    case Command::ViewFunctionBar:
      tbMestre->setVisible(shown);
      key = "BarraFuncoes";
      break;
    case Command::ViewToolbar:
      tbFerramentas->setVisible(shown);
      key = "BarraFerramentas";
      break;
    case Command::ViewStatusBar:
      statusBar()->setVisible(shown);
      key = "BarraStatus";
      break;
    default:
      pnBaseArvore->setVisible(shown);
      key = "ListaPastas";
      break;
  }
  v_Controller.config().p_GravaChave("Geral", key, shown ? "1" : "0");
  refreshCommands();
}

void TfrmPrincVelmarCl::setViewStyle(int style) {
  if (ChildWindow* child = activeChild()) child->setViewStyle(style);
}

// The page is named after the topic number: for example, topic 12 opens <program
// folder>/help/12.html. A missing file only writes its native path to status panel 3.
void TfrmPrincVelmarCl::openHelp(int topic) {
  // Help pages live in the program's own help folder, nowhere else.
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
  const QString page = folder + QStringLiteral("/%1.html").arg(topic);
  if (QFileInfo(page).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
  else setStatusMessage(QStringLiteral("Ajuda n\u00E3o instalada: %1").arg(QDir::toNativeSeparators(page)));
}

// ---------------------------------------------------------------- switches, tree, panels

void TfrmPrincVelmarCl::applySwitches() {
  // Each bar key is read from Geral, and a missing or empty value takes the fallback: three bars
  // shown, folder list hidden. A value that f_LeInteiro cannot read counts as 0, which hides the
  // bar.
  ConfiguracaoCliente& config = v_Controller.config();
  auto bar = [&](const char* key, const char* fallback) {
    const std::string value = config.f_LeChave("Geral", key);
    return f_LeInteiro(value.empty() ? fallback : value).value_or(0) != 0;
  };
  const bool function = bar("BarraFuncoes", "1");
  const bool tools = bar("BarraFerramentas", "1");
  const bool status = bar("BarraStatus", "1");
  const bool folders = bar("ListaPastas", "0");
  action(Command::ViewFunctionBar)->setChecked(function);
  action(Command::ViewToolbar)->setChecked(tools);
  action(Command::ViewStatusBar)->setChecked(status);
  action(Command::ViewFolderList)->setChecked(folders);
  tbMestre->setVisible(function);
  tbFerramentas->setVisible(tools);
  statusBar()->setVisible(status);
  pnBaseArvore->setVisible(folders);
}

// The tree is rebuilt from the configuration switches with its signals blocked, so that clearing
// and filling it opens no windows. An empty node list hides the tree panel, even after
// applySwitches has shown it.
void TfrmPrincVelmarCl::buildTree() {
  const std::vector<FunctionTreeNode> nodes = functionTreeNodes(ConfigSwitches::from(v_Controller.config().v_RegCfgCliente));
  QSignalBlocker block(tvVelmarion);
  tvVelmarion->clear();
  if (nodes.empty()) {
    pnBaseArvore->setVisible(false);
    return;
  }
  const QStyle::StandardPixmap images[] = {QStyle::SP_DriveNetIcon,           QStyle::SP_ArrowDown,
                                           QStyle::SP_ArrowUp,                QStyle::SP_FileDialogDetailedView,
                                           QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView,
                                           QStyle::SP_DirHomeIcon};
  QTreeWidgetItem* root = nullptr;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const FunctionTreeNode& node = nodes[i];
    // A root node starts a new top-level item, and later non-root nodes hang under the latest
    // root. Nodes that come before any root become top-level items themselves.
    auto* item = node.root || !root ? new QTreeWidgetItem(tvVelmarion) : new QTreeWidgetItem(root);
    if (node.root) root = item;
    item->setText(0, qs(node.text));
    // The node's index is stored so that onTreeSelection and selectTreeNodes can find the node
    // again by rebuilding the same list.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    // The image number wraps over the seven icons: an image of 9 becomes 9 % 7 = 2, the up arrow.
    item->setIcon(0, style()->standardIcon(images[node.image % 7]));
  }
  tvVelmarion->expandAll();
}

// The node list is rebuilt from the same switches as buildTree, so the stored indexes match it
// while the configuration is unchanged. An index past the end is ignored.
void TfrmPrincVelmarCl::onTreeSelection() {
  const QList<QTreeWidgetItem*> items = tvVelmarion->selectedItems();
  if (items.isEmpty()) return;
  const std::vector<FunctionTreeNode> nodes = functionTreeNodes(ConfigSwitches::from(v_Controller.config().v_RegCfgCliente));
  const auto index = static_cast<std::size_t>(items.front()->data(0, Qt::UserRole).toInt());
  if (index >= nodes.size()) return;
  // treeSelection decides, for this node and the vNovaExecucao state, whether to bring the
  // background forward and which window to open.
  const std::optional<TreeSelection> selection = treeSelection(nodes[index], vNovaExecucao);
  if (!selection) return;
  if (selection->showBackground) showBackground(true);
  if (!selection->open) return;
  // Inbox and outbox go through their own routines, so the logon check and the polling notices
  // apply as they do for the toolbar.
  if (*selection->open == ChildKind::Inbox) p_VerCaixaEntrada(false);
  else if (*selection->open == ChildKind::Outbox) p_VerCaixaSaida(false);
  else openChild(*selection->open);
}

// Selects every tree item whose node carries the given image and clears all the others. Signals
// are blocked so that this sync does not come back through onTreeSelection and open windows.
void TfrmPrincVelmarCl::selectTreeNodes(int image) {
  const std::vector<FunctionTreeNode> nodes = functionTreeNodes(ConfigSwitches::from(v_Controller.config().v_RegCfgCliente));
  const std::vector<std::size_t> chosen = nodesWithImage(nodes, image);
  QSignalBlocker block(tvVelmarion);
  for (QTreeWidgetItemIterator it(tvVelmarion); *it; ++it) {
    const auto index = static_cast<std::size_t>((*it)->data(0, Qt::UserRole).toInt());
    (*it)->setSelected(std::find(chosen.begin(), chosen.end(), index) != chosen.end());
  }
}

// Panels 0 to 2 carry connection status and panel 3 free text. Only panel 3 stretches (factor 1),
// so it takes the extra width beyond its 400-pixel minimum.
void TfrmPrincVelmarCl::buildStatusBar() {
  const int widths[4] = {80, 150, 150, 400};
  for (int i = 0; i < 4; ++i) {
    v_Panels[i] = new QLabel(this);
    v_Panels[i]->setObjectName(QStringLiteral("stLinhaStatus%1").arg(i));
    v_Panels[i]->setMinimumWidth(widths[i]);
    v_Panels[i]->setFrameShape(QFrame::StyledPanel);
    statusBar()->addWidget(v_Panels[i], i == 3 ? 1 : 0);
  }
  statusBar()->setSizeGripEnabled(true);
}

// Widths are measured with panel 0's font for all three status panels, and statusPanelWidth turns
// each text's pixel advance into a minimum width. The ending refreshCommands means every status
// change also updates the commands.
void TfrmPrincVelmarCl::p_AtualizaStatusConexao() {
  const StatusPanels panels = statusPanels(StatusPanelState::from(v_Controller.engine()));
  const QFontMetrics metrics(v_Panels[0]->font());
  for (int i = 0; i < 3; ++i) {
    v_Panels[i]->setText(qs(panels.texts[static_cast<std::size_t>(i)]));
    v_Panels[i]->setMinimumWidth(statusPanelWidth(metrics.horizontalAdvance(v_Panels[i]->text())));
  }
  statusBar()->setToolTip(qs(panels.hint));
  refreshCommands();
}

// Panel 3 holds the free text that list windows and the status routines write.
void TfrmPrincVelmarCl::setStatusMessage(const QString& text) { v_Panels[3]->setText(text); }

QString TfrmPrincVelmarCl::statusMessage() const { return v_Panels[3]->text(); }

// ---------------------------------------------------------------- child windows

bool TfrmPrincVelmarCl::openChild(ChildKind kind, bool forceQuery) {
  // An unregistered kind returns false and opens nothing. The per-kind guard turns a nested call
  // for the same kind into a no-op that returns true, and Release clears the guard on every way
  // out.
  const ChildWindowEntry* entry = v_Registry.find(kind);
  if (!entry) return false;
  bool& guard = v_Opening[kind];
  if (guard) return true;
  guard = true;
  struct Release {
    bool& g;
    ~Release() { g = false; }
  } release{guard};
  // This is a reference into v_Children, so assigning the new sub-window records it. The QPointer
  // becomes null when the window is deleted.
  QPointer<QMdiSubWindow>& sub = v_Children[kind];
  if (!sub) {
    showBackground(true);
    QWidget* widget = entry->create(v_Mdi);
    // A list window tells its marks in status panel 3, and the commands
    // follow them.
    if (auto* list = qobject_cast<TCustomMdiChild*>(widget)) {
      connect(list, &TCustomMdiChild::statusTextChanged, this, [this](const QString& text) {
        setStatusMessage(text);
        refreshCommands();
      });
      list->setCsvSeparator(v_Controller.config().v_RegCfgCliente.v_Sepcsv);
    }
    // With WA_DeleteOnClose set, closing a child deletes it. The destroyed handler then drops its
    // entry and brings the background back when the last one goes.
    sub = v_Mdi->addSubWindow(widget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(qs(std::string(childWindow(kind).caption)));
    // Windows that are not resizable lose their minimise and maximise buttons.
    if (!entry->resizable) sub->setWindowFlags(sub->windowFlags() & ~(Qt::WindowMinMaxButtonsHint));
    connect(sub, &QObject::destroyed, this, [this, kind] {
      v_Children.erase(kind);
      if (v_Mdi->subWindowList().isEmpty()) showBackground(true);
      refreshCommands();
    });
    if (entry->maximised) sub->showMaximized();
    else sub->show();
  } else if (forceQuery) {
    // Its first query runs again.
    if (auto* child = dynamic_cast<ChildWindow*>(sub->widget())) child->request(ChildRequest::FirstQuery);
  }
  // Whether the window is new or already open, the MDI page comes to the front and this sub-window
  // is activated.
  showBackground(false);
  v_Mdi->setActiveSubWindow(sub);
  refreshCommands();
  return true;
}

// The polling is told first. Without a logon, an automatic identification is tried. If that fails,
// a warning appears only while connected; a disconnected session returns silently. forcaConsulta
// re-runs the first query of an inbox that is already open.
void TfrmPrincVelmarCl::p_VerCaixaEntrada(bool forcaConsulta) {
  v_Polling->onServerListOpened();
  TfrCliente& engine = v_Controller.engine();
  if (!engine.session.v_Logado) p_Identificar(true);
  p_AtualizaStatusConexao();
  if (!engine.session.v_Logado) {
    if (engine.SockSincrono().Connected())
      p_Aviso("\u00C9 necess\u00E1rio se identificar para obter lista de arquivos do servidor", true);
    return;
  }
  if (engine.session.v_RegRespLogon.v_BloqConsultaArquivos) {
    p_Aviso(errorText(57), true);
    return;
  }
  openChild(ChildKind::Inbox, forcaConsulta);
}

void TfrmPrincVelmarCl::p_VerCaixaSaida(bool compoeMensagem) {
  // The flag is raised only around openChild, so the polling can tell that the outbox is being
  // opened from here.
  v_Polling->v_ChamouCaixaDeSaida = true;
  openChild(ChildKind::Outbox);
  v_Polling->v_ChamouCaixaDeSaida = false;
  // The compose request goes to whatever child is active after openChild, normally the outbox just
  // brought forward.
  if (compoeMensagem)
    if (ChildWindow* child = activeChild()) child->request(ChildRequest::ComposeMessage);
  p_AtualizaStatusConexao();
}

// A null window means no child is active, and only the refresh runs. Otherwise panel 3 is cleared
// and the tree selection follows the window's tree image.
void TfrmPrincVelmarCl::onSubWindowActivated(QMdiSubWindow* window) {
  if (window) {
    setStatusMessage({});
    if (auto* child = dynamic_cast<ChildWindow*>(window->widget()))
      if (const std::optional<int> image = childWindow(child->kind()).treeImage) selectTreeNodes(*image);
  }
  refreshCommands();
}

// closeAllSubWindows only schedules the deletion of the sub-windows, which carry WA_DeleteOnClose.
// Sending the deferred deletes runs their destroyed handlers now, so v_Children is empty before
// the caller goes on.
void TfrmPrincVelmarCl::closeAllChildren() {
  v_Mdi->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TfrmPrincVelmarCl::showBackground(bool show) { v_Stack->setCurrentWidget(show ? static_cast<QWidget*>(pnFundo) : v_Mdi); }

// ---------------------------------------------------------------- start-up

void TfrmPrincVelmarCl::showEvent(QShowEvent* event) {
  // Only the first show does this work; v_PrimeiraVez is true from then on. The engine hook starts
  // tmFechaConexao so that its connection-closed notice is handled from the event loop.
  QMainWindow::showEvent(event);
  if (v_PrimeiraVez) return;
  v_PrimeiraVez = true;
  TfrCliente& engine = v_Controller.engine();
  engine.hooks.v_PtTmFechaConexao = [this] { tmFechaConexao.start(); };
  // The minimise is queued with a zero delay so that it applies after the show has finished.
  if (f_MinimizaNaPrimeiraAtivacao(false, v_Controller.script(), v_Controller.config().v_RegCfgCliente,
                                   v_AtivouParametrosIniciais))
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
  setStatusMessage({});
  // The start-up step runs 100 ms later, once the window is on screen.
  tmActivate.start();
}

// f_PlanoInicio chooses the start-up steps. Identification takes priority over the configured
// initial function, and either one marks the initial parameters as used for later plans.
void TfrmPrincVelmarCl::tmActivateTimer() {
  tmActivate.stop();
  emit startupStepRan();
  T_Script& script = v_Controller.script();
  const StartupPlan plan = f_PlanoInicio(false, script, v_Controller.config().v_RegCfgCliente,
                                         v_AtivouParametrosIniciais);
  if (plan.runScript) {
    // When startupAdvancesServer says so, a script run moves to the next server index before it
    // starts.
    if (startupAdvancesServer(script)) ++script.v_IdxServer;
    pnExecScript->setVisible(true);
  }
  vNovaExecucao = false;
  if (plan.identify) {
    v_AtivouParametrosIniciais = true;
    p_Identificar(true);
  } else if (plan.initialFunction) {
    v_AtivouParametrosIniciais = true;
    p_FuncaoInicial();
  }
  // The script timer starts only after identification or the initial function has returned,
  // because both can run modal dialogs.
  if (plan.runScript) tmExecutaTxRx.start();
  refreshCommands();
}

// Each tick blinks the strip and stops the timer so it cannot re-enter. It then lets scriptTick
// decide from the script and the window state. A hand-over sets the Rx or Tx flag, which the next
// context reports, and opens the inbox or outbox.
void TfrmPrincVelmarCl::tmExecutaTxRxTimer() {
  pnExecScript->setVisible(!pnExecScript->isVisible());
  tmExecutaTxRx.stop();
  T_Script& script = v_Controller.script();
  ScriptTickContext context;
  context.v_Servidor = v_Controller.config().v_RegCfgCliente.v_Servidor;
  context.v_ExecutandoScriptRx = v_ExecutandoScriptRx;
  context.v_ExecutandoScriptTx = v_ExecutandoScriptTx;
  context.logonDialogOpen = v_LogonDialogOpen;
  context.endTimerActive = tmEncerraPrograma.isActive();
  const ScriptTickActions actions = scriptTick(script, context);
  script.v_Retentativa = actions.v_Retentativa;
  if (actions.handOver == ScriptSection::Inbox) {
    v_ExecutandoScriptRx = true;
    p_VerCaixaEntrada(false);
  } else if (actions.handOver == ScriptSection::Outbox) {
    v_ExecutandoScriptTx = true;
    p_VerCaixaSaida(false);
  }
  if (actions.finalise) {
    pnExecScript->setVisible(false);
    script.v_Finalizou = true;
  }
  // Restarting on the next server clears the script error and disconnects without asking. It then
  // marks the session logged off, clears both section flags, restores the window and runs the
  // start-up step again. The return skips the restart of this timer; tmActivateTimer starts it
  // again when its plan runs the script.
  if (actions.restartOnNextServer) {
    script.p_LimpaErro();
    p_Desconectar(false, false);
    // The flag is cleared here so that the next start-up plan sees a session without logon.
    v_Controller.engine().session.v_Logado = false;
    v_ExecutandoScriptRx = v_ExecutandoScriptTx = false;
    restoreRequest();
    vNovaExecucao = true;
    tmActivate.start();
    return;
  }
  if (actions.startEndTimer) tmEncerraPrograma.start();
  // The timer restarts only when scriptTick asks; otherwise the script's ticking ends here.
  if (actions.keepTimerRunning) tmExecutaTxRx.start();
}

// Polling stops for good. endTimerTick learns whether any child window is still open. Its message
// appears only when interaction is allowed. It either re-arms the timer or stops the script timer
// and closes, which still passes through closeEvent and can be refused while busy.
void TfrmPrincVelmarCl::tmEncerraProgramaTimer() {
  v_Polling->stop();
  tmEncerraPrograma.stop();
  const EndTimerActions actions = endTimerTick(v_Controller.script(), !v_Mdi->subWindowList().isEmpty());
  if (actions.message && mayInteract()) p_Aviso(*actions.message, true);
  if (actions.startAgain) {
    tmEncerraPrograma.start();
  } else if (actions.closeMainWindow) {
    tmExecutaTxRx.stop();
    close();
  }
}

void TfrmPrincVelmarCl::p_FuncaoInicial() {
  // Without a configured initial function nothing opens. Inbox and outbox use their routines so
  // that the logon check applies.
  const std::optional<InitialFunction> function = f_FuncaoInicial(v_Controller.config().v_RegCfgCliente);
  if (!function) return;
  switch (*function) {
    case InitialFunction::Inbox: p_VerCaixaEntrada(false); break;
    case InitialFunction::Outbox: p_VerCaixaSaida(false); break;
    case InitialFunction::Receipts: openChild(ChildKind::Receipts); break;
    case InitialFunction::IncomingHistory: openChild(ChildKind::IncomingHistory); break;
    case InitialFunction::OutgoingHistory: openChild(ChildKind::OutgoingHistory); break;
    case InitialFunction::SentFiles: openChild(ChildKind::SentFiles); break;
    case InitialFunction::MessageCentre: break;  // the message centre has no window yet
  }
}

// A busy controller only beeps. Otherwise the hook is reinstalled and all child windows are closed
// and deleted before the dialog. The polling is told before and after the dialog, and
// v_LogonDialogOpen tells a script tick that runs meanwhile that the dialog is up.
void TfrmPrincVelmarCl::p_Identificar(bool automatico) {
  TfrCliente& engine = v_Controller.engine();
  if (v_Controller.busy()) {
    QApplication::beep();
    return;
  }
  setStatusMessage({});
  engine.hooks.v_PtTmFechaConexao = [this] { tmFechaConexao.start(); };
  closeAllChildren();
  v_Polling->onLogonStarting();
  v_LogonDialogOpen = true;
  if (v_Dialogs.logon) v_Dialogs.logon(automatico);
  v_LogonDialogOpen = false;
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  p_AtualizaStatusConexao();
  // The initial function runs only after a successful logon without an active script, because a
  // script opens its windows itself through the tick hand-overs.
  if (engine.session.v_Logado && !v_Controller.script().v_Ativo) p_FuncaoInicial();
  v_Polling->onLogonEnded();
  // f_RestauraAposIdentificar decides from script, configuration, logon result, message-centre
  // restriction and the minimised state whether the window comes back from minimised.
  if (f_RestauraAposIdentificar(v_Controller.script(), cfg, engine.session.v_Logado,
                                engine.session.v_RegRespLogon.v_RestrCentralMsg, v_Minimised)) {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  refreshCommands();
}

// ---------------------------------------------------------------- connection

void TfrmPrincVelmarCl::p_Reconectar() {
  // Polling stops and the engine hook is reinstalled. The named controller step loops on
  // connecting to the configured server and TCP port, and Stop can cancel it. When the session was
  // logged on, the logon is run again under the same cancel control.
  setStatusMessage({});
  v_Polling->stop();
  TfrCliente& engine = v_Controller.engine();
  engine.hooks.v_PtTmFechaConexao = [this] { tmFechaConexao.start(); };
  // connected starts false, so if the step does not run, the failure message is shown.
  bool connected = false;
  v_Controller.run(QStringLiteral("Reconectar"), [&](TfrCliente& e) {
    const T_RegCfgCliente& cfg = e.v_RegCfgCliente();
    connected = e.f_LoopConectar(e.SockSincrono(), cfg.v_Servidor, v_StopControl.get(), cfg.v_PortaTcp);
    if (connected && e.session.v_Logado) e.f_ReexecutaLogin(v_StopControl.get());
  });
  if (connected) {
    v_Polling->onReconnected();
  } else {
    std::string text = "Erro: Conex\u00E3o com servidor n\u00E3o efetuada";
    // The engine's TCP error text is appended in brackets when there is one.
    if (!engine.v_Erro.v_MsgErroTcp.empty()) text += " [" + engine.v_Erro.v_MsgErroTcp + "]";
    p_Aviso(text, true);
  }
  raise();
  activateWindow();
  p_AtualizaStatusConexao();
}

// perguntar asks for confirmation unless the script carries v_IdParam. Answering no restores the
// polling and leaves the connection alone. desconecta is passed straight to p_FinalizaConexao.
void TfrmPrincVelmarCl::p_Desconectar(bool perguntar, bool desconecta) {
  v_Polling->stop();
  setStatusMessage({});
  if (perguntar && !v_Controller.script().v_IdParam &&
      !f_Pergunta("Confirma desconex\u00E3o do sistema?", "Aten\u00E7\u00E3o")) {
    v_Polling->applyPollingRule();
    p_AtualizaStatusConexao();
    return;
  }
  closeAllChildren();
  TfrCliente& engine = v_Controller.engine();
  engine.p_FinalizaConexao(engine.SockSincrono(), desconecta);
  v_Polling->onDisconnected();
  p_AtualizaStatusConexao();
}

// Runs shortly after the engine's connection-closed hook fires. A nonzero TCP code produces a
// warning when interaction is allowed: a code of 5, for example, shows "5 - Conexão fechada: "
// followed by the engine's text.
void TfrmPrincVelmarCl::tmFechaConexaoTimer() {
  tmFechaConexao.stop();
  p_AtualizaStatusConexao();
  const EngineErrorState& error = v_Controller.engine().v_Erro;
  if (error.v_CodErroTcp != 0 && mayInteract())
    p_Aviso(std::to_string(error.v_CodErroTcp) + " - Conex\u00E3o fechada: " + error.v_MsgErroTcp, true);
}

// An empty file name does nothing. Macros are expanded, and a relative result is taken from the
// program folder. A missing file is ignored without a word; a file that QImageReader cannot decode
// warns with the reader's error text.
void TfrmPrincVelmarCl::loadPartnerLogo() {
  ConfiguracaoCliente& config = v_Controller.config();
  const std::string& name = config.v_RegCfgCliente.v_NomeArqLogoParceiro;
  if (name.empty()) return;
  // A bare name is the program folder's.
  QString path = qs(config.f_ExpandeMacros(name));
  if (QFileInfo(path).isRelative()) path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
  if (!QFileInfo::exists(path)) return;
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    if (mayInteract())
      p_Aviso("Arquivo \"" + name + "\" corrompido: " + reader.errorString().toStdString(), true);
    return;
  }
  pnFundo->setPartnerLogo(QPixmap::fromImage(image));
}

// Once unlocked, the permissions stay unlocked for the life of the window. The typed text is
// compared without regard to case. A cancelled prompt or an empty configured password never
// unlocks. The refresh follows because permissionsUnlocked is part of the snapshot.
void TfrmPrincVelmarCl::askEnablingPassword() {
  if (v_PermissionsUnlocked) return;
  const std::string& expected = v_Controller.config().v_RegCfgCliente.v_SenhaHabilitacao;
  bool ok = false;
  const QString typed = QInputDialog::getText(this, QStringLiteral("Configurar Habilita\u00E7\u00F5es"),
                                              QStringLiteral("Senha:"), QLineEdit::Password, {}, &ok);
  if (ok && !expected.empty() && typed.compare(qs(expected), Qt::CaseInsensitive) == 0) v_PermissionsUnlocked = true;
  refreshCommands();
}

// ---------------------------------------------------------------- polling host

bool TfrmPrincVelmarCl::identify() {
  // The polling's identification is the automatic logon; its result is whether the session ended
  // up logged on.
  p_Identificar(true);
  return v_Controller.engine().session.v_Logado;
}

void TfrmPrincVelmarCl::setStatusText(const std::string& text) { setStatusMessage(qs(text)); }

void TfrmPrincVelmarCl::beep() { QApplication::beep(); }

void TfrmPrincVelmarCl::newFilesFound() {
  if (v_Dialogs.notifyNewFiles) v_Dialogs.notifyNewFiles();
}

// Null when the kind was never opened, when its QPointer has become null, or when the widget is
// not a ChildWindow.
ChildWindow* TfrmPrincVelmarCl::openChildWindow(ChildKind kind) const {
  auto it = v_Children.find(kind);
  if (it == v_Children.end() || !it->second) return nullptr;
  return dynamic_cast<ChildWindow*>(it->second->widget());
}

bool TfrmPrincVelmarCl::inboxOpen() const { return openChildWindow(ChildKind::Inbox) != nullptr; }

// Only an inbox that is already open re-runs its first query; a closed inbox is not opened.
void TfrmPrincVelmarCl::refreshInbox() {
  if (ChildWindow* inbox = openChildWindow(ChildKind::Inbox)) inbox->request(ChildRequest::FirstQuery);
}

// Unlike p_VerCaixaEntrada, this makes no logon check and sends no polling notice; it only
// un-minimises the window and opens the inbox.
void TfrmPrincVelmarCl::showInbox() {
  show();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  openChild(ChildKind::Inbox);
}

// A closed inbox counts as 0 marked rows.
int TfrmPrincVelmarCl::inboxMarkedRows() const {
  ChildWindow* inbox = openChildWindow(ChildKind::Inbox);
  return inbox ? inbox->listState().marked : 0;
}

void TfrmPrincVelmarCl::receiveMarked() {
  if (ChildWindow* inbox = openChildWindow(ChildKind::Inbox)) inbox->perform(Command::ReceiveButton);
}

// The Stop control is owned by the window, and the pointer handed out is valid only as long as the
// window lives.
TBotaoCancelar* TfrmPrincVelmarCl::cancelControl() { return v_StopControl.get(); }

// ---------------------------------------------------------------- minimise, restore, close

void TfrmPrincVelmarCl::changeEvent(QEvent* event) {
  // When the window is minimised and a tray icon exists, the window hides 100 ms later unless
  // v_MantemVisivel is set. That flag, set by restoreRequest when it re-shows a hidden window, is
  // cleared at the next minimise. v_Minimised feeds the restore decision in p_Identificar.
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (windowState() & Qt::WindowMinimized) {
    v_Minimised = true;
    if (!v_MantemVisivel && v_Tray) tmEsconde.start();
    v_MantemVisivel = false;
  } else {
    v_Minimised = false;
  }
}

// A window hidden to the tray is shown first. The state then drops the minimised bit and asks for
// activation, and the window is raised above others.
void TfrmPrincVelmarCl::restoreRequest() {
  if (isHidden()) {
    show();
    v_MantemVisivel = true;
  }
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  raise();
  activateWindow();
}

void TfrmPrincVelmarCl::closeEvent(QCloseEvent* event) {
  TfrCliente& engine = v_Controller.engine();
  // 1. Refused during a query or a transaction: only the pending connection
  // attempt is cancelled.
  if (v_Polling->runningCalls() > 0 || v_Controller.busy()) {
    // Cancelling the pending connection attempt is the only effect of a refused close; the window
    // stays open.
    engine.p_CancelaConexaoEmAndamento();
    event->ignore();
    return;
  }
  // 2. The question.
  if (!v_Controller.script().v_IdParam && mayInteract() &&
      !f_Pergunta("Deseja encerrar este programa", "Aten\u00E7\u00E3o")) {
    event->ignore();
    return;
  }
  // 3. Accept; end the connection; stop the timers.
  disconnect(tvVelmarion, nullptr, this, nullptr);
  engine.p_CancelaConexaoEmAndamento();
  event->accept();
  v_FechaAplicacao = true;
  // Only a live connection is ended, with desconecta set.
  if (engine.SockSincrono().Connected()) engine.p_FinalizaConexao(engine.SockSincrono(), true);
  tmActivate.stop();
  tmFechaConexao.stop();
  tmExecutaTxRx.stop();
  tmEncerraPrograma.stop();
  v_Polling->stop();
  // 4. The work folders.
  if (v_Dialogs.cleanWorkFolders) v_Dialogs.cleanWorkFolders();
  closeAllChildren();
  emit closed();
}

}  // namespace velmar
