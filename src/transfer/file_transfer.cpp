// The retry loop, cancel and the time-outs of a file transfer; the upload
// and download drivers live in upload_driver.cpp and download_driver.cpp.

#include "transfer/file_transfer.h"

#include <algorithm>
#include <exception>

#include "config/client_configuration.h"
#include "session/error_reporting.h"
#include "session/event_logs.h"
#include "session/transaction_request.h"
#include "common/event_wait.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// However the attempts go, no transfer runs more than this many of them.
constexpr int kMaxTentativas = 32;

// The three upload kinds. p_IniciaTransf treats three other kinds as downloads, and treats any
// remaining kind as nothing to transfer.
bool ehUpload(t_TipoTxRx tipo) {
  return tipo == t_TipoTxRx::txrxUpload || tipo == t_TipoTxRx::txrxUpLoadModRecibos ||
         tipo == t_TipoTxRx::txrxUploadSignature;
}

}  // namespace

// The rate check takes the configured silence time-out and minimum rate. Progress reports to the
// configured view when one is set, and to the headless view otherwise. v_VistaHeadless is declared
// before v_Progresso, so it already exists when the progress tracker binds to it. Both the rate
// check and the tracker read time through the services' clock.
TfrTrArq::TfrTrArq(TransferServices& servicos, t_TipoTxRx tipo)
    : v_Servicos(servicos),
      v_TipoTxRx(tipo),
      v_Taxa(servicos.config().v_RegCfgCliente.v_TimeOutRx, servicos.config().v_RegCfgCliente.v_TamMinVPM,
             [&servicos] { return servicos.nowMs(); }),
      v_Progresso(servicos.settings().v_VistaProgresso ? *servicos.settings().v_VistaProgresso
                                                       : v_VistaHeadless,
                  [&servicos] { return servicos.nowMs(); }) {}

TfrTrArq::~TfrTrArq() = default;

// Takes the reporter's error for the code and, when `extra` is given, appends it after a space to
// the description.
ErrorValue TfrTrArq::f_Erro(ErrorCode code, const std::string& extra) const {
  ErrorValue e = v_Servicos.reporter().p_Erro(code);
  if (!extra.empty()) e = makeErrorValue(e.v_CodErro, e.v_Descricao + " " + extra);
  return e;
}

// Picks the error a cancel ends with. The low-rate time-out is checked before the silence
// time-out. A cancel with neither flag set is a plain cancel.
ErrorValue TfrTrArq::f_ErroCancelamento() const {
  if (v_TimeOutVPM) return f_Erro(ErrorCode::NetworkCongestion);
  if (v_TimeOutRx) return f_Erro(ErrorCode::Communication);
  return makeErrorValue(ErrorCode::Cancelled);
}

void TfrTrArq::p_IniciaTransf(const std::string& v_NomeArqLocal) {
  const bool upload = ehUpload(v_TipoTxRx);
  // Any kind outside the three uploads and the three downloads listed here moves nothing and opens
  // no window.
  if (!upload && v_TipoTxRx != t_TipoTxRx::txrxDnload &&
      v_TipoTxRx != t_TipoTxRx::txrxDnloadConteudoPacote &&
      v_TipoTxRx != t_TipoTxRx::txrxDnloadSignature) {
    // Kinds that are not transferred end as cancelled, without an error.
    v_CancelaTxRx = true;
    return;
  }
  // The records are decoded here once; the request goes back encoded at the
  // end with what the attempts kept in it.
  if (upload) {
    v_RegRespTransm = payloadAs<t_RegRespTransm>(v_RegRx);
    v_RegArqTransm = payloadAs<t_RegArqTransm>(v_RegTx);
    v_RegArqTransm.v_DataEntrada = v_RegRespTransm.v_DataEntrada;
  } else {
    v_RegRespRecebe = payloadAs<t_RegRespReceber>(v_RegRx);
    v_RegArqRecebe = payloadAs<t_RegArqReceber>(v_RegTx);
  }
  // Kept so that a successful transfer hands back the first answer unchanged, whatever the
  // attempts wrote into v_RegRx.
  const T_RegTransacao primeiraResposta = v_RegRx;
  // The window shows from here until the attempts are over.
  f_Vista().abre(f_Janela(upload), v_Progresso);
  // The destructor closes the window on every way out of this method, including an exception
  // thrown after the catch below.
  struct Fecha {
    VistaProgresso& vista;
    ~Fecha() { vista.fecha(); }
  } fecha{f_Vista()};
  const T_RegCfgCliente& cfg = v_Servicos.config().v_RegCfgCliente;

  std::optional<ErrorValue> erro;
  int contadas = 0;
  // Starts at -1 so that the first attempt that moves any byte is always free.
  std::int64_t melhorPosicao = -1;
  try {
    for (int i = 0; i < kMaxTentativas; ++i) {
      if (i > 0)
        v_Servicos.logs().p_LogEventos("Transmissão " + v_NomeArqLocal + ": retentativa #" +
                                       std::to_string(i) + ". Erro anterior:" +
                                       std::to_string(erro->v_CodErro) + "-" + erro->v_Descricao);
      // Cleared so that a cancel during this attempt reports only this attempt's own time-outs.
      v_TimeOutRx = v_TimeOutVPM = false;
      // A connection error of the previous attempt cancelled what was in
      // progress then; this attempt starts clean.
      v_Servicos.clearCancel();
      t_Tentativa t;
      erro = upload ? f_Upload(v_NomeArqLocal, t) : f_Download(t);
      v_InicioUltimaTentativa = t.inicio;
      if (!erro) break;
      // An attempt that moved bytes is free only when it took the transfer
      // further than any attempt before it; the others count.
      const std::int64_t posicao = t.inicio + t.movidos;
      // Example: an attempt from 0 that moves 500 bytes is free, and the best position becomes
      // 500. A next attempt resuming at 500 that fails before moving a byte counts. One that
      // starts at 300 and moves 100 reaches 400, which is not past 500, so it counts too.
      if (t.movidos <= 0 || posicao <= melhorPosicao) ++contadas;
      melhorPosicao = std::max(melhorPosicao, posicao);
      // Another attempt cannot change a cancel, a refusal, or a local file
      // to upload that is not there.
      if (erro->v_CodErro == wireCode(ErrorCode::Cancelled) ||
          erro->v_CodErro == wireCode(ErrorCode::TransferNotAuthorized) ||
          (upload && erro->v_CodErro == wireCode(ErrorCode::FileNotFound)) || v_CancelaTxRx)
        break;
      // A negative setting stops after the first failure. Otherwise the loop stops once that many
      // failures have counted, with 0 treated as 1. For example, a setting of 3 ends at the third
      // counted failure, however many free attempts came between, always within the cap of 32
      // attempts.
      if (cfg.v_NumRetentArqTx < 0 || contadas >= std::max(cfg.v_NumRetentArqTx, 1)) break;
      // The pause between attempts ends early when a cancel arrives, and the error then becomes
      // the cancel's error.
      waitUntil([this] { return v_CancelaTxRx; }, v_Servicos.settings().v_PausaRetentativaMs);
      if (v_CancelaTxRx) {
        erro = f_ErroCancelamento();
        break;
      }
    }
  } catch (const std::exception& e) {
    // An exception ends all attempts as a system problem. The message is also shown to the user
    // only when the reporter allows showing.
    if (v_Servicos.reporter().f_PodeMostrar())
      v_Servicos.show(std::string("erro no p_IniciaTransf: ") + e.what());
    erro = f_Erro(ErrorCode::SystemProblem, e.what());
  }
  // The request goes back carrying the decoded record the attempts kept, re-encoded under its
  // original record type.
  if (upload) setPayload(v_RegTx, v_RegTx.v_TipoReg, v_RegArqTransm);
  else setPayload(v_RegTx, v_RegTx.v_TipoReg, v_RegArqRecebe);
  if (erro) {
    // After a failure, v_RegRx becomes the error answer, and the error goes through the reporter
    // as well.
    p_PoeErro(v_RegRx, *erro);
    v_Servicos.reporter().p_TrataErroEx(*erro, {}, true);
  } else {
    v_RegRx = primeiraResposta;
  }
}

// The flag makes this run only once per transfer. When a time-out flag is already set, the log
// names that time-out and the configured minimum rate; otherwise it records an operator cancel.
void TfrTrArq::p_InterrompeTransacao() {
  if (v_CancelaTxRx) return;
  v_CancelaTxRx = true;
  v_Servicos.cancelPending();
  if (v_TimeOutRx || v_TimeOutVPM)
    v_Servicos.logs().p_LogErros(f_TextoCancelamentoTaxa(
        v_TimeOutRx ? T_VeredictoTaxa::Silencio : T_VeredictoTaxa::BaixaVazao,
        v_Servicos.config().v_RegCfgCliente.v_TamMinVPM));
  else
    v_Servicos.logs().p_LogEventos("Transferencia cancelada pelo operador");
  // The transfer connection goes at once: a writer blocked on it and a
  // reader waiting for it both see the end.
  p_FechaConexaoTxRx();
  wakeWaits();
}

// Only the first call sets the data-phase start, so the measured phase spans every attempt. The
// byte count restarts at the resume point: an attempt resumed at 1000 counts from 1000.
void TfrTrArq::p_IniciaMedicao(std::int64_t tamanho, std::int64_t inicio) {
  if (v_InicioDadosMs == 0) v_InicioDadosMs = v_Servicos.nowMs();
  v_Taxa.inicia();
  v_Progresso.inicia(tamanho, inicio, v_TamOriginal64);
  v_BytesTransferidos64 = inicio;
}

void TfrTrArq::p_ContaBytes(std::int64_t n) {
  v_Taxa.bytesTransferidos(n);
  v_BytesTransferidos64 += n;
  v_Progresso.atualiza(v_BytesTransferidos64);
}

// The settings are read on each call, so a view set there replaces the headless one.
VistaProgresso& TfrTrArq::f_Vista() {
  VistaProgresso* vista = v_Servicos.settings().v_VistaProgresso;
  return vista ? *vista : v_VistaHeadless;
}

void TfrTrArq::p_Legenda(const std::string& texto) { f_Vista().legenda(texto); }

// Sizes arrive as two 32-bit halves, and high << 32 | low rebuilds the 64-bit value; for example,
// high 1 with low 0 gives 4294967296. Cancelling is offered only when the display is interactive.
T_JanelaTransf TfrTrArq::f_Janela(bool upload) {
  const TransferDisplay exibicao = v_Servicos.display();
  T_JanelaTransf j;
  j.modo = f_ModoJanelaTransf(v_TipoTxRx, exibicao);
  j.download = !upload;
  j.podeCancelar = exibicao.interact;
  if (upload) {
    j.nome = v_RegArqTransm.v_NomeArquivo;
    j.assunto = v_RegArqTransm.v_Descricao;
    j.tamanho = f_TextoTamanhoJanela(static_cast<std::int64_t>(v_RegArqTransm.v_HighTamArquivo) << 32 |
                                      v_RegArqTransm.v_LowTamArquivo);
  } else {
    j.nome = v_RegArqRecebe.v_NomeOriginal;
    j.assunto = v_RegArqRecebe.v_Descricao;
    j.tamanho = f_TextoTamanhoJanela(static_cast<std::int64_t>(v_RegArqRecebe.v_HighTamanho) << 32 |
                                      v_RegArqRecebe.v_LowTamanho);
    j.tamanhoCompactado = f_TextoTamanhoJanela(static_cast<std::int64_t>(v_RegRespRecebe.v_HighTamCompactado) << 32 |
                                               v_RegRespRecebe.v_LowTamCompactado);
  }
  return j;
}

// Does nothing once cancelled. Otherwise a tripped check sets its time-out flag before cancelling,
// so the cancel logs that time-out and ends with its error.
void TfrTrArq::p_VerificaTempos() {
  if (v_CancelaTxRx) return;
  switch (v_Taxa.verifica()) {
    case T_VeredictoTaxa::Silencio:
      v_TimeOutRx = true;
      p_InterrompeTransacao();
      break;
    case T_VeredictoTaxa::BaixaVazao:
      v_TimeOutVPM = true;
      p_InterrompeTransacao();
      break;
    default:
      break;
  }
}

// Re-identifies the station on the control connection at most once per polling interval. The
// interval is 300000 ms when the setting is 0 or negative.
void TfrTrArq::p_MantemControle() {
  const std::int64_t agora = v_Servicos.nowMs();
  const int polling = v_Servicos.config().v_RegCfgCliente.v_TempoPolling;
  if (agora - v_UltimaIdentificacaoMs < (polling > 0 ? polling : 300000)) return;
  v_UltimaIdentificacaoMs = agora;
  v_Servicos.identifyStation();
}

// The steps run in order: control connection up, transport not HTTP, transfer connection made,
// transfer connection identified. A failed identification closes the new connection. On success,
// idServidor receives the server's socket number for this connection.
std::optional<ErrorValue> TfrTrArq::f_AbreConexaoTxRx(std::int32_t& idServidor) {
  v_Servicos.ensureControlConnection();
  if (!v_Servicos.controlConnected()) return f_Erro(ErrorCode::ReconnectionFailed);
  if (v_Servicos.config().v_RegCfgCliente.v_ProtTransp == pt_HTTP)
    return f_Erro(ErrorCode::SecondaryConnectionNotMade, "(transferência de arquivos por HTTP não disponível nesta estação)");
  if (!v_Servicos.connectTransfer()) return f_Erro(ErrorCode::SecondaryConnectionNotMade);
  T_InfoMaquina info;
  if (!v_Servicos.identifyTransfer(info)) {
    p_FechaConexaoTxRx();
    return f_Erro(ErrorCode::SecondaryConnectionNotUpdated);
  }
  idServidor = info.v_SocketConexaoServidor;
  return std::nullopt;
}

void TfrTrArq::p_FechaConexaoTxRx() { v_Servicos.closeTransfer(); }

// True once cancelled, or when either the control or the transfer connection has dropped.
bool TfrTrArq::f_TransferenciaAcabou() const {
  return v_CancelaTxRx || !v_Servicos.controlConnected() || !v_Servicos.transferConnected();
}

// ---------------------------------------------------------------------------

void p_TransferenciaDeArquivo(TransferServices& v_Servicos, t_TipoTxRx v_TipoTxRx, T_RegTransacao& v_RegTx,
                              const std::string& v_DirPadraoRx, const std::string& v_NomeArqLocal,
                              std::string& v_MsgErr, const std::string& v_ChaveCriptoArq,
                              std::string& v_NovoNome, std::uint8_t v_TrataArqRxExistente,
                              T_RegTransacao& v_RegRx) {
  TransferResults& resultados = v_Servicos.results();
  try {
    TfrTrArq janela(v_Servicos, v_TipoTxRx);
    janela.v_RegTx = v_RegTx;
    janela.v_RegRx = v_RegRx;
    janela.v_DirPadraoRx = v_DirPadraoRx;
    janela.v_NovoNome = v_NovoNome;
    janela.v_ChaveCriptoArq = v_ChaveCriptoArq;
    janela.v_TipoCript = resultados.v_TipoCript;
    janela.v_TrataArqRxExistente = v_TrataArqRxExistente;
    // Registering the transfer lets an engine cancel reach it. The previous running transfer is
    // restored on both paths, so an exception never leaves the engine pointing at this object
    // after it is destroyed.
    RunningTransfer* anterior = v_Servicos.setRunningTransfer(&janela);
    try {
      janela.p_IniciaTransf(v_NomeArqLocal);
    } catch (...) {
      v_Servicos.setRunningTransfer(anterior);
      throw;
    }
    v_Servicos.setRunningTransfer(anterior);
    // Results are copied back only after a normal return. An exception leaves v_RegTx, v_NovoNome
    // and v_MsgErr as the caller gave them.
    v_RegTx = janela.v_RegTx;
    v_RegRx = janela.v_RegRx;
    v_NovoNome = janela.v_NovoNome;
    v_MsgErr = janela.v_MsgErro;
    resultados.v_BytesUltimaTransf = janela.v_BytesTransferidos64;
    resultados.v_InicioUltimaTransf = janela.v_InicioUltimaTentativa;
    resultados.v_DataUltimaTransf = janela.v_DataArquivo;
    // Data-phase length in ms, or 0 when the final step was never reached.
    resultados.v_MsFaseDadosUltimaTransf =
        janela.v_FimDadosMs > 0 ? janela.v_FimDadosMs - janela.v_InicioDadosMs : 0;
  } catch (const std::exception& e) {
    v_Servicos.logs().p_LogErros(std::string("p_TransferenciaDeArquivo:") + e.what());
    v_Servicos.beep();
    // Besides the error log and the beep, v_RegRx receives the system-problem error carrying the
    // exception text.
    p_PoeErro(v_RegRx, v_Servicos.reporter().p_ErroAdicional(ErrorCode::SystemProblem, false, e.what()));
  }
}

}  // namespace velmar
