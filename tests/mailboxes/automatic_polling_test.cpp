// Automatic inbox polling: the polling rule, the timer's ticks and guards
// (headless, ticks driven by hand), and the queries against the real
// exchange server: the status line, the alarm, the question and its answer,
// the date each query sends, and the resets of a new logon.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/controller_fixture.h"
#include "common/event_wait.h"
#include "common/message_box.h"
#include "config/script_state.h"
#include "mailboxes/automatic_polling.h"
#include "mailboxes/mailbox_commands.h"
#include "mailboxes/modal_dialog_flag.h"
#include "session/cliente_engine.h"
#include "transfer/session_transfers.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::ControllerSession;
using test::ExchangeServer;
using test::SignalRecorder;

// The window parts, recorded: "status", "beep", "notify", "refresh",
// "show", "receive", "identify".
struct RecordingHost : AutomaticPollingHost {
  explicit RecordingHost(SessionController& c) : controller(c) {}
  // identify only records the call and reports the controller's logged-on state; it performs no
  // logon, so a query made while logged off still finds the session logged off afterwards, as the
  // busy-mailbox test expects.
  bool identify() override {
    events.push_back("identify");
    return controller.loggedOn();
  }
  void setStatusText(const std::string& text) override {
    status = text;
    events.push_back("status");
  }
  void beep() override { events.push_back("beep"); }
  void newFilesFound() override { events.push_back("notify"); }
  bool inboxOpen() const override { return open; }
  void refreshInbox() override { events.push_back("refresh"); }
  // Showing sets open, so a later query in the same test sees an open inbox and refreshes before
  // showing; in the new-files test the first accepted question gives "show" and the next gives
  // "refresh show".
  void showInbox() override {
    events.push_back("show");
    open = true;
  }
  // marked is what the polling reads as the inbox's marked rows; the configuration test sets it to
  // 2 before each case, and in every case that shows the inbox with automatic receiving on,
  // "receive" follows "show".
  int inboxMarkedRows() const override { return marked; }
  void receiveMarked() override { events.push_back("receive"); }

  // Every event is followed by one space, so expected strings such as "beep status notify " end in
  // a space, and an empty list gives "".
  std::string all() const {
    std::string s;
    for (const std::string& e : events) s += e + " ";
    return s;
  }
  // open and marked are left alone, so a test that wants a closed inbox after a clear must set
  // open itself, as the last logon of the new-files test does.
  void clear() {
    events.clear();
    status.clear();
  }

  // A reference: the session must outlive the host, which every test keeps by declaring the host
  // after its session.
  SessionController& controller;
  std::vector<std::string> events;
  std::string status;
  bool open = false;
  int marked = 0;
};

// Answers the questions of the message boxes from a list (No when it runs
// out) and keeps them; installed for one test.
class ScriptedQuestions {
 public:
  // The presenter holds this object by reference, so it must outlive every message box shown while
  // it is installed; the destructor puts the headless box back at the end of the test.
  ScriptedQuestions() {
    struct Presenter : MessagePresenter {
      explicit Presenter(ScriptedQuestions& o) : owner(o) {}
      MessageResult show(const std::string& text, MessageKind kind, const std::string& caption, int,
                         MessageAlignment) override {
        // Other kinds of box are closed and not recorded, so asked holds questions only and its
        // size counts how often the polling asked.
        if (kind != MessageKind::Question) return MessageResult::Close;
        // Kept as "caption: text", the form the new-files test builds from kQuestionTitle and
        // kQuestion.
        owner.asked.push_back(caption + ": " + text);
        // With the list empty every question gets No, so a case with no answers can still meet a
        // question without blocking.
        bool yes = false;
        if (!owner.answers.empty()) {
          yes = owner.answers.front();
          owner.answers.pop_front();
        }
        return yes ? MessageResult::Yes : MessageResult::No;
      }
      ScriptedQuestions& owner;
    };
    setMessagePresenter(std::make_unique<Presenter>(*this));
  }
  ~ScriptedQuestions() { setMessagePresenter(std::make_unique<HeadlessMessageBox>()); }

  std::deque<bool> answers;
  std::vector<std::string> asked;
};

// Turns on everything the rule needs, with an interval of 5 minutes: the tick tests start at 4 so
// that one tick reaches it. The alarm and the message are on and automatic receiving is off, so a
// found file gives "beep status notify" and one question.
void enablePolling(SessionController& c) {
  T_RegCfgCliente& cfg = c.config().v_RegCfgCliente;
  cfg.v_HabCaixaEntrada = true;
  cfg.v_ConsultaAutomatica = true;
  cfg.v_IntervaloConsulta = 5;
  cfg.v_SoarAlarme = true;
  cfg.v_MostrarMensagem = true;
  cfg.v_RxAut = false;
  cfg.v_IniciaFuncao = false;
}

// ---- Headless: the rule and the ticks ----

TEST(AutomaticPolling, TheRuleStartsAndStopsTheTimer) {
  // Each case turns off one condition after enablePolling; only the case that changes nothing
  // keeps the timer running.
  const struct {
    const char* what;
    std::function<void(SessionController&)> change;
    bool runs;
  } cases[] = {
      {"everything on", [](SessionController&) {}, true},
      {"inbox disabled", [](SessionController& c) { c.config().v_RegCfgCliente.v_HabCaixaEntrada = false; }, false},
      {"queries blocked by the logon answer",
       [](SessionController& c) { c.engine().session.v_RegRespLogon.v_BloqConsultaArquivos = true; }, false},
      {"automatic query off", [](SessionController& c) { c.config().v_RegCfgCliente.v_ConsultaAutomatica = false; },
       false},
      {"a script runs", [](SessionController& c) { c.script().v_Ativo = true; }, false},
  };
  for (const auto& c : cases) {
    // A fresh session for each case, so one case's change cannot reach the next.
    ControllerSession s(1);
    enablePolling(*s.controller);
    RecordingHost host(*s.controller);
    // The third argument is the timer's period and the fourth the short interval a forced query
    // sets; the forced-query test sees 1000 after forcing and 60000 after the next tick.
    AutomaticPolling polling(*s.controller, host, 60000, 1000);
    c.change(*s.controller);
    EXPECT_EQ(polling.pollingRule(), c.runs) << c.what;
    polling.applyPollingRule();
    EXPECT_EQ(polling.timerActive(), c.runs) << c.what;
    // The interval stays at the period whether the rule starts the timer or not.
    EXPECT_EQ(polling.timerInterval(), 60000) << c.what;
  }
}

// A tick adds a minute only while logged on and no script runs (4 stays 4 otherwise); it queues
// the query only when the count reaches the interval of 5 and neither a query, the inbox nor a
// transaction is busy, though those still count the minute (4 becomes 5).
TEST(AutomaticPolling, ATickQueuesTheQueryOnlyWhenDueAndNothingElseRuns) {
  const struct {
    const char* what;
    int minutesBefore;
    std::function<void(SessionController&, AutomaticPolling&)> change;
    bool queued;
    int minutesAfter;
  } cases[] = {
      {"due", 4, [](SessionController&, AutomaticPolling&) {}, true, 5},
      {"not yet due", 3, [](SessionController&, AutomaticPolling&) {}, false, 4},
      {"logged off", 4, [](SessionController& c, AutomaticPolling&) { c.engine().session.v_Logado = false; }, false, 4},
      {"a script runs", 4, [](SessionController& c, AutomaticPolling&) { c.script().v_Ativo = true; }, false, 4},
      {"a query runs", 4,
       [](SessionController& c, AutomaticPolling&) { c.engine().v_Erro.v_ConsultandoAut = true; }, false, 5},
      {"the inbox is busy", 4, [](SessionController&, AutomaticPolling& p) { p.v_ChamouCaixaDeEntrada = true; },
       false, 5},
      // The outbox stops the query itself, not the tick.
      {"the outbox is busy", 4, [](SessionController&, AutomaticPolling& p) { p.v_ChamouCaixaDeSaida = true; },
       true, 5},
      {"a transaction runs", 4,
       [](SessionController& c, AutomaticPolling&) { c.engine().transaction.v_ExecutandoTransacao = true; }, false,
       5},
  };
  for (const auto& c : cases) {
    ControllerSession s(1);
    enablePolling(*s.controller);
    s.controller->engine().session.v_Logado = true;
    RecordingHost host(*s.controller);
    AutomaticPolling polling(*s.controller, host, 60000, 1000);
    polling.v_MinutosPassados = c.minutesBefore;
    c.change(*s.controller, polling);
    polling.tmConsultaAutomaticaTimer();
    // runningCalls counts queued queries; queryRunning is also true when the engine's flag was
    // already set by the case.
    EXPECT_EQ(polling.runningCalls(), c.queued ? 1 : 0) << c.what;
    // For the "a query runs" case nothing is queued, yet queryRunning still reads true from the
    // engine flag the case set.
    EXPECT_EQ(polling.queryRunning(), c.queued || s.controller->engine().v_Erro.v_ConsultandoAut) << c.what;
    EXPECT_EQ(polling.v_MinutosPassados, c.minutesAfter) << c.what;
    s.controller->engine().transaction.v_ExecutandoTransacao = false;
    s.controller->engine().v_Erro.v_ConsultandoAut = false;
  }
  // A modal dialog holds the query back for as long as it is open.
  ControllerSession s(1);
  enablePolling(*s.controller);
  s.controller->engine().session.v_Logado = true;
  RecordingHost host(*s.controller);
  AutomaticPolling polling(*s.controller, host, 60000, 1000);
  polling.v_MinutosPassados = 4;
  {
    // While the guard lives, a due tick queues nothing; once it goes out of scope the next tick
    // queues the query.
    ModalDialogGuard dialog;
    polling.tmConsultaAutomaticaTimer();
    EXPECT_EQ(polling.runningCalls(), 0);
  }
  polling.tmConsultaAutomaticaTimer();
  EXPECT_EQ(polling.runningCalls(), 1);
}

TEST(AutomaticPolling, AForcedQueryIsDueAtTheNextTickAndTheTimerReturnsToItsPeriod) {
  ControllerSession s(1);
  enablePolling(*s.controller);
  s.controller->engine().session.v_Logado = true;
  RecordingHost host(*s.controller);
  AutomaticPolling polling(*s.controller, host, 60000, 1000);
  polling.applyPollingRule();
  // Forcing sets the count to the interval (5) and the timer to the short 1000, so the next tick
  // is due at once and puts the period back.
  polling.p_ForcaConsultaAutomatica();
  EXPECT_TRUE(polling.timerActive());
  EXPECT_EQ(polling.timerInterval(), 1000);
  EXPECT_EQ(polling.v_MinutosPassados, 5);
  polling.tmConsultaAutomaticaTimer();
  EXPECT_EQ(polling.timerInterval(), 60000);
  EXPECT_EQ(polling.runningCalls(), 1);
}

// dateReset means the last query date goes back to 0; questionReset means a declined question may
// be asked again. Only a configuration change does both.
TEST(AutomaticPolling, EventsResetTheDateAndTheDeclinedQuestion) {
  const struct {
    const char* what;
    void (AutomaticPolling::*event)();
    bool dateReset, questionReset;
  } cases[] = {
      {"reconnection", &AutomaticPolling::onReconnected, true, false},
      {"disconnection", &AutomaticPolling::onDisconnected, true, false},
      {"configuration change", &AutomaticPolling::onConfigurationChanged, true, true},
      {"server list opened", &AutomaticPolling::onServerListOpened, false, true},
      {"logon starting", &AutomaticPolling::onLogonStarting, false, true},
  };
  for (const auto& c : cases) {
    ControllerSession s(1);
    enablePolling(*s.controller);
    RecordingHost host(*s.controller);
    AutomaticPolling polling(*s.controller, host, 60000, 1000);
    polling.v_UltimaDataConsulta = 45000.5;
    polling.v_NaoMostrarPorEnquanto = true;
    polling.v_MinutosPassados = 3;
    (polling.*c.event)();
    EXPECT_EQ(polling.v_UltimaDataConsulta == 0, c.dateReset) << c.what;
    EXPECT_EQ(!polling.v_NaoMostrarPorEnquanto, c.questionReset) << c.what;
  }
  // A configuration change also zeroes the minute count and applies the rule again, which starts
  // the timer; a logon starting stops it.
  ControllerSession s(1);
  enablePolling(*s.controller);
  RecordingHost host(*s.controller);
  AutomaticPolling polling(*s.controller, host, 60000, 1000);
  polling.v_MinutosPassados = 3;
  polling.onConfigurationChanged();
  EXPECT_EQ(polling.v_MinutosPassados, 0);
  EXPECT_TRUE(polling.timerActive()) << "the rule applies again";
  polling.onLogonStarting();
  EXPECT_FALSE(polling.timerActive());
}

// ---- Against the exchange server ----

struct Users {
  // Members are built in declaration order, so server exists before ana and bruno take its port,
  // and ana before anaTransfers. Only bruno polls; a failed logon of ana throws, so the test stops
  // before any query.
  Users() : ana(server.port()), bruno(server.port()), anaTransfers(*ana.controller) {
    enablePolling(*bruno.controller);
    if (!ana.logon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword))
      throw std::runtime_error("logon failed: " + ana.errorLog());
  }
  // ANA sends a file to BRUNO.
  void send(const std::string& name) {
    // Each sent file holds "conteúdo de <name>" and goes to kUser, the account bruno logs on with.
    const fs::path p = ana.root / "envio" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "conteúdo de " << name << "\n";
    SendRequest r;
    r.path = p.string();
    r.subject = name;
    r.addressees = {ExchangeServer::kUser};
    const SendOutcome out = sendFile(*ana.controller, r);
    // An ASSERT here leaves only send, not the test; the caller carries on after a failed send.
    ASSERT_EQ(out.code, 0) << out.message << ana.errorLog();
  }
  // BRUNO's identification as the window runs it around the logon dialog.
  void logonBruno(AutomaticPolling& polling) {
    // onLogonStarting stops the timer and clears the declined question, so the logon's own first
    // query may ask again; onLogonEnded follows, after which the timer runs with a zero count.
    polling.onLogonStarting();
    ASSERT_TRUE(bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << bruno.errorLog();
    polling.onLogonEnded();
  }

  ExchangeServer server;
  ControllerSession ana;
  ControllerSession bruno;
  SessionTransfers anaTransfers;
};

TEST(AutomaticPolling, NewFilesAreToldAskedOnceAndTheAcceptedDateIsKept) {
  Users u;
  ScriptedQuestions questions;
  SessionController& bruno = *u.bruno.controller;
  SignalRecorder recorded(bruno);
  RecordingHost host(bruno);
  // A short forced interval of 20 lets the forced query below run soon after forcing.
  AutomaticPolling polling(bruno, host, 60000, 20);

  // The logon's own first query: nothing waits.
  u.logonBruno(polling);
  // The recorder's "polled:0" entry and an empty host together show the logon's query found
  // nothing to tell.
  EXPECT_NE(recorded.find("polled:0"), -1) << recorded.all();
  EXPECT_TRUE(host.events.empty()) << host.all();
  EXPECT_TRUE(polling.timerActive());
  EXPECT_EQ(polling.v_MinutosPassados, 0);

  u.send("um.txt");
  // A forced query runs at the next (short) tick; the timer then returns to
  // its period.
  questions.answers = {false};
  polling.p_ForcaConsultaAutomatica();
  // The forced query runs after the timer's tick, not within this call, so the test waits up to
  // 10000 for the status and for no call still running.
  ASSERT_TRUE(waitUntil([&] { return !host.status.empty() && polling.runningCalls() == 0; }, 10000))
      << host.all() << bruno.lastError().value_or(ErrorValue{}).v_Descricao;
  EXPECT_EQ(host.status, AutomaticPolling::kNewFilesStatus);
  // Declined, so no "show": only the alarm, the status line and the notice, in that order.
  EXPECT_EQ(host.all(), "beep status notify ");
  EXPECT_EQ(questions.asked, std::vector<std::string>{std::string(AutomaticPolling::kQuestionTitle) + ": " +
                                                      AutomaticPolling::kQuestion});
  EXPECT_TRUE(polling.v_NaoMostrarPorEnquanto);
  // A declined question keeps the date at 0, so the next query asks for every waiting file again.
  EXPECT_EQ(polling.v_UltimaDataConsulta, 0) << "declined: the date stays";
  EXPECT_EQ(polling.timerInterval(), 60000);
  EXPECT_FALSE(bruno.engine().v_Erro.v_ConsultandoAut);

  // Declined: later queries tell the status line and the alarm, and do not
  // ask again.
  host.clear();
  // This call runs the query at once; its events are read right after it.
  polling.p_ConsultaAutomaticaCaixaEntrada();
  EXPECT_EQ(host.all(), "beep status notify ");
  EXPECT_EQ(questions.asked.size(), 1u);

  // The next logon asks again; accepted, the inbox opens and the server's
  // date is kept for the next request.
  host.clear();
  questions.answers = {true};
  // The new logon clears the decline and its first query, still sending 0, finds um.txt again: the
  // second question, accepted, shows the inbox, which was closed so there is no refresh.
  u.logonBruno(polling);
  EXPECT_EQ(questions.asked.size(), 2u);
  EXPECT_EQ(host.all(), "beep status notify show ");
  EXPECT_FALSE(polling.v_NaoMostrarPorEnquanto);
  // The date the server returned with the accepted query; later queries send it.
  const TDateTime accepted = polling.v_UltimaDataConsulta;
  EXPECT_GT(accepted, 0);

  // Nothing arrived since that date.
  host.clear();
  // Sent with the accepted date, the query finds nothing newer: no events, and the date does not
  // move.
  polling.p_ConsultaAutomaticaCaixaEntrada();
  EXPECT_TRUE(host.events.empty()) << host.all();
  EXPECT_EQ(polling.v_UltimaDataConsulta, accepted);

  // A file sent now is newer: found, and with the inbox open it is
  // refreshed before it is shown.
  u.send("dois.txt");
  questions.answers = {true};
  // The inbox is open since the last show, so it is refreshed before it is shown again; the third
  // question is asked here.
  polling.p_ConsultaAutomaticaCaixaEntrada();
  EXPECT_EQ(host.all(), "beep status notify refresh show ");
  EXPECT_GT(polling.v_UltimaDataConsulta, accepted);

  // A new session's first query asks for every waiting file again, not
  // since the date the previous session accepted: both files still wait.
  host.clear();
  // Closed again and declined, so this logon's query would give no "show"; its question is the
  // fourth.
  host.open = false;
  questions.answers = {false};
  u.logonBruno(polling);
  EXPECT_EQ(host.status, AutomaticPolling::kNewFilesStatus) << "the first query sent the old date";
  EXPECT_EQ(questions.asked.size(), 4u);
  // The new session sent 0 and found both files; the decline leaves the date at 0.
  EXPECT_EQ(polling.v_UltimaDataConsulta, 0);
}

TEST(AutomaticPolling, ShowingAndReceivingFollowTheConfiguration) {
  Users u;
  ScriptedQuestions questions;
  SessionController& bruno = *u.bruno.controller;
  RecordingHost host(bruno);
  AutomaticPolling polling(bruno, host, 60000, 1000);
  // Logged on directly, without the logon events, so the timer is not touched.
  ASSERT_TRUE(u.bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << u.bruno.errorLog();
  u.send("um.txt");

  const struct {
    bool show, receive, alarm;
    std::deque<bool> answers;
    std::size_t questions;
    const char* events;
  } cases[] = {
      {true, false, true, {true}, 1, "beep status notify refresh show "},
      {true, false, false, {false}, 1, "status notify "},
      // Received without a question.
      {false, true, true, {}, 0, "beep status notify refresh show receive "},
      {true, true, true, {true}, 1, "beep status notify refresh show receive "},
      {true, true, true, {false}, 1, "beep status notify "},
      // Only the status line and the alarm.
      {false, false, true, {}, 0, "beep status notify "},
  };
  // Each case applies its configuration through onConfigurationChanged, which clears the date and
  // the declined question, so um.txt is found again in every case. The inbox is open with 2 marked
  // rows, so a show comes with a refresh and, with receiving on, a receive.
  for (const auto& c : cases) {
    T_RegCfgCliente& cfg = bruno.config().v_RegCfgCliente;
    cfg.v_MostrarMensagem = c.show;
    cfg.v_RxAut = c.receive;
    cfg.v_SoarAlarme = c.alarm;
    polling.onConfigurationChanged();
    host.clear();
    host.open = true;
    host.marked = 2;
    questions.asked.clear();
    questions.answers = c.answers;
    // Show on and receive off asks and shows on Yes; receive on alone receives without asking;
    // both on ask and, on No, skip both show and receive; the alarm off drops "beep".
    polling.p_ConsultaAutomaticaCaixaEntrada();
    EXPECT_EQ(host.all(), c.events) << "show " << c.show << " receive " << c.receive;
    EXPECT_EQ(questions.asked.size(), c.questions) << "show " << c.show << " receive " << c.receive;
  }
}

TEST(AutomaticPolling, ABusyMailboxStopsTheQueryBeforeItIsSent) {
  Users u;
  ScriptedQuestions questions;
  SessionController& bruno = *u.bruno.controller;
  SignalRecorder recorded(bruno);
  RecordingHost host(bruno);
  AutomaticPolling polling(bruno, host, 60000, 1000);
  ASSERT_TRUE(u.bruno.logon(ExchangeServer::kUser, ExchangeServer::kUserPassword)) << u.bruno.errorLog();
  u.send("um.txt");
  // Runs the same check for the inbox's and the outbox's busy flag, reached through pointers to
  // members.
  for (bool AutomaticPolling::*busy : {&AutomaticPolling::v_ChamouCaixaDeEntrada, &AutomaticPolling::v_ChamouCaixaDeSaida}) {
    recorded.events.clear();
    // Set to the interval so the query would otherwise be due.
    polling.v_MinutosPassados = 5;
    polling.*busy = true;
    polling.p_ConsultaAutomaticaCaixaEntrada();
    // No "start:2012" entry is recorded, the sign that the query was stopped before it was sent.
    EXPECT_EQ(recorded.find("start:2012"), -1) << recorded.all();
    // The count goes back to 0 so a whole interval passes before the next try, and the host is
    // told nothing.
    EXPECT_EQ(polling.v_MinutosPassados, 0) << "a full interval before the next";
    EXPECT_TRUE(host.events.empty()) << host.all();
    polling.*busy = false;
  }
  // Logged off, the query runs the identification first; still logged off,
  // it sends nothing.
  ASSERT_TRUE(bruno.logoff());
  recorded.events.clear();
  // Logged off, the query asks the host to identify; the host reports still logged off, so nothing
  // is sent and only "identify" is recorded.
  polling.p_ConsultaAutomaticaCaixaEntrada();
  EXPECT_EQ(host.all(), "identify ");
  EXPECT_EQ(recorded.find("start:2012"), -1) << recorded.all();
}

}  // namespace
}  // namespace velmar
