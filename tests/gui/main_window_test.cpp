// The main window driven as a user would, against the real exchange server:
// the start-up logon with remembered credentials, the status panels, the
// polling question opening the inbox, a dropped connection and
// "Re&conectar", closing refused while a query waits, and command states
// following the active child window.
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <deque>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "common/event_wait.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "gui/child_window.h"
#include "gui/list_child_window.h"
#include "mailboxes/text_list_model.h"
#include "gui/logon_window.h"
#include "mailboxes/mailbox_commands.h"
#include "modal_driver.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

using test::ControllerSession;
using test::ExchangeServer;
using test::ModalWatchdog;

// A registered inbox with nothing but its state: what the main window asks
// of a child window, recorded.
class FakeInbox : public QWidget, public ChildWindow {
 public:
  explicit FakeInbox(QWidget* parent) : QWidget(parent) {}
  // Reporting ChildKind::Inbox lets the main window treat this widget as the inbox for menus and
  // commands.
  ChildKind kind() const override { return ChildKind::Inbox; }
  ChildListState listState() const override { return state; }
  // Records each command and reports it handled, so a test can see what a menu action was routed
  // to.
  bool perform(Command command) override {
    performed.push_back(command);
    return true;
  }
  bool request(ChildRequest r) override {
    requests.push_back(r);
    return true;
  }
  ChildListState state;
  std::vector<Command> performed;
  std::vector<ChildRequest> requests;
};

// Answers questions from a list (No when it runs out) and records every box.
class ScriptedBoxes : public MessagePresenter {
 public:
  MessageResult show(const std::string& text, MessageKind kind, const std::string&, int,
                     MessageAlignment) override {
    shown.push_back(text);
    if (kind != MessageKind::Question) return MessageResult::Close;
    if (onQuestion) onQuestion();
    bool yes = false;
    if (!answers.empty()) {
      yes = answers.front();
      answers.pop_front();
    }
    return yes ? MessageResult::Yes : MessageResult::No;
  }
  std::deque<bool> answers;
  std::vector<std::string> shown;
  std::function<void()> onQuestion;
};

struct Window {
  // The ScriptedBoxes instance is handed to setMessagePresenter, and only a raw pointer is kept in
  // boxes. That pointer stays valid until the destructor installs another presenter.
  explicit Window(ControllerSession& s, bool registerInbox = true) : session(s) {
    auto owned = std::make_unique<ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
    s.controller->engine();
    ChildWindowRegistry registry;
    if (registerInbox)
      registry.add(ChildKind::Inbox, {.create = [this](QWidget* parent) {
                                        inbox = new FakeInbox(parent);
                                        return static_cast<QWidget*>(inbox);
                                      }});
    MainWindowDialogs dialogs;
    // Uses the real logon dialog. With remembered credentials and automatic mode, no ModalStep has
    // to answer it.
    dialogs.logon = [&s](bool automatic) { showLogonDialog(*s.controller, automatic); };
    // transfers is built before main and destroyed after it (see the destructor), so it outlives
    // the window that uses the same controller.
    transfers = std::make_unique<SessionTransfers>(*s.controller);
    main = std::make_unique<TfrmPrincVelmarCl>(*s.controller, std::move(registry), std::move(dialogs));
  }
  // The order matters: main goes first, then transfers. Only then is a HeadlessMessageBox
  // installed, so later tests never reach the ScriptedBoxes that boxes points to.
  ~Window() {
    main.reset();
    transfers.reset();
    setMessagePresenter(std::make_unique<HeadlessMessageBox>());
  }
  // Looks up status label i by its object name "stLinhaStatus<i>" (e.g. panel(2) finds
  // "stLinhaStatus2"). A missing label gives a null pointer.
  QString panel(int i) const {
    return main->findChild<QLabel*>(QStringLiteral("stLinhaStatus%1").arg(i))->text();
  }
  ControllerSession& session;
  ScriptedBoxes* boxes = nullptr;
  FakeInbox* inbox = nullptr;
  std::unique_ptr<SessionTransfers> transfers;
  std::unique_ptr<TfrmPrincVelmarCl> main;
};

// Sets the configuration to identify at start-up, enable the inbox and poll automatically at
// interval 5. It then saves the admin credentials with remembering on through p_GravaLogon. A
// failed ASSERT returns only from this helper.
void rememberAna(ControllerSession& s) {
  ConfiguracaoCliente& config = s.controller->config();
  T_RegCfgCliente& cfg = config.v_RegCfgCliente;
  cfg.v_Contexto = ExchangeServer::kContext;
  cfg.v_IniciaIdentificacao = true;
  cfg.v_HabCaixaEntrada = true;
  cfg.v_ConsultaAutomatica = true;
  cfg.v_IntervaloConsulta = 5;
  cfg.v_MostrarMensagem = true;
  cfg.v_IniciaFuncao = false;
  ASSERT_TRUE(config.p_GravaLogon(ExchangeServer::kAdmin, ExchangeServer::kContext, true,
                                  ExchangeServer::kAdminPassword));
}

// Uses a second, independent session on the same server to log on as the other user and send a
// file addressed to kAdmin. The session ends when the helper returns.
void sendToAna(int port, const char* name) {
  ControllerSession bruno(port);
  ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword));
  SessionTransfers transfers(*bruno.controller);
  const std::filesystem::path file = bruno.root / name;
  // The temporary stream is flushed and closed at the end of this statement, before sendFile reads
  // the file.
  std::ofstream(file) << "conteúdo de " << name;
  SendRequest request;
  request.path = file.string();
  request.subject = name;
  request.addressees = {ExchangeServer::kAdmin};
  ASSERT_EQ(sendFile(*bruno.controller, request).code, 0);
}

TEST(MainWindow, StartsLoggedOnWithRememberedCredentialsAndOpensTheInboxWhenPollingFindsFiles) {
  ExchangeServer server;
  ControllerSession s(server.port());
  rememberAna(s);
  ModalWatchdog watchdog;
  Window w(s);
  EXPECT_EQ(w.main->windowTitle(), "Velmarion  - Central de Arquivos");
  // Before any logon, the first panel reads disconnected and the user panel shows a placeholder.
  EXPECT_EQ(w.panel(0), "Desconectado ");
  EXPECT_EQ(w.panel(1), "********");

  // The start-up step logs on with what the logon dialog remembers.
  w.main->show();
  // Showing the window runs the start-up logon. The test waits until the session is logged on and
  // no transaction is running.
  ASSERT_TRUE(waitUntil([&] { return s.controller->loggedOn() && !s.controller->busy(); }, 15000));
  // Waits for the polling made at logon to finish, so the panels and the status line have settled.
  ASSERT_TRUE(waitUntil([&] { return w.main->polling().runningCalls() == 0; }, 10000));
  EXPECT_EQ(w.panel(0), "Conectado ");
  EXPECT_EQ(w.panel(1), ExchangeServer::kAdmin);
  EXPECT_EQ(w.panel(2), ExchangeServer::kContext);
  EXPECT_TRUE(w.main->action(Command::ConnectDisconnect)->isEnabled());
  EXPECT_FALSE(w.main->action(Command::ConnectReconnect)->isEnabled());
  EXPECT_TRUE(w.main->statusMessage().isEmpty()) << "nothing waited at the logon";

  // BRUNO sends; ANA's forced query tells the status line and asks; Yes
  // opens the registered inbox.
  sendToAna(server.port(), "relatorio.txt");
  // One Yes is queued, for the question the forced query is expected to ask.
  w.boxes->answers = {true};
  QString statusWhenAsked;
  // The status line is read while the question is open, because the answer can change it.
  w.boxes->onQuestion = [&] { statusWhenAsked = w.main->statusMessage(); };
  // Forces the inbox query now rather than waiting for the polling interval.
  w.main->polling().p_ForcaConsultaAutomatica();
  // inbox becomes non-null only when the Yes answer made the main window create the registered
  // inbox. The number of boxes shown is printed if the wait fails.
  ASSERT_TRUE(waitUntil([&] { return w.inbox != nullptr; }, 10000)) << w.boxes->shown.size();
  EXPECT_EQ(statusWhenAsked, "Há arquivo disponível ainda não recebido na caixa de entrada!!");
  ASSERT_FALSE(w.boxes->shown.empty());
  EXPECT_NE(w.boxes->shown.back().find("Deseja visualizá-lo(s) agora?"), std::string::npos);
  auto* mdi = w.main->findChild<QMdiArea*>();
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  EXPECT_EQ(mdi->subWindowList().front()->windowTitle(), "Arquivos disponíveis para o usuário corrente");
  EXPECT_GT(w.main->polling().v_UltimaDataConsulta, 0) << "the server's date is kept once the user looked";

  // The inbox active: the Edit menu's first entry and the inbox commands.
  w.inbox->state = {.rows = 3, .marked = 1, .focusedRow = true};
  // Emitting aboutToShow directly makes the main window refresh the Edit entries without opening
  // the menu.
  w.main->action(Command::EditMenu)->menu()->aboutToShow();
  EXPECT_EQ(w.main->action(Command::EditCopy)->text(), "&Copiar (Receber arquivo)");
  EXPECT_TRUE(w.main->action(Command::EditCopy)->isEnabled());
  // The File menu's receive entry must reach the child as ReceiveButton.
  w.main->action(Command::FileReceive)->trigger();
  ASSERT_FALSE(w.inbox->performed.empty());
  EXPECT_EQ(w.inbox->performed.back(), Command::ReceiveButton) << "the menu entry does what the button does";
}

TEST(MainWindow, ADroppedConnectionIsToldAndReconnectLogsOnAgain) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  // No inbox is registered, so nothing can open a child window in this test.
  Window w(s, false);
  ASSERT_TRUE(s.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword));
  // Called by hand because this logon bypasses the window's start-up step, which would otherwise
  // update the panels.
  w.main->p_AtualizaStatusConexao();
  EXPECT_EQ(w.panel(0), "Conectado ");

  // The server goes away, and comes back on another port.
  server.stop();
  // The main window must notice the dropped connection on its own and update the panel within 5 s.
  ASSERT_TRUE(waitUntil([&] { return w.panel(0) == "Desconectado "; }, 5000));
  EXPECT_TRUE(w.main->action(Command::ConnectReconnect)->isEnabled());
  EXPECT_FALSE(w.main->action(Command::ConnectDisconnect)->isEnabled());
  server.start();
  // The restarted server listens on a new port, so the client configuration is pointed at it
  // before reconnecting.
  s.controller->config().v_RegCfgCliente.v_PortaTcp = std::to_string(server.port());

  // Reconnect logs on again by itself; no logon dialog step is set up.
  w.main->action(Command::ConnectReconnect)->trigger();
  ASSERT_TRUE(waitUntil([&] { return w.panel(0) == "Conectado "; }, 10000));
  EXPECT_TRUE(s.controller->engine().session.v_Logado);
  EXPECT_FALSE(w.main->action(Command::ConnectReconnect)->isEnabled());
  EXPECT_TRUE(w.main->action(Command::ConnectDisconnect)->isEnabled());
}

TEST(MainWindow, ClosingIsRefusedWhileAQueryWaitsForItsAnswer) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-withhold", "2012"}});
  ControllerSession s(server.port());
  // A 3 s answer time-out bounds the wait for the query whose answer (2012) the server withholds.
  s.controller->config().v_RegCfgCliente.v_TimeOutRx = 3;
  ModalWatchdog watchdog;
  Window w(s, false);
  ASSERT_TRUE(s.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword));
  T_RegCfgCliente& cfg = s.controller->config().v_RegCfgCliente;
  // Both settings are needed for the inbox query below to actually send its request.
  cfg.v_HabCaixaEntrada = cfg.v_ConsultaAutomatica = true;
  w.main->show();

  bool refusedWhileWaiting = false;
  // Fires 300 ms later, while the query is still waiting for its answer. It records true only if
  // the controller is busy, close() is refused and the window stays visible.
  QTimer::singleShot(300, w.main.get(), [&] {
    refusedWhileWaiting = s.controller->busy() && !w.main->close() && w.main->isVisible();
  });
  // Returns only after the wait ends at the 3 s time-out, so the timer has run by the check below.
  w.main->polling().p_ConsultaAutomaticaCaixaEntrada();
  EXPECT_TRUE(refusedWhileWaiting);
  // The refused close must not have started shutting the window down.
  EXPECT_FALSE(w.main->closing());

  // Afterwards the question decides: No keeps the window.
  w.boxes->answers = {false};
  // Once nothing is pending, closing asks a question: the queued No keeps the window open.
  EXPECT_FALSE(w.main->close());
  EXPECT_TRUE(w.main->isVisible());
  w.boxes->answers = {true};
  // Yes lets close() succeed and puts the window into its closing state.
  EXPECT_TRUE(w.main->close());
  EXPECT_TRUE(w.main->closing());
}

TEST(MainWindow, AnUnattendedScriptLogsOnFinishesAndClosesTheProgram) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  T_Script& script = s.controller->script();
  script.v_Ativo = true;
  // The script runs invisibly and without interaction, and is set to close the program when it
  // ends.
  script.Execucao().v_Visivel = script.Execucao().v_Interagir = false;
  script.Execucao().v_EncerrarAoFim = true;
  t_ScriptIdentificacao& id = script.Identificacao();
  id.v_Ativa = true;
  id.v_Usuario = ExchangeServer::kUser;
  id.v_Senha = ExchangeServer::kUserPassword;
  id.v_Contexto = ExchangeServer::kContext;
  Window w(s, false);
  bool closed = false;
  // The flag is set from the window's closed signal, which the wait below polls.
  QObject::connect(w.main.get(), &TfrmPrincVelmarCl::closed, [&] { closed = true; });
  w.main->show();
  // The start-up step identifies with the script's identification and starts
  // the runner; with no mailbox section the run is over at its first tick,
  // the end timer then closes the window without asking.
  ASSERT_TRUE(waitUntil([&] { return closed; }, 15000));
  EXPECT_TRUE(script.v_Finalizou);
  EXPECT_TRUE(w.main->closing());
  // No box may have appeared at any point in the unattended run.
  EXPECT_TRUE(w.boxes->shown.empty()) << w.boxes->shown.front();
  EXPECT_FALSE(w.main->scriptRunnerActive());
}

TEST(MainWindow, APartnerLogoThatCannotBeReadIsToldByItsName) {
  ExchangeServer server;
  ControllerSession s(server.port());
  const std::filesystem::path logo = s.root / "parceiro.png";
  // The file has an image name but text content, so it cannot be read as a picture.
  std::ofstream(logo) << "not a picture";
  s.controller->config().v_RegCfgCliente.v_NomeArqLogoParceiro = logo.string();
  Window w(s, false);
  // Only the Window is built, never shown; building it is enough to raise the error box within 3
  // s.
  ASSERT_TRUE(waitUntil([&] { return !w.boxes->shown.empty(); }, 3000));
  // rfind with position 0 matches only at the start, making this a prefix test on the message.
  EXPECT_EQ(w.boxes->shown.front().rfind("Arquivo \"" + logo.string() + "\" corrompido: ", 0), 0u)
      << w.boxes->shown.front();
}

TEST(MainWindow, AListWindowOpensFromItsMenuTellsItsMarksAndAnswersTheListCommands) {
  ExchangeServer server;
  ControllerSession s(server.port());
  ModalWatchdog watchdog;
  auto owned = std::make_unique<ScriptedBoxes>();
  setMessagePresenter(std::move(owned));
  ChildWindowRegistry registry;
  ListChildWindow* list = nullptr;
  registry.add(ChildKind::Receipts, {.create = [&](QWidget* parent) {
                                              // The model has three rows, so the status totals
                                              // below read 3.
                                              auto rows = std::make_shared<TextListModel>(std::vector<ListColumn>{
                                                  {"Nome"}, {"Tamanho", ColumnKind::Integer}});
                                              rows->setRows({{"a.txt", "10"}, {"b.txt", "20"}, {"c.txt", "30"}});
                                              list = new ListChildWindow(ChildKind::Receipts, rows, parent);
                                              return static_cast<QWidget*>(list);
                                            }});
  // Empty dialogs: no logon dialog is wired up for this window.
  TfrmPrincVelmarCl main(*s.controller, std::move(registry), {});
  main.show();
  // Only the registered window has its entries; "&Janelas" waits for a window.
  EXPECT_TRUE(main.action(Command::ReceiptsAvailable)->isVisible());
  EXPECT_FALSE(main.action(Command::HistoryOutgoing)->isVisible());
  EXPECT_FALSE(main.action(Command::WindowsMenu)->isVisible());

  main.action(Command::ReceiptsButton)->trigger();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(main.action(Command::WindowsMenu)->isVisible());
  main.action(Command::EditMenu)->menu()->aboutToShow();
  // A non-inbox child gets the plain copy caption, unlike the inbox's "&Copiar (Receber arquivo)".
  EXPECT_EQ(main.action(Command::EditCopy)->text(), "&Copiar");
  EXPECT_TRUE(main.action(Command::EditSelectAll)->isEnabled());
  // Nothing is marked yet, so select-all is enabled and unselect-all is not.
  EXPECT_FALSE(main.action(Command::EditUnselectAll)->isEnabled());

  main.action(Command::EditSelectAll)->trigger();
  EXPECT_EQ(main.statusMessage(), "3 Arquivos Selecionados (Total de arquivos: 3)");
  EXPECT_FALSE(main.action(Command::EditSelectAll)->isEnabled());
  EXPECT_TRUE(main.action(Command::EditUnselectAll)->isEnabled());
  main.action(Command::EditUnselectAll)->trigger();
  EXPECT_EQ(main.statusMessage(), " (Total de arquivos: 3)");

  // The last list window gone, "&Janelas" hides again.
  main.findChild<QMdiArea*>()->closeAllSubWindows();
  // Subwindows are deleted through posted deferred deletes. Delivering them now lets the main
  // window see that the last child is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(main.action(Command::WindowsMenu)->isVisible());
  setMessagePresenter(std::make_unique<HeadlessMessageBox>());
}

}  // namespace
}  // namespace velmar
