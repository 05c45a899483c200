/*
 * Runs the polling timer and the inbox query. Each minute tick only counts; a due tick queues
 * p_ConsultaAutomaticaCaixaEntrada as a zero-delay call under v_QueuedCalls. The query guards
 * against re-entry with the engine's v_ConsultandoAut flag and builds its request from the
 * configuration and v_UltimaDataConsulta. It runs through the controller and, when files wait,
 * drives the host: alarm, status, question, inbox, reception. The window's events reset the date,
 * the counter and the declined flag.
 */
#include "mailboxes/automatic_polling.h"

#include <optional>

#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "mailboxes/inbox_polling.h"
#include "mailboxes/modal_dialog_flag.h"
#include "session/cliente_engine.h"
#include "session/session_controller.h"

namespace velmar {

AutomaticPolling::AutomaticPolling(SessionController& controller, AutomaticPollingHost& host, int periodMs,
                                   int forcedPeriodMs)
    : v_Controller(controller), v_Host(host), v_PeriodMs(periodMs), v_ForcedPeriodMs(forcedPeriodMs) {
  v_Timer.setInterval(v_PeriodMs);
  // The connection uses v_QueuedCalls as its context, so ticks stop reaching this object once that
  // member is destroyed.
  QObject::connect(&v_Timer, &QTimer::timeout, &v_QueuedCalls, [this] { tmConsultaAutomaticaTimer(); });
}

AutomaticPolling::~AutomaticPolling() = default;

bool AutomaticPolling::pollingRule() const {
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  return cfg.v_HabCaixaEntrada && !v_Controller.engine().session.v_RegRespLogon.v_BloqConsultaArquivos &&
         cfg.v_ConsultaAutomatica && !v_Controller.script().v_Ativo;
}

void AutomaticPolling::applyPollingRule() {
  if (!pollingRule()) {
    v_Timer.stop();
  } else if (!v_Timer.isActive()) {
    v_Timer.start();
  }
}

void AutomaticPolling::stop() { v_Timer.stop(); }

bool AutomaticPolling::queryRunning() const {
  return v_RunningCalls > 0 || v_Controller.engine().v_Erro.v_ConsultandoAut;
}

void AutomaticPolling::p_ForcaConsultaAutomatica() {
  v_Timer.stop();
  v_Timer.setInterval(v_ForcedPeriodMs);
  // Presetting the counter to the interval makes the short tick's increment pass it. With an
  // interval of 5 the counter goes from 5 to 6, and 6 >= 5 queues the query unless something is
  // busy.
  v_MinutosPassados = v_Controller.config().v_RegCfgCliente.v_IntervaloConsulta;
  v_Timer.start();
}

void AutomaticPolling::tmConsultaAutomaticaTimer() {
  TfrCliente& e = v_Controller.engine();
  if (!e.session.v_Logado || v_Controller.script().v_Ativo) return;
  if (v_Timer.interval() != v_PeriodMs) v_Timer.setInterval(v_PeriodMs);
  ++v_MinutosPassados;
  // A tick skipped because something is busy still raises the counter, so the first free tick
  // after that queries.
  if (v_MinutosPassados >= v_Controller.config().v_RegCfgCliente.v_IntervaloConsulta &&
      !e.v_Erro.v_ConsultandoAut && !v_ChamouCaixaDeEntrada && !v_Controller.busy() && !ModalDialogFlag::raised())
    startQueuedQuery();
}

void AutomaticPolling::startQueuedQuery() {
  ++v_RunningCalls;
  // The count rises before queuing, so queryRunning() holds from the tick until the call returns.
  // Lower lowers it on every way out of the call.
  QTimer::singleShot(0, &v_QueuedCalls, [this] {
    struct Lower {
      int& count;
      ~Lower() { --count; }
    } lower{v_RunningCalls};
    p_ConsultaAutomaticaCaixaEntrada();
  });
}

void AutomaticPolling::p_ConsultaAutomaticaCaixaEntrada() {
  TfrCliente& e = v_Controller.engine();
  bool& consultando = e.v_Erro.v_ConsultandoAut;
  // Transactions pump events, so a second call could arrive while one waits. The flag turns it
  // away, and Clear resets the flag on every return.
  if (consultando) return;
  consultando = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{consultando};

  if (v_Controller.busy()) return;
  // When not logged on, the host's identification is tried once, and the session must be logged on
  // after it.
  if (!e.session.v_Logado && (!v_Host.identify() || !e.session.v_Logado)) return;

  // The counter is reset before the request is sent, so even a failed query waits a full interval.
  v_MinutosPassados = 0;
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const T_RegPerguntaArquivos pedido = f_MontaPergunta(cfg, e.session.v_RegRespLogon, v_UltimaDataConsulta);
  // Checked after identify(), which may run events, so a box that opened meanwhile stops the send.
  if (v_ChamouCaixaDeEntrada || v_ChamouCaixaDeSaida) return;

  std::optional<t_ResultadoPergunta> r;
  v_Controller.run(QStringLiteral("poll"),
                   [&](TfrCliente& engine) { r = f_PerguntaArquivos(engine, pedido, v_Host.cancelControl()); });
  // v_UltimaDataConsulta advances only once the inbox is shown below. A declined question
  // therefore leaves the next query asking from the same date.
  if (!r || !r->ok()) return;
  v_Controller.reportNewFiles(r->v_HaArquivos);
  if (!r->v_HaArquivos) return;

  if (cfg.v_SoarAlarme) v_Host.beep();
  v_Host.setStatusText(kNewFilesStatus);
  v_Host.newFilesFound();
  if (!(cfg.v_MostrarMensagem || cfg.v_RxAut) || v_NaoMostrarPorEnquanto) return;
  const bool receiveWithoutAsking = cfg.v_RxAut && !cfg.v_MostrarMensagem;
  if (!receiveWithoutAsking && !f_Pergunta(kQuestion, kQuestionTitle)) {
    v_NaoMostrarPorEnquanto = true;
    return;
  }
  if (v_Host.inboxOpen()) v_Host.refreshInbox();
  v_Host.showInbox();
  v_UltimaDataConsulta = r->v_DataProximaConsulta;
  v_NaoMostrarPorEnquanto = false;
  if (cfg.v_RxAut && v_Host.inboxOpen() && v_Host.inboxMarkedRows() > 0) v_Host.receiveMarked();
}

void AutomaticPolling::onLogonStarting() {
  v_Timer.stop();
  v_NaoMostrarPorEnquanto = false;
}

void AutomaticPolling::onLogonEnded() {
  applyPollingRule();
  if (!v_Controller.engine().session.v_Logado) return;
  // A new session: its first query asks for every waiting file, not since
  // the date the previous session was handed.
  v_UltimaDataConsulta = 0;
  const T_RegCfgCliente& cfg = v_Controller.config().v_RegCfgCliente;
  const bool inboxAtStart = cfg.v_IniciaFuncao && cfg.v_FuncaoInicial == 0;
  if (v_Controller.script().v_Ativo || inboxAtStart || !pollingRule()) return;
  // The query itself sets the counter to 0 once it gets past its first checks. If it returns
  // earlier, the counter stays at the interval and the first tick queries.
  v_MinutosPassados = cfg.v_IntervaloConsulta;
  p_ConsultaAutomaticaCaixaEntrada();
  v_Timer.start();
}

void AutomaticPolling::onReconnected() { v_UltimaDataConsulta = 0; }

void AutomaticPolling::onDisconnected() { v_UltimaDataConsulta = 0; }

// The rule is applied first, so turning off the inbox or automatic query stops the timer. The next
// query then asks for every file and asks the question again.
void AutomaticPolling::onConfigurationChanged() {
  applyPollingRule();
  v_MinutosPassados = 0;
  v_NaoMostrarPorEnquanto = false;
  v_UltimaDataConsulta = 0;
}

void AutomaticPolling::onServerListOpened() { v_NaoMostrarPorEnquanto = false; }

}  // namespace velmar
