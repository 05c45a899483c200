/*
 * Builds the configuration, automation state and logs before the engine that points at them, then
 * relays the engine's hooks as Qt signals. Every command goes through run, which sets v_Running
 * and clears it, along with any standing cancel, in a scope guard. Transaction hooks are counted
 * in v_Depth so that only the outermost execution is reported. refreshState turns the engine's
 * socket and logon flags into signals that are emitted only on a change.
 */
#include "session/session_controller.h"

#include <filesystem>

#include "config/client_configuration.h"
#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "transport/socket_component.h"

namespace velmar {

SessionController::SessionController(SessionSetup setup, QObject* parent)
    : QObject(parent), v_Beep(setup.beep) {
  const auto warn = setup.warn;
  v_Config = std::make_unique<ConfiguracaoCliente>(setup.configFile, setup.folders, SinksConfiguracao{warn, warn});
  // Read before the logs take v_RegCfgCliente, so the logs get the configured values.
  v_Config->p_LerConfiguracao();

  v_Script = std::make_unique<T_Script>();
  if (setup.headless) {
    v_Script->v_Ativo = true;
    v_Script->Execucao().v_Interagir = false;
  }
  ConfiguracaoCliente* config = v_Config.get();
  v_Logs = std::make_unique<EventLogs>(
      *v_Script, [config](const std::string& s) { return std::filesystem::path(config->f_ExpandeMacros(s)); },
      warn);
  v_Logs->setSettings(v_Config->v_RegCfgCliente);

  TfrClienteAmbiente ambiente;
  ambiente.config = v_Config.get();
  ambiente.script = v_Script.get();
  ambiente.logs = v_Logs.get();
  ambiente.presenter = std::move(setup.presenter);
  ambiente.beep = setup.beep;
  if (setup.waitView) ambiente.janelaEspera = setup.waitView(*this);
  ambiente.nomeModulo = setup.moduleName;
  ambiente.versaoPrograma = setup.programVersion;
  v_Engine = std::make_unique<TfrCliente>(std::move(ambiente));
  // The hooks capture this; the destructor clears them before it closes the connection.
  v_Engine->hooks.v_P_AtualizaStatusConexao = [this] { refreshState(); };
  v_Engine->transactionHooks.started = [this](TransactionCode code) { onTransactionStarted(wireCode(code)); };
  v_Engine->transactionHooks.ended = [this](TransactionCode code, const T_RegTransacao& answer) {
    onTransactionEnded(wireCode(code), answer);
  };
  v_CancelAgain.setInterval(20);
  // Each 20 ms tick applies the cancel again while busy; the first tick that finds nothing busy
  // stops the timer and clears the flag.
  connect(&v_CancelAgain, &QTimer::timeout, this, [this] {
    if (busy()) applyCancel();
    else endCancel();
  });
}

SessionController::~SessionController() {
  // Nothing is told any more: the receivers may be going too.
  v_Engine->hooks.v_P_AtualizaStatusConexao = nullptr;
  v_Engine->transactionHooks = {};
  // Closing after the hooks are gone emits no signal.
  if (v_Engine->SockSincrono().Connected()) v_Engine->p_FinalizaConexao(v_Engine->SockSincrono(), true);
}

bool SessionController::busy() const { return v_Running || v_Engine->transaction.v_ExecutandoTransacao; }

bool SessionController::run(const QString& name, const Command& command) {
  if (busy()) {
    if (v_Beep) v_Beep();
    emit commandRefused(name);
    return false;
  }
  v_Running = true;
  // Each command starts with no error, so lastError reflects only this command and the
  // transactions the engine runs after it.
  v_LastError.reset();
  struct Done {
    SessionController& c;
    // Runs when the command returns or throws, so v_Running never stays set and a standing cancel
    // never outlives the command.
    ~Done() {
      c.v_Running = false;
      if (c.v_CancelAgain.isActive()) c.endCancel();
      c.refreshState();
    }
  } done{*this};
  command(*v_Engine);
  return true;
}

bool SessionController::connectToServer() {
  bool connected = false;
  const bool ran = run(QStringLiteral("connect"), [&](TfrCliente& e) {
    // Connecting is announced only when a connection will actually be opened; the result is read
    // from the socket afterwards.
    if (!e.SockSincrono().Connected()) setConnection(ConnectionState::Connecting);
    e.p_VerificaConexaoPrincipal(nullptr);
    connected = e.SockSincrono().Connected();
  });
  return ran && connected;
}

bool SessionController::logon(const std::string& user, const std::string& password, const std::string& context) {
  bool ok = false;
  const bool ran = run(QStringLiteral("logon"), [&](TfrCliente& e) {
    e.p_ExecutaLogon(user, password, nullptr, context);
    ok = e.session.v_Logado;
  });
  return ran && ok;
}

bool SessionController::logoff() {
  return run(QStringLiteral("logoff"), [](TfrCliente& e) { e.p_FinalizaConexao(e.SockSincrono(), true); });
}

bool SessionController::identify() {
  bool ok = false;
  const bool ran = run(QStringLiteral("identify"), [&](TfrCliente& e) { ok = e.f_AtualizaInformacoesEstacao(nullptr); });
  return ran && ok;
}

void SessionController::cancel() {
  if (!busy()) return;
  applyCancel();
  // The first cancel is applied at once; the timer repeats it until busy() is false.
  v_CancelAgain.start();
}

void SessionController::applyCancel() {
  // The running transfer when there is one, else the connection in progress.
  v_Engine->p_InterrompeTransacao();
}

void SessionController::endCancel() {
  v_CancelAgain.stop();
  // A cancel left standing would stop the next connection before it starts.
  v_Engine->transaction.v_TcpCancela = false;
}

void SessionController::reportProgressCaption(const std::string& text) {
  emit progressCaption(QString::fromStdString(text));
}

void SessionController::reportProgress(const ProgressReport& report) { emit progress(report); }

void SessionController::reportNewFiles(bool waiting) { emit newFilesPolled(waiting); }

void SessionController::onTransactionStarted(int code) {
  // Post-increment means only the call that finds depth 0 reports. Example: the outer start goes
  // 0→1 and emits, a nested identification goes 1→2 silently, its end goes 2→1 and returns early,
  // and the outer end goes 1→0 and reports.
  if (v_Depth++ > 0) return;
  // The executor connects first when the connection is down.
  if (!v_Engine->SockSincrono().Connected()) setConnection(ConnectionState::Connecting);
  emit transactionStarted(code);
}

void SessionController::onTransactionEnded(int code, const T_RegTransacao& answer) {
  // The guard keeps an end without a matching start from making the depth negative.
  if (v_Depth > 0) --v_Depth;
  if (v_Depth > 0) return;
  int errorCode = 0;
  if (answer.v_TipoReg == c_TipoRegErro) {
    const T_RegErro erro = payloadAs<T_RegErro>(answer);
    errorCode = erro.v_CodErro;
    v_LastError = ErrorValue{erro.v_CodErro, erro.v_Descricao};
  }
  refreshState();
  emit transactionEnded(code, errorCode);
  // v_LastError was filled above whenever errorCode is nonzero.
  if (errorCode != 0) emit errorOccurred(errorCode, QString::fromStdString(v_LastError->v_Descricao));
}

void SessionController::refreshState() {
  // Connecting is kept while a command or transaction still runs without a socket, and falls to
  // Disconnected once both are over; Connected falls to Disconnected as soon as the socket is
  // down.
  if (v_Engine->SockSincrono().Connected()) setConnection(ConnectionState::Connected);
  else if (v_Connection != ConnectionState::Connecting || (v_Depth == 0 && !v_Running))
    setConnection(ConnectionState::Disconnected);
  const bool logado = v_Engine->session.v_Logado;
  // logonChanged fires only when the engine's flag differs from what was last told.
  if (logado != v_LoggedOn) {
    v_LoggedOn = logado;
    emit logonChanged(logado);
  }
}

void SessionController::setConnection(ConnectionState state) {
  if (state == v_Connection) return;
  v_Connection = state;
  emit connectionStateChanged(state);
}

}  // namespace velmar
