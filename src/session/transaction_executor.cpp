// The frame of every transaction and the exchange step: one request, one
// answer, and the automatic reconnection and re-logon.

#include <QCoreApplication>

#include <exception>

#include "common/message_box.h"
#include "common/cancel_control.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "common/event_wait.h"
#include "wire/packet_framer.h"
#include "wire/transaction_codes.h"
#include "transport/socket_component.h"

namespace velmar {

// Turns the record into an "E" answer. Its type becomes c_TipoRegErro and its payload a T_RegErro
// with the error code cast to 16 bits and the description; f_ErroResposta reads it back.
void p_PoeErro(T_RegTransacao& v_RegRx, const ErrorValue& v_Erro) {
  setPayload(v_RegRx, c_TipoRegErro,
             T_RegErro{static_cast<std::uint16_t>(v_Erro.v_CodErro), v_Erro.v_Descricao});
}

// Takes the payload as a T_RegErro whatever the record type, so the callers here test v_TipoReg
// for c_TipoRegErro before calling it.
ErrorValue f_ErroResposta(const T_RegTransacao& v_RegRx) {
  const T_RegErro erro = payloadAs<T_RegErro>(v_RegRx);
  return {erro.v_CodErro, erro.v_Descricao};
}

// Only a framing failure of kind Grande on the control connection gets the announced Info size
// appended through the reporter. No recorded failure, or any other kind, gives the plain
// InvalidDataReceived error.
ErrorValue TfrCliente::f_ErroPacote() const {
  if (v_FalhaPacote && v_FalhaPacote->v_Resultado == t_ResultadoCorte::Grande)
    return v_Reporter.p_ErroAdicional(
        ErrorCode::InvalidDataReceived, false,
        "Tamanho Info pacote: " + std::to_string(v_FalhaPacote->v_TamInfoAnunciado));
  return makeErrorValue(ErrorCode::InvalidDataReceived);
}

// Runs the full transaction frame on a heap request that carries only the connection, the code,
// the cancel control and the request. The extra body size stays 0 and the name fields stay empty;
// only the answer is copied back.
void TfrCliente::p_ExecutaTransacao(TSockets& v_Sockets, TransactionCode v_CodTransacao,
                                    TBotaoCancelar* v_BotaoCancelar, T_RegTransacao& v_RegRx,
                                    const T_RegTransacao& v_RegTx) {
  // The answer may go to the caller's request record: the request is copied.
  const auto pedido = std::make_unique<TransactionRequest>(v_Sockets, v_CodTransacao);
  pedido->v_BotaoCancelar = v_BotaoCancelar;
  pedido->v_RegTx = v_RegTx;
  p_ExecutaTransacaoCompletaEx(*pedido);
  v_RegRx = pedido->v_RegRx;
}

// The frame around every transaction. It reports the start, checks or restores the connection,
// drops stale packets, then runs the installed procedure or one plain exchange. Exceptions become
// a SystemProblem "E" answer. After that it restores the executing flag, records the last error
// code and reports the end with the answer.
void TfrCliente::p_ExecutaTransacaoCompletaEx(TransactionRequest& v_Pedido) {
  TSockets& sockets = *v_Pedido.v_Sockets;
  const TransactionCode codigo = v_Pedido.v_CodTransacao;
  // The previous flag is saved rather than assumed false, so a nested execution leaves it true for
  // the outer one when it ends.
  const bool executandoAntes = transaction.v_ExecutandoTransacao;
  transaction.v_ExecutandoTransacao = true;
  if (transactionHooks.started) transactionHooks.started(codigo);
  transaction.v_TamElemento = 0;
  // v_Passo tracks how far the frame got (1 connection check, 2 stale-packet clearing, 3 dispatch)
  // and is quoted in the exception text.
  transaction.v_Passo = 0;
  {
    // Scoped to the inner block, so its lifetime ends before the flag is restored and the end hook
    // runs.
    t_HabilitaBotao habilita(v_Pedido.v_BotaoCancelar);
    try {
      transaction.v_Passo = 1;
      // This may reconnect. When the connection is still down afterwards, nothing is sent and the
      // answer is ConnectionNotMade, with any recorded TCP message appended in parentheses.
      p_VerificaConexaoPrincipal(v_Pedido.v_BotaoCancelar);
      if (!sockets.Connected()) {
        ErrorValue erro = makeErrorValue(ErrorCode::ConnectionNotMade);
        if (!v_Erro.v_MsgErroTcp.empty())
          erro = makeErrorValue(ErrorCode::ConnectionNotMade, erro.v_Descricao + " (" + v_Erro.v_MsgErroTcp + ")");
        p_PoeErro(v_Pedido.v_RegRx, erro);
      } else {
        transaction.v_Passo = 2;
        // On the control connection only pre-received packets of this code are dropped, and those
        // of other codes stay. Any other connection loses its whole receive list.
        if (&sockets == &SockSincrono())
          v_PreRecebidos.p_LimpaListaPacotesDisponiveis(codigo);
        else
          p_LimpaListaRx(sockets);
        transaction.v_Passo = 3;
        // An installed procedure replaces the plain exchange for its code and must fill v_RegRx
        // itself.
        if (const auto procedimento = v_Procedimentos.find(codigo); procedimento != v_Procedimentos.end()) {
          procedimento->second(*this, v_Pedido);
        } else {
          // RemoveArquivo always goes out with the type c_TipoRegPedido whatever the caller's
          // record holds; every other code sends the record's own type.
          const char tipo =
              codigo == TransactionCode::RemoveArquivo ? c_TipoRegPedido : v_Pedido.v_RegTx.v_TipoReg;
          p_Troca(sockets, codigo, tipo, v_Pedido.v_TamCorpoAdicional64, v_Pedido.v_BotaoCancelar,
                  v_Pedido.v_RegRx, v_Pedido.v_RegTx);
        }
      }
    } catch (const std::exception& e) {
      // Only std::exception is caught. The answer becomes a SystemProblem error naming the step
      // and the exception text. The details box with that text appears only when progress is
      // shown, the reporter allows it and the user answers Yes.
      const ErrorValue erro = v_Reporter.p_ErroAdicional(
          ErrorCode::SystemProblem, true,
          "p_ExecutaTransacaoCompleta, passo=" + std::to_string(transaction.v_Passo) + ", erro:" + e.what());
      p_PoeErro(v_Pedido.v_RegRx, erro);
      p_Beep();
      if (transaction.v_MostrarProgresso && v_Reporter.f_PodeMostrar() &&
          presenter().show("Deseja ver mais detalhes sobre o problema ocorrido? Isto pode ser útil "
                           "para a resolução do problema pela Orv Sistemas.",
                           MessageKind::Question, "Problema na execução do Velmarion", 322,
                           MessageAlignment::Centre) == MessageResult::Yes)
        presenter().show(e.what(), MessageKind::Information, "Atenção", 322, MessageAlignment::Centre);
    }
  }
  // The restart code names a transfer only while its procedure runs.
  if (codigo == TransactionCode::Transmissao || codigo == TransactionCode::Recepcao)
    session.v_RegLogonEnvia.v_CodRestart.clear();
  transaction.v_ExecutandoTransacao = executandoAntes;
  // Any "E" answer updates the last error code, including locally made ones such as
  // ConnectionNotMade; a normal answer leaves the previous code in place.
  if (v_Pedido.v_RegRx.v_TipoReg == c_TipoRegErro)
    transaction.v_CodUltimoErro = f_ErroResposta(v_Pedido.v_RegRx).v_CodErro;
  if (transactionHooks.ended) transactionHooks.ended(codigo, v_Pedido.v_RegRx);
}

// A transfer registered through setRunningTransfer takes the interruption itself. Without one, the
// waits pending on the connections are cancelled.
void TfrCliente::p_InterrompeTransacao() {
  if (v_TransfAtual) v_TransfAtual->p_InterrompeTransacao();
  else p_CancelaConexaoEmAndamento();
}

// A second install for the same code replaces the first procedure.
void TfrCliente::p_InstalaProcedimento(TransactionCode v_CodTransacao,
                                       t_ProcedimentoCompleto v_Procedimento) {
  v_Procedimentos[v_CodTransacao] = std::move(v_Procedimento);
}

// One send and one wait. The packet's Info size is capped at kInfoAreaSize. The wait ends on an
// answer, a cancel, a disconnection or a framing failure, and the outcome is written to rx.
void TfrCliente::p_TrocaUmaVez(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra,
                               T_RegTransacao& rx, const T_RegTransacao& tx) {
  // Answers on the control connection arrive framed in v_PreRecebidos by code; any other
  // connection is framed here from the v_ListaRxArq block queue.
  const bool principal = &sock == &SockSincrono();
  auto pacote = std::make_unique<T_Pacote>();
  pacote->v_CodTransacao = wireCode(code);
  pacote->v_TipoReg = tipoReg;
  pacote->v_TamInfo = std::min<std::uint16_t>(tx.v_TamInfo, kInfoAreaSize);
  pacote->v_InfoPacote = tx.v_Informacao;
  v_Erro.v_ErroComm = false;
  // Clearing the old failure makes only a failure during this exchange end the wait and decide the
  // answer.
  if (principal) v_FalhaPacote.reset();

  auto resposta = std::make_unique<T_Pacote>();
  bool temResposta = false;
  std::optional<t_Corte> falhaTxRx;
  const auto logCodec = [this](const std::string& line) { p_LogErros(line); };
  // Once an answer is taken, temResposta stays true and later polls take nothing more. For other
  // connections, each poll frames what arrived and resumes reading. Any result other than a packet
  // or an incomplete one is kept as a failure so the wait stops.
  auto respostaDisponivel = [&] {
    if (temResposta) return true;
    if (principal) {
      temResposta = v_PreRecebidos.f_PegaPacoteDisponivel(code, *resposta);
      return temResposta;
    }
    const t_Corte corte = f_RecebePacoteDaFilaDeBlocos(v_ListaRxArq, *resposta, true, logCodec);
    p_RetomaLeitura(sock);
    if (corte.v_Resultado == t_ResultadoCorte::Pacote) temResposta = true;
    else if (corte.v_Resultado != t_ResultadoCorte::Incompleto) falhaTxRx = corte;
    return temResposta || falhaTxRx.has_value();
  };

  const bool enviado = f_TransmitePacote(sock, *pacote, extra);
  if (enviado) {
    transaction.v_TcpCancela = false;
    // The receive time-out is armed before the wait, and the wait's own limit is the time-out plus
    // 1000 ms. The timer is stopped whatever ended the wait.
    p_ArmaTimeOutRx();
    waitUntil(
        [&] {
          return respostaDisponivel() || transaction.v_TcpCancela || !sock.Connected() ||
                 (principal && v_FalhaPacote.has_value());
        },
        f_TimeOutRxMs() + 1000);
    timers.tmTimeOutRx.stop();
  } else {
    // A failed send counts as a communication error only when no cancel was pending.
    v_Erro.v_ErroComm = !transaction.v_TcpCancela;
  }

  // Outcomes are checked in order: a framing failure wins even over a cancel, then a cancel gives
  // Aborted, then an answer. Anything else is NoAnswer, which covers a time-out, a lost connection
  // and a failed send.
  if (!temResposta && (falhaTxRx || (principal && v_FalhaPacote))) {
    if (falhaTxRx) p_FalhaEnquadramento(sock, *falhaTxRx);
    p_PoeErro(rx, f_ErroPacote());
  } else if (transaction.v_TcpCancela && !temResposta) {
    p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::Aborted));
  } else if (temResposta) {
    // An answer carrying another code becomes a Communication error, which p_Troca handles as a
    // broken exchange.
    if (resposta->v_CodTransacao != wireCode(code)) {
      p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::Communication));
    } else {
      rx.v_TipoReg = resposta->v_TipoReg;
      rx.v_TamInfo = resposta->v_TamInfo;
      rx.v_Informacao = resposta->v_InfoPacote;
      transaction.v_TamElemento = resposta->v_TamElemento;
    }
  } else {
    p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::NoAnswer));
  }
}

// Makes at most two sends. A Communication error closes the connection and reconnects. A
// NotLoggedOn answer while a session is open runs the logon again. A resend happens only when the
// answer is then NotLoggedOn, the session is open, it was the first send, nothing was cancelled
// and the connection is up.
void TfrCliente::p_Troca(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra,
                         TBotaoCancelar* botao, T_RegTransacao& rx, const T_RegTransacao& tx) {
  // The keep-alive identification must not cut in while this exchange runs.
  const bool identificacaoAtiva = timers.tmNomeMaquina.isActive();
  // The identification timer is stopped for the whole exchange and restarted only if it was
  // running before and the connection survived.
  timers.tmNomeMaquina.stop();
  // Example: send 1 gets Communication, the reconnection restores the session and rx becomes
  // NotLoggedOn, so send 2 goes out. Whatever send 2 answers is final, because envio is then 2.
  for (int envio = 1;; ++envio) {
    p_TrocaUmaVez(sock, code, tipoReg, extra, rx, tx);
    if (rx.v_TipoReg != c_TipoRegErro) break;
    const int erro = f_ErroResposta(rx).v_CodErro;
    if (erro == wireCode(ErrorCode::Communication)) {
      // Broken exchange: reconnect (which logs on again when a session was
      // open) and, when the session is back, resend.
      p_FinalizaConexao(sock, !session.v_Logado);
      QCoreApplication::processEvents();
      p_VerificaConexaoPrincipal(botao);
      // With the session back, the answer is rewritten to NotLoggedOn, so the resend test below
      // treats it like a server refusal.
      if (session.v_Logado) p_PoeErro(rx, makeErrorValue(ErrorCode::NotLoggedOn));
    } else if (erro == wireCode(ErrorCode::NotLoggedOn) && session.v_Logado) {
      f_ReexecutaLogin(botao);
    }
    const bool reenviar = session.v_Logado &&
                          f_ErroResposta(rx).v_CodErro == wireCode(ErrorCode::NotLoggedOn) && envio < 2 &&
                          !transaction.v_TcpCancela && sock.Connected();
    if (!reenviar) break;
    p_Beep();
  }
  if (identificacaoAtiva && sock.Connected()) timers.tmNomeMaquina.start();
}

}  // namespace velmar
