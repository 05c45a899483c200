#pragma once
// Automatic inbox polling: a timer that, every `v_IntervaloConsulta` ticks
// of a minute while logged on, asks the server whether files not yet
// received wait (transaction 2012) and tells the user: the status line, the
// alarm, the question whether to see them now, and, when accepted or
// configured to, the inbox opened (and its marked rows received).
//
// The window parts stay behind AutomaticPollingHost. The window reports the
// events that reset the polling state (the logon, a reconnection, a
// disconnection, a configuration change, a server list opened by the user)
// and stops the timer while a dialog or a list operation runs, applying the
// polling rule again when it ends.
//
// Everything runs on the event loop's thread. A tick does not query in its
// own timer event: it queues the query as a call of its own (counted in
// runningCalls() until it returns), as transactions pump events while they
// wait.

#include <QObject>
#include <QTimer>

#include <string>

#include "common/date_time.h"

namespace velmar {

class SessionController;
class TBotaoCancelar;

// The window parts polling uses.
class AutomaticPollingHost {
 public:
  virtual ~AutomaticPollingHost() = default;
  // The identification (logon dialog) run automatically; whether the
  // session is logged on afterwards.
  virtual bool identify() = 0;
  // Status panel 3.
  virtual void setStatusText(const std::string& text) = 0;
  // The question tone, when the alarm is configured.
  virtual void beep() = 0;
  // New files were found (each query that finds some): the window may
  // notify the desktop.
  virtual void newFilesFound() {}
  virtual bool inboxOpen() const = 0;
  // Re-initialises the open inbox and runs its first query for files not
  // yet received.
  virtual void refreshInbox() = 0;
  // Shows the main window and opens the inbox (no forced query).
  virtual void showInbox() = 0;
  virtual int inboxMarkedRows() const = 0;
  // Receives the inbox's marked rows (normal reception, no question).
  virtual void receiveMarked() = 0;
  // The cancel control of the query's exchange ("Parar"); none by default.
  virtual TBotaoCancelar* cancelControl() { return nullptr; }
};

class AutomaticPolling {
 public:
  static constexpr int kPeriodMs = 60000;
  static constexpr int kForcedPeriodMs = 1000;
  static constexpr const char* kNewFilesStatus = "Há arquivo disponível ainda não recebido na caixa de entrada!!";
  static constexpr const char* kQuestion =
      "Há arquivo(s) disponível(is) ainda não recebido(s) na caixa de entrada. Deseja visualizá-lo(s) agora?";
  static constexpr const char* kQuestionTitle = "Novos arquivos na caixa de entrada";

  // Periods are injectable for tests: the nominal tick and the forced one.
  AutomaticPolling(SessionController& controller, AutomaticPollingHost& host, int periodMs = kPeriodMs,
                   int forcedPeriodMs = kForcedPeriodMs);
  ~AutomaticPolling();
  AutomaticPolling(const AutomaticPolling&) = delete;
  AutomaticPolling& operator=(const AutomaticPolling&) = delete;

  // ---- State (the window's fields) ----
  // The date the next query sends; 0 asks for every waiting file.
  TDateTime v_UltimaDataConsulta = 0;
  // The user declined to see new files: queries only update the status
  // line until the next logon, configuration change or opened server list.
  bool v_NaoMostrarPorEnquanto = false;
  int v_MinutosPassados = 0;
  // The inbox / outbox is busy (set by those windows while they open or
  // work): no query starts or sends meanwhile.
  bool v_ChamouCaixaDeEntrada = false;
  bool v_ChamouCaixaDeSaida = false;

  // ---- The timer ----
  // The timer may run: inbox enabled, file queries not blocked by the
  // logon answer, automatic query configured, no script active.
  bool pollingRule() const;
  // Starts the timer when the rule holds (and it is not running), stops it
  // otherwise.
  void applyPollingRule();
  // Stops the timer (a dialog or a list operation runs).
  void stop();
  bool timerActive() const { return v_Timer.isActive(); }
  int timerInterval() const { return v_Timer.interval(); }
  // The query runs at the next tick, one period of kForcedPeriodMs later;
  // the timer then returns to its nominal period.
  void p_ForcaConsultaAutomatica();
  // One tick of the timer (called by it; public for tests).
  void tmConsultaAutomaticaTimer();
  // Queued queries not yet returned.
  int runningCalls() const { return v_RunningCalls; }
  // A query is queued or runs: the program refuses to close meanwhile.
  bool queryRunning() const;

  // ---- The query ----
  void p_ConsultaAutomaticaCaixaEntrada();

  // ---- Events of the window ----
  // The identification starts: the timer stops and the user will be asked
  // again.
  void onLogonStarting();
  // The identification ended (after the initial function ran). Applies the
  // rule and, logged on, starts afresh: the date goes back to 0 and, unless
  // a script runs or the initial function is the inbox, the first query
  // runs at once.
  void onLogonEnded();
  // A reconnection or a disconnection: the next query asks for every file.
  void onReconnected();
  void onDisconnected();
  // The configuration dialog closed with OK.
  void onConfigurationChanged();
  // The user opened a server list (the inbox or the sent files).
  void onServerListOpened();

 private:
  void startQueuedQuery();

  SessionController& v_Controller;
  AutomaticPollingHost& v_Host;
  const int v_PeriodMs;
  const int v_ForcedPeriodMs;
  QTimer v_Timer;
  QObject v_QueuedCalls;  // context of the queued queries: they die with this object
  int v_RunningCalls = 0;
};

}  // namespace velmar
