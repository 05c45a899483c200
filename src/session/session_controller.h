#pragma once
// SessionController: the one layer the windows and the command line share
// over the session engine. It owns the engine and what the engine needs
// around it (configuration, automation state, logs), starts commands only
// when none runs, and tells what happens through signals: the connection's
// state, the logon, each transaction's start and end, transfer progress,
// errors and the answers of the new-files polling.
//
// The busy rule lives here and nowhere else: while a command runs, or the
// engine runs a transaction (v_ExecutandoTransacao), another command is
// refused with a beep. Waits service the event loop, so a window click or a
// timer may ask for a command in the middle of another one; that is when
// the rule bites.
//
// Commands are callables of the layers above (outbox, inbox, single files);
// the session's own commands are connect, logon, logoff and identify.
// Everything runs on the thread of the event loop.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/path_macros.h"
#include "wire/error_value.h"
#include "wire/session_records.h"

namespace velmar {

class ConfiguracaoCliente;
class EventLogs;
class MessagePresenter;
class T_Script;
class TfrWaitConexaoView;
class SessionController;
class TfrCliente;
struct T_RegTransacao;

// What the program gives the controller.
struct SessionSetup {
  std::string configFile;      // read at start; a missing file gives the defaults
  PastasPlataforma folders;    // the platform folders the path macros name
  // Warnings of the configuration and of the logs (a failed write).
  std::function<void(const std::string&)> warn;
  // The presenter current when the engine shows a box.
  std::function<MessagePresenter&()> presenter;
  std::function<void()> beep;
  // Makes the connection wait's view (the "Aguarde conexão" window) for the
  // controller being made; the headless view when empty.
  std::function<std::unique_ptr<TfrWaitConexaoView>(SessionController&)> waitView;
  // Nobody to ask (command line, unattended runs): the automation state is
  // active and never interacts, so errors are reported, never asked about.
  bool headless = false;
  std::string moduleName = "VelmarCl";
  TArrayVersion programVersion{};
};

// One refresh of a transfer's display, as plain numbers and texts.
struct ProgressReport {
  int percent = 0;           // 0..100
  std::string transferring;  // "Transferindo... 42%"
  std::string elapsed;
  std::string remaining;
  std::string transferred;
  std::string rate;
};

class SessionController : public QObject {
  Q_OBJECT

 public:
  enum class ConnectionState { Disconnected, Connecting, Connected };
  Q_ENUM(ConnectionState)

  // Reads the configuration and makes the engine.
  explicit SessionController(SessionSetup setup, QObject* parent = nullptr);
  ~SessionController() override;

  TfrCliente& engine() { return *v_Engine; }
  ConfiguracaoCliente& config() { return *v_Config; }
  EventLogs& logs() { return *v_Logs; }
  T_Script& script() { return *v_Script; }

  // ---- The busy rule ----
  // A command runs, or the engine runs a transaction.
  bool busy() const;
  using Command = std::function<void(TfrCliente&)>;
  // Runs `command` now, unless the session is busy: then beeps, emits
  // commandRefused and returns false without calling it.
  bool run(const QString& name, const Command& command);

  // ---- The session's own commands (false when refused or failed) ----
  // Opens the control connection and identifies the station.
  bool connectToServer();
  // `context`: the context text as typed ("ctx", "ctx@server").
  bool logon(const std::string& user, const std::string& password, const std::string& context);
  // Closes the connection and ends the session.
  bool logoff();
  // The station identification (2053), which also keeps the session alive.
  bool identify();
  // Cancels what runs: a connection wait, an exchange, a transfer. Never
  // refused; a no-op when nothing runs. The cancel holds until the command
  // (or the transaction the engine runs by itself) ends: the engine clears
  // its cancel flag when an exchange or a transfer attempt starts, so the
  // controller asks again, from the event loop, until then.
  void cancel();

  ConnectionState connectionState() const { return v_Connection; }
  bool loggedOn() const { return v_LoggedOn; }
  // The "E" answer of the last failed transaction of the last command (or of
  // one the engine ran by itself since), with its full description: for a
  // logon that could not identify the station, the cause in parentheses.
  const std::optional<ErrorValue>& lastError() const { return v_LastError; }

  // ---- Reports from the layers above ----
  void reportProgressCaption(const std::string& text);
  void reportProgress(const ProgressReport& report);
  void reportNewFiles(bool waiting);

 signals:
  void connectionStateChanged(velmar::SessionController::ConnectionState state);
  void logonChanged(bool loggedOn);
  // The outermost execution of a transaction: nested ones (the station
  // identification of a connection, a re-logon) belong to it.
  void transactionStarted(int code);
  // `errorCode`: 0, or the code of the "E" answer.
  void transactionEnded(int code, int errorCode);
  void progressCaption(const QString& text);
  void progress(const velmar::ProgressReport& report);
  void errorOccurred(int code, const QString& description);
  void newFilesPolled(bool waiting);
  void commandRefused(const QString& name);

 private:
  void onTransactionStarted(int code);
  void onTransactionEnded(int code, const T_RegTransacao& answer);
  // Compares the engine's connection and logon with what was last told.
  void refreshState();
  void setConnection(ConnectionState state);
  void applyCancel();
  void endCancel();

  std::function<void()> v_Beep;
  std::unique_ptr<ConfiguracaoCliente> v_Config;
  std::unique_ptr<T_Script> v_Script;
  std::unique_ptr<EventLogs> v_Logs;
  QTimer v_CancelAgain;  // runs while a cancel holds
  bool v_Running = false;
  int v_Depth = 0;  // executions in progress (nested ones counted)
  ConnectionState v_Connection = ConnectionState::Disconnected;
  bool v_LoggedOn = false;
  std::optional<ErrorValue> v_LastError;
  // Last: the engine goes first, while everything it uses is still there.
  std::unique_ptr<TfrCliente> v_Engine;
};

}  // namespace velmar
