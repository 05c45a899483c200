#pragma once
// The main window (TfrmPrincVelmarCl, "Velmarion  - Central de Arquivos"):
// the frame every mailbox and history list opens in. It owns the start-up
// step, the identification, the connection commands and status panels, the
// automatic inbox polling, the command bars (dispatched to the active child
// window) and the orderly end. Its rules live in the core (program start,
// command states, folder tree, status panels, polling); this class shows
// them and wires the controls.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "gui/child_window_registry.h"
#include "mailboxes/automatic_polling.h"
#include "mailboxes/command_states.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmar {

class ChildWindow;
class LogoPanel;
class SessionController;
class TBotaoCancelar;

// The dialogs of other windows the main window opens.
struct MainWindowDialogs {
  // The logon dialog with its caption and the automatic flag; the engine
  // tells whether it logged on.
  std::function<void(bool automatic)> logon;
  std::function<void()> changePassword;
  std::function<void()> about;
  // Starts another instance of the program ("Nova &Janela").
  std::function<void()> newWindow;
  // Empties the work folders at the end (when no other instance uses them).
  std::function<void()> cleanWorkFolders;
  // Tells the desktop that polling found new files.
  std::function<void()> notifyNewFiles;
};

class TfrmPrincVelmarCl : public QMainWindow, private AutomaticPollingHost {
  Q_OBJECT

 public:
  TfrmPrincVelmarCl(SessionController& controller, ChildWindowRegistry registry,
                    MainWindowDialogs dialogs, QWidget* parent = nullptr);
  ~TfrmPrincVelmarCl() override;

  // ---- Public operations ----
  void p_Identificar(bool automatico);
  void p_VerCaixaEntrada(bool forcaConsulta);
  void p_VerCaixaSaida(bool compoeMensagem);
  // Opens (or brings forward) the child window of `kind`; false when none is registered.
  bool openChild(ChildKind kind, bool forceQuery = false);
  void p_Reconectar();
  void p_Desconectar(bool perguntar, bool desconecta);
  void p_AtualizaStatusConexao();
  // The commands' states for a transaction running (false) or ended (true)
  // in the outbox (1), the inbox (2) or elsewhere (0).
  void p_EnableControles(bool enabled, int txrx);
  // Status panel 3.
  void setStatusMessage(const QString& text);
  QString statusMessage() const;
  // Another start of the program asked this one to come forward.
  void restoreRequest();
  // The stop control ("Parar") that cancels the running transaction.
  TBotaoCancelar* stopControl() const { return v_StopControl.get(); }

  AutomaticPolling& polling() { return *v_Polling; }
  ChildWindow* activeChild() const;
  QAction* action(Command command) const;
  bool minimised() const { return v_Minimised; }
  // The program is closing (the application's exception handler asks).
  bool closing() const { return v_FechaAplicacao; }
  // Runs the start-up step now instead of at the timer (tests).
  void runStartupStep() { tmActivateTimer(); }
  // The script runner handed its inbox / outbox section to that window,
  // which clears the flag when the section is done.
  bool v_ExecutandoScriptRx = false;
  bool v_ExecutandoScriptTx = false;
  bool scriptRunnerActive() const { return tmExecutaTxRx.isActive(); }
  bool endTimerActive() const { return tmEncerraPrograma.isActive(); }

 signals:
  // The start-up step ran (the splash window closes then).
  void startupStepRan();
  // The window accepted to close: the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // AutomaticPollingHost
  bool identify() override;
  void setStatusText(const std::string& text) override;
  void beep() override;
  void newFilesFound() override;
  bool inboxOpen() const override;
  void refreshInbox() override;
  void showInbox() override;
  int inboxMarkedRows() const override;
  void receiveMarked() override;
  TBotaoCancelar* cancelControl() override;
  ChildWindow* openChildWindow(ChildKind kind) const;

  QAction* makeAction(Command command);
  void buildBars();
  void buildMenus();
  void buildStatusBar();
  void buildTree();
  void applySwitches();
  void refreshCommands();
  CommandSnapshot snapshot() const;
  void onCommand(Command command);
  void onMenuAboutToShow();
  void toggleBar(Command command);
  void dispatchToChild(Command command);
  void setViewStyle(int style);
  void openHelp(int topic);
  void onTreeSelection();
  void selectTreeNodes(int image);
  void onSubWindowActivated(QMdiSubWindow* window);
  void closeAllChildren();
  void showBackground(bool show);
  void tmActivateTimer();
  void tmFechaConexaoTimer();
  void tmExecutaTxRxTimer();
  void tmEncerraProgramaTimer();
  void p_FuncaoInicial();
  void askEnablingPassword();
  // The partner's logo at the foot of the background panel.
  void loadPartnerLogo();
  bool mayInteract() const;

  SessionController& v_Controller;
  ChildWindowRegistry v_Registry;
  MainWindowDialogs v_Dialogs;
  std::unique_ptr<AutomaticPolling> v_Polling;
  std::unique_ptr<TBotaoCancelar> v_StopControl;

  std::map<Command, QAction*> v_Actions;
  std::map<ChildKind, QPointer<QMdiSubWindow>> v_Children;
  QToolBar* tbMestre = nullptr;
  QToolBar* tbFerramentas = nullptr;
  QMenu* v_FileMenu = nullptr;
  QMenu* v_EditMenu = nullptr;
  QMenu* v_ConnectMenu = nullptr;
  QMenu* v_ViewMenu = nullptr;
  QMenu* v_HistoryMenu = nullptr;
  QMenu* v_WindowsMenu = nullptr;
  QMenu* v_ConfigureMenu = nullptr;
  QSplitter* v_Splitter = nullptr;
  QWidget* pnBaseArvore = nullptr;
  QTreeWidget* tvVelmarion = nullptr;
  QStackedWidget* v_Stack = nullptr;
  LogoPanel* pnFundo = nullptr;
  QMdiArea* v_Mdi = nullptr;
  QWidget* pnExecScript = nullptr;
  QLabel* v_Panels[4] = {};
  // Minimising hides the window to it, where the desktop has a tray.
  QSystemTrayIcon* v_Tray = nullptr;

  QTimer tmActivate;
  QTimer tmFechaConexao;
  QTimer tmEsconde;
  QTimer tmExecutaTxRx;
  QTimer tmEncerraPrograma;

  bool v_PrimeiraVez = false;
  bool v_AtivouParametrosIniciais = false;
  bool v_FechaAplicacao = false;
  bool v_MantemVisivel = false;
  bool v_Minimised = false;
  bool v_TransactionRunning = false;
  bool v_LogonDialogOpen = false;
  bool vNovaExecucao = false;  // a script run restarts on the next server
  int v_LastEnabling = 0;
  bool v_PermissionsUnlocked = false;  // "Configurar Habilitações" answered right
  std::map<ChildKind, bool> v_Opening;  // the v_DentroVer... guards
};

}  // namespace velmar
