/*
 * Runs the client's connection engine over two sockets, each of which feeds its own list of
 * received blocks. Data on the synchronous socket schedules a queued pre-reception pass, which
 * cuts packets out of the block list. Synchronous answers are parked among the pre-received
 * packets, asynchronous XML ones go to the dispatcher, and unknown codes are logged. Three timers
 * handle a missing answer, an idle line and the periodic refresh of station information. Socket
 * closes and errors end the connection and report failure to whoever waits on it.
 */
#include "session/cliente_engine.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <exception>

#include "common/date_time.h"
#include "common/message_box.h"
#include "config/client_configuration.h"
#include "config/script_state.h"
#include "session/event_logs.h"
#include "common/event_wait.h"
#include "session/sender_thread.h"
#include "session/transfer_port.h"
#include "wire/transaction_table.h"
#include "transport/dialup.h"
#include "transport/dialup_service.h"
#include "transport/socket_component.h"
#include "transport/socket_errors.h"

namespace velmar {

// The reporter gets the presenter through a lambda, so it is looked up each time something is
// shown rather than fixed at construction.
TfrCliente::TfrCliente(TfrClienteAmbiente ambiente)
    : v_Ambiente(std::move(ambiente)),
      v_Reporter(v_Erro, *v_Ambiente.script, *v_Ambiente.logs,
                 [this]() -> MessagePresenter& { return presenter(); }),
      v_SockSincrono(std::make_unique<TSockets>()),
      v_SockTxRx(std::make_unique<TSockets>()),
      v_WaitConexao(std::move(v_Ambiente.janelaEspera)),
      v_Contexto(std::make_unique<QObject>()),
      v_PortaTransferencia(std::make_unique<TransferPort>(*this)) {
  // Without a dial-up service in the environment, the engine owns a TDialUpIndisponivel and points
  // the environment at it, so v_ConexaoRas always receives a service reference.
  if (!v_Ambiente.servicoDialUp) {
    v_DialUpIndisponivel = std::make_unique<TDialUpIndisponivel>();
    v_Ambiente.servicoDialUp = v_DialUpIndisponivel.get();
  }
  v_ConexaoRas = std::make_unique<TConexaoRas>(*v_Ambiente.servicoDialUp);
  // Both sockets share the same handlers, and each handler tells them apart by the sender it is
  // given.
  for (TSockets* sock : {v_SockSincrono.get(), v_SockTxRx.get()}) {
    sock->setMaximumReceiveLength(static_cast<int>(kTamMaxBlocoRx));
    sock->OnDataAvailable = [this](TSockets& s, int, std::string_view bytes) {
      SockDataAvailable(s, bytes);
    };
    sock->OnSessionConnected = [this](TSockets& s, int socket) { SockSessionConnected(s, socket); };
    sock->OnSessionClosed = [this](TSockets& s, int socket) { SockSessionClosed(s, socket); };
    sock->OnErrorOccurred = [this](TSockets& s, int socket, int error, const std::string& msg) {
      SockErrorOccurred(s, socket, error, msg);
    };
  }

  timers.tmTimeOutRx.setSingleShot(true);
  // This interval is overridden whenever p_ArmaTimeOutRx starts the timer with f_TimeOutRxMs.
  timers.tmTimeOutRx.setInterval(60000);
  timers.tmTimeOutRx.callOnTimeout([this] {
    // No answer in time: whatever waits fails, the session is kept for the
    // re-logon of the next transaction.
    transaction.v_TcpCancela = true;
    p_FinalizaConexao(SockSincrono(), false);
  });
  timers.tmDescInatividade.setSingleShot(true);
  timers.tmDescInatividade.setInterval(60000);
  timers.tmDescInatividade.callOnTimeout([this] {
    // An idle line costs money: it is hung up whatever the configuration
    // says about hanging up after a disconnection.
    p_FinalizaConexao(SockSincrono(), true);
    p_DesligaDialUp();
  });
  // Repeats every 4 s, but skips a tick while a transaction runs, while identifying, or when the
  // synchronous socket is not connected.
  timers.tmNomeMaquina.setInterval(4000);
  timers.tmNomeMaquina.callOnTimeout([this] {
    if (transaction.v_ExecutandoTransacao || session.v_Identificando || !SockSincrono().Connected()) return;
    f_AtualizaInformacoesEstacao(nullptr);
  });

  // Queued transmissions are sent through f_TransmiteBufferAgora, and pending waits are woken
  // afterwards.
  v_TrataFilaTx = std::make_unique<TTrataFilaTx>(
      [this](const t_ItemFilaTx& item) { return f_TransmiteBufferAgora(item); }, [] { wakeWaits(); });
}

TfrCliente::~TfrCliente() {
  v_TrataFilaTx.reset();
  v_PreRecebidos.p_LimpaListaPacotesDisponiveis(0);
  v_ListaRxPrinc.p_Limpa();
  v_ListaRxArq.p_Limpa();
}

T_RegCfgCliente& TfrCliente::v_RegCfgCliente() { return v_Ambiente.config->v_RegCfgCliente; }

TransferServices& TfrCliente::transferServices() { return *v_PortaTransferencia; }

MessagePresenter& TfrCliente::presenter() const {
  return v_Ambiente.presenter ? v_Ambiente.presenter() : messagePresenter();
}

void TfrCliente::p_Mostra(const std::string& text) const {
  if (!v_Reporter.f_PodeMostrar()) return;
  presenter().show(text, MessageKind::Information, "Atenção", 322, MessageAlignment::Centre);
}

void TfrCliente::p_Beep() const {
  if (v_Ambiente.beep) v_Ambiente.beep();
}

void TfrCliente::p_AtualizaStatus() const {
  if (hooks.v_P_AtualizaStatusConexao) hooks.v_P_AtualizaStatusConexao();
}

void TfrCliente::p_LogEventos(const std::string& text) const { v_Ambiente.logs->p_LogEventos(text); }
void TfrCliente::p_LogErros(const std::string& text) const { v_Ambiente.logs->p_LogErros(text); }

int TfrCliente::f_TimeOutRxMs() const {
  const int segundos = v_Ambiente.config->v_RegCfgCliente.v_TimeOutRx;
  // A zero or negative configured value falls back to 60 s; a value of 30 gives 30000 ms.
  return (segundos > 0 ? segundos : 60) * 1000;
}

void TfrCliente::p_ArmaTimeOutRx() { timers.tmTimeOutRx.start(f_TimeOutRxMs()); }

void TfrCliente::p_ReiniciaInatividade() {
  // Restarts only a timer that is already armed, so incoming data pushes an armed hang-up a full
  // interval later but never arms one.
  if (timers.tmDescInatividade.isActive()) timers.tmDescInatividade.start();
}

bool TfrCliente::f_PodeIniciarComando() {
  // The busy rule: only one command at a time; a refusal beeps.
  if (!transaction.v_ExecutandoTransacao) return true;
  p_Beep();
  return false;
}

t_ListaDadosRx& TfrCliente::f_ListaRx(const TSockets& v_Sockets) {
  // Any socket other than the synchronous one uses the file list.
  return &v_Sockets == v_SockSincrono.get() ? v_ListaRxPrinc : v_ListaRxArq;
}

// ---------------------------------------------------------------------------
// Block intake and pre-reception.

void TfrCliente::SockDataAvailable(TSockets& sender, std::string_view bytes) {
  try {
    t_ListaDadosRx& lista = f_ListaRx(sender);
    lista.p_PoeBloco({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // Back-pressure: reading pauses at kLimiteBytesEsperando and resumes in p_RetomaLeitura only
    // below half of it, so the socket does not toggle on every block.
    if (lista.bytesWaiting() >= kLimiteBytesEsperando && !sender.ReadingPaused()) sender.PauseReading();
    // Only the synchronous socket is cut into packets here, and not while the proxy is being
    // negotiated.
    if (&sender == v_SockSincrono.get() && !v_NegociandoProxy) p_AgendaPreRecepcao();
    p_ReiniciaInatividade();
  } catch (const std::exception& e) {
    p_LogErros(std::string("Sock...DataAvailable:") + e.what());
    p_Beep();
  }
}

void TfrCliente::p_RetomaLeitura(TSockets& sock) {
  if (sock.ReadingPaused() && f_ListaRx(sock).bytesWaiting() < kLimiteBytesEsperando / 2)
    sock.ResumeReading();
}

void TfrCliente::p_AgendaPreRecepcao() {
  // Coalesces bursts of data: at most one queued pass is pending, and none is queued while a pass
  // is running.
  if (v_PreRecepcaoAgendada || v_PreRecebendoPacote) return;
  v_PreRecepcaoAgendada = true;
  QMetaObject::invokeMethod(v_Contexto.get(), [this] { tmPreRecebePacoteTimer(); },
                            Qt::QueuedConnection);
}

void TfrCliente::p_FalhaEnquadramento(TSockets& sock, const t_Corte& corte) {
  // The rest of the stream cannot be cut into packets any more: the
  // connection goes, the session stays for the re-logon.
  if (corte.v_Resultado == t_ResultadoCorte::Grande)
    p_LogErros("Tamanho Info pacote: " + std::to_string(corte.v_TamInfoAnunciado) +
               " - conexão encerrada");
  // The failed cut is kept and the list emptied, so leftover bytes are never parsed as the start
  // of a packet.
  v_FalhaPacote = corte;
  f_ListaRx(sock).p_Limpa();
  p_FinalizaConexao(sock, false);
}

void TfrCliente::tmPreRecebePacoteTimer() {
  // Cleared first, so that data arriving during this pass can schedule another one.
  v_PreRecepcaoAgendada = false;
  if (v_PreRecebendoPacote || v_NegociandoProxy) return;
  v_PreRecebendoPacote = true;
  TSockets& sock = SockSincrono();
  auto pacote = std::make_unique<T_Pacote>();
  const auto logCodec = [this](const std::string& line) { p_LogErros(line); };
  try {
    for (;;) {
      const t_Corte corte = f_RecebePacoteDaFilaDeBlocos(v_ListaRxPrinc, *pacote, true, logCodec);
      // An incomplete packet waits for more blocks; any other non-packet result breaks framing.
      if (corte.v_Resultado == t_ResultadoCorte::Incompleto) break;
      if (corte.v_Resultado != t_ResultadoCorte::Pacote) {
        p_FalhaEnquadramento(sock, corte);
        break;
      }
      const int code = pacote->v_CodTransacao;
      const auto info = infoTransacao(code);
      if (!info) {
        p_LogErros("Recebido pacote de transação inválida: " + std::to_string(code));
      } else if (!info->v_RespostaAssincrona) {
        // Synchronous answers wait here for the transaction that asked for them.
        v_PreRecebidos.p_PoePacoteEmPreRecebidos(*pacote);
      } else if (info->v_ParametrosXml) {
        // A handler may run a transaction of its own, whose answer needs
        // this very pre-reception.
        v_PreRecebendoPacote = false;
        v_Despacho.p_Despacha(*pacote, *v_Ambiente.logs);
        if (v_PreRecebendoPacote) break;
        v_PreRecebendoPacote = true;
      }
    }
  } catch (const std::exception& e) {
    p_LogErros(std::string("tmPreRecebePacoteTimer:") + e.what());
  }
  v_PreRecebendoPacote = false;
  // Reading resumes once this pass has drained the list below half the limit.
  p_RetomaLeitura(sock);
}

// ---------------------------------------------------------------------------
// Socket events.

void TfrCliente::SockSessionConnected(TSockets& sender, int socket) {
  p_LogEventos("Conectado ao servidor IP=" + sender.GetPeerIPAddr(socket) + " na sua porta #" +
               sender.GetPeerPort(socket));
  if (&sender == v_SockSincrono.get()) {
    const T_RegCfgCliente& cfg = v_RegCfgCliente();
    std::string pasta = v_Ambiente.config->f_ExpandeMacros(cfg.v_DirTmpRx);
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    char sufixo[32];
    // The suffix is the low 16 bits of the socket and of the nowDateTime value, each as four hex
    // digits. For example, socket 418 and a value of 0x3F10 give "~VlmGab01A23F10.$$$".
    const auto dia = static_cast<unsigned>(static_cast<long long>(nowDateTime()) & 0xFFFF);
    std::snprintf(sufixo, sizeof sufixo, "%04X%04X.$$$", static_cast<unsigned>(socket) & 0xFFFF, dia);
    connection.v_NomeCtrlGabaritos = pasta + "~VlmGab" + sufixo;
  }
  // Wakes whoever waits for this socket's connection.
  v_WaitConexao.p_DefineResultado(&sender, c_EsperaOk);
}

void TfrCliente::SockSessionClosed(TSockets& sender, int socket) {
  try {
    p_LogEventos("Sessão fechada no socket(" + std::to_string(socket) + ")");
    // The connection is finalized without hanging up the line; the hook runs next, and the pending
    // wait fails last.
    p_FinalizaConexao(sender, false);
    if (hooks.v_PtTmFechaConexao) hooks.v_PtTmFechaConexao();
    v_WaitConexao.p_DefineResultado(&sender, c_EsperaFalhou);
  } catch (const std::exception& e) {
    p_LogErros(std::string("TcpCliSessionClosed:") + e.what());
    p_Beep();
  }
}

void TfrCliente::SockErrorOccurred(TSockets& sender, int socket, int error, const std::string& msg) {
  // Guards against re-entry, since finalizing the connection may raise further socket errors.
  if (v_TratandoErro) return;
  v_TratandoErro = true;
  const std::string nome = &sender == v_SockSincrono.get() ? "SockSincrono" : "SockTxRx";
  try {
    v_Erro.v_ErroComm = true;
    v_Erro.v_CodErroTcp = error;
    v_Erro.v_MsgErroTcp = msg;
    // A would-block condition is recorded in v_Erro but neither logged nor allowed to fail a
    // pending wait.
    if (error != socket_error::kWouldBlock) {
      std::string line = std::to_string(error) + " - Erro: " + msg;
      if (socket != -1) line += "(#id:" + std::to_string(socket) + ") - " + nome;
      p_LogErros(line);
    }
    switch (error) {
      // Only these codes drop the connection (keeping the session) and cancel the transaction in
      // progress; other codes are only recorded and logged.
      case 10009: case 10038: case 10050: case 10053: case 10054: case 10057: case 10060:
        p_FinalizaConexao(sender, false);
        transaction.v_TcpCancela = true;
        break;
      default:
        break;
    }
    if (error != socket_error::kWouldBlock) v_WaitConexao.p_DefineResultado(&sender, c_EsperaFalhou);
  } catch (const std::exception& e) {
    p_LogErros(nome + "ErrorOccurred:" + e.what());
    p_Beep();
  }
  v_TratandoErro = false;
}

}  // namespace velmar
