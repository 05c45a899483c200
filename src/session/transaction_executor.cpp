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
#include "transport/socket_component.h"

namespace velmar {

void TfrCliente::p_PoeErro(T_RegTransacao& rx, const ErrorValue& erro) const {
  setPayload(rx, c_TipoRegErro,
             T_RegErro{static_cast<std::uint16_t>(erro.v_CodErro), erro.v_Descricao});
}

ErrorValue TfrCliente::f_ErroResposta(const T_RegTransacao& rx) const {
  const T_RegErro erro = payloadAs<T_RegErro>(rx);
  return {erro.v_CodErro, erro.v_Descricao};
}

ErrorValue TfrCliente::f_ErroPacote() const {
  if (v_FalhaPacote && v_FalhaPacote->v_Resultado == t_ResultadoCorte::Grande)
    return v_Reporter.p_ErroAdicional(
        ErrorCode::InvalidDataReceived, false,
        "Tamanho Info pacote: " + std::to_string(v_FalhaPacote->v_TamInfoAnunciado));
  return makeErrorValue(ErrorCode::InvalidDataReceived);
}

void TfrCliente::p_ExecutaTransacao(TSockets& v_Sockets, TransactionCode v_CodTransacao,
                                    TBotaoCancelar* v_BotaoCancelar, T_RegTransacao& v_RegRx,
                                    const T_RegTransacao& v_RegTx) {
  p_ExecutaTransacaoCompletaEx(v_Sockets, v_CodTransacao, 0, v_BotaoCancelar, v_RegRx, v_RegTx);
}

void TfrCliente::p_ExecutaTransacaoCompletaEx(TSockets& v_Sockets, TransactionCode v_CodTransacao,
                                              std::int64_t v_TamCorpoAdicional64,
                                              TBotaoCancelar* v_BotaoCancelar, T_RegTransacao& v_RegRx,
                                              const T_RegTransacao& v_RegTx) {
  // The request may be the caller's answer record too.
  const auto pedido = std::make_unique<T_RegTransacao>(v_RegTx);
  std::string pasta, novoNome, nomeProtocolo;
  t_RespUploadDadosProtocolo respProtocolo;
  p_ExecutaTransacaoCompletaEx(v_Sockets, v_CodTransacao, pasta, {}, respProtocolo,
                               v_TamCorpoAdicional64, v_BotaoCancelar, novoNome, rxe_Suprime, {},
                               nomeProtocolo, v_RegRx, *pedido);
}

void TfrCliente::p_ExecutaTransacaoCompleta(TSockets& v_Sockets, TransactionCode v_CodTransacao,
                                            std::string& v_DirPadraoRx, const std::string& v_NomeArqLocal,
                                            t_RespUploadDadosProtocolo& v_RespUploadDadosProtocolo,
                                            TBotaoCancelar* v_BotaoCancelar, std::string& v_NovoNome,
                                            std::uint8_t v_TrataArqRxExistente,
                                            const std::string& v_DestinatarioReceber,
                                            std::string& v_NomeDadosProtocolo, T_RegTransacao& v_RegRx,
                                            T_RegTransacao& v_RegTx) {
  p_ExecutaTransacaoCompletaEx(v_Sockets, v_CodTransacao, v_DirPadraoRx, v_NomeArqLocal,
                               v_RespUploadDadosProtocolo, 0, v_BotaoCancelar, v_NovoNome,
                               v_TrataArqRxExistente, v_DestinatarioReceber, v_NomeDadosProtocolo,
                               v_RegRx, v_RegTx);
}

void TfrCliente::p_ExecutaTransacaoCompleta_2(TSockets& v_Sockets, TransactionCode v_CodTransacao,
                                              std::string& v_DirPadraoRx, const std::string& v_NomeArqLocal,
                                              TBotaoCancelar* v_BotaoCancelar, std::string& v_NovoNome,
                                              std::uint8_t v_TrataArqRxExistente,
                                              const std::string& v_DestinatarioReceber,
                                              std::string& v_NomeDadosProtocolo, T_RegTransacao& v_RegRx,
                                              T_RegTransacao& v_RegTx) {
  t_RespUploadDadosProtocolo resposta;
  p_ExecutaTransacaoCompletaEx(v_Sockets, v_CodTransacao, v_DirPadraoRx, v_NomeArqLocal, resposta, 0,
                               v_BotaoCancelar, v_NovoNome, v_TrataArqRxExistente,
                               v_DestinatarioReceber, v_NomeDadosProtocolo, v_RegRx, v_RegTx);
}

void TfrCliente::p_ExecutaTransacaoCompletaEx(
    TSockets& v_Sockets, TransactionCode v_CodTransacao, std::string& v_DirPadraoRx,
    const std::string& v_NomeArqLocal, t_RespUploadDadosProtocolo& /*v_RespUploadDadosProtocolo*/,
    std::int64_t v_TamCorpoAdicional64, TBotaoCancelar* v_BotaoCancelar, std::string& v_NovoNome,
    std::uint8_t v_TrataArqRxExistente, const std::string& /*v_DestinatarioReceber*/,
    std::string& v_NomeDadosProtocolo, T_RegTransacao& v_RegRx, T_RegTransacao& v_RegTx) {
  const bool executandoAntes = v_ExecutandoTransacao;
  v_ExecutandoTransacao = true;
  if (transactionHooks.started) transactionHooks.started(v_CodTransacao);
  v_TamElemento = 0;
  v_Passo = 0;
  T_RegTransacao* const pedido = &v_RegTx;
  {
    t_HabilitaBotao habilita(v_BotaoCancelar);
    try {
      v_Passo = 1;
      p_VerificaConexaoPrincipal(v_BotaoCancelar);
      if (!v_Sockets.Connected()) {
        ErrorValue erro = makeErrorValue(ErrorCode::ConnectionNotMade);
        if (!v_Erro.v_MsgErroTcp.empty())
          erro = makeErrorValue(ErrorCode::ConnectionNotMade,
                                erro.v_Descricao + " (" + v_Erro.v_MsgErroTcp + ")");
        p_PoeErro(v_RegRx, erro);
      } else {
        v_Passo = 2;
        if (&v_Sockets == &SockSincrono())
          v_PreRecebidos.p_LimpaListaPacotesDisponiveis(v_CodTransacao);
        else
          p_LimpaListaRx(v_Sockets);
        v_Passo = 3;
        if (const auto procedimento = v_Procedimentos.find(v_CodTransacao);
            procedimento != v_Procedimentos.end()) {
          procedimento->second(*this, {v_BotaoCancelar, v_DirPadraoRx, v_NomeArqLocal, v_NovoNome,
                                       v_TrataArqRxExistente, v_NomeDadosProtocolo, v_RegRx,
                                       v_RegTx});
        } else {
          const char tipo =
              v_CodTransacao == TransactionCode::RemoveArquivo ? c_TipoRegPedido : pedido->v_TipoReg;
          p_Troca(v_Sockets, v_CodTransacao, tipo, v_TamCorpoAdicional64, v_BotaoCancelar, v_RegRx,
                  *pedido);
        }
      }
    } catch (const std::exception& e) {
      const ErrorValue erro = v_Reporter.p_ErroAdicional(
          ErrorCode::SystemProblem, true,
          "p_ExecutaTransacaoCompleta, passo=" + std::to_string(v_Passo) + ", erro:" + e.what());
      p_PoeErro(v_RegRx, erro);
      p_Beep();
      if (v_MostrarProgresso && v_Reporter.f_PodeMostrar() &&
          presenter().show("Deseja ver mais detalhes sobre o problema ocorrido? Isto pode ser útil "
                           "para a resolução do problema pela Orv Sistemas.",
                           MessageKind::Question, "Problema na execução do Velmarion", 322,
                           MessageAlignment::Centre) == MessageResult::Yes)
        presenter().show(e.what(), MessageKind::Information, "Atenção", 322, MessageAlignment::Centre);
    }
  }
  // The restart code names a transfer only while its procedure runs.
  if (v_CodTransacao == TransactionCode::Transmissao || v_CodTransacao == TransactionCode::Recepcao)
    v_RegLogonEnvia.v_CodRestart.clear();
  v_ExecutandoTransacao = executandoAntes;
  if (v_RegRx.v_TipoReg == c_TipoRegErro) v_CodUltimoErro = f_ErroResposta(v_RegRx).v_CodErro;
  if (transactionHooks.ended) transactionHooks.ended(v_CodTransacao, v_RegRx);
}

void TfrCliente::p_InstalaProcedimento(TransactionCode v_CodTransacao,
                                       t_ProcedimentoCompleto v_Procedimento) {
  v_Procedimentos[v_CodTransacao] = std::move(v_Procedimento);
}

void TfrCliente::p_TrocaUmaVez(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra,
                               T_RegTransacao& rx, const T_RegTransacao& tx) {
  const bool principal = &sock == &SockSincrono();
  auto pacote = std::make_unique<T_Pacote>();
  pacote->v_CodTransacao = wireCode(code);
  pacote->v_TipoReg = tipoReg;
  pacote->v_TamInfo = std::min<std::uint16_t>(tx.v_TamInfo, kInfoAreaSize);
  pacote->v_InfoPacote = tx.v_Informacao;
  v_Erro.v_ErroComm = false;
  if (principal) v_FalhaPacote.reset();

  auto resposta = std::make_unique<T_Pacote>();
  bool temResposta = false;
  std::optional<t_Corte> falhaTxRx;
  const auto logCodec = [this](const std::string& line) { p_LogErros(line); };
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
    v_TcpCancela = false;
    p_ArmaTimeOutRx();
    waitUntil(
        [&] {
          return respostaDisponivel() || v_TcpCancela || !sock.Connected() ||
                 (principal && v_FalhaPacote.has_value());
        },
        f_TimeOutRxMs() + 1000);
    v_tmTimeOutRx.stop();
  } else {
    v_Erro.v_ErroComm = !v_TcpCancela;
  }

  if (!temResposta && (falhaTxRx || (principal && v_FalhaPacote))) {
    if (falhaTxRx) p_FalhaEnquadramento(sock, *falhaTxRx);
    p_PoeErro(rx, f_ErroPacote());
  } else if (v_TcpCancela && !temResposta) {
    p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::Aborted));
  } else if (temResposta) {
    if (resposta->v_CodTransacao != wireCode(code)) {
      p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::Communication));
    } else {
      rx.v_TipoReg = resposta->v_TipoReg;
      rx.v_TamInfo = resposta->v_TamInfo;
      rx.v_Informacao = resposta->v_InfoPacote;
      v_TamElemento = resposta->v_TamElemento;
    }
  } else {
    p_PoeErro(rx, v_Reporter.p_Erro(ErrorCode::NoAnswer));
  }
}

void TfrCliente::p_Troca(TSockets& sock, TransactionCode code, char tipoReg, std::int64_t extra,
                         TBotaoCancelar* botao, T_RegTransacao& rx, const T_RegTransacao& tx) {
  // The keep-alive identification must not cut in while this exchange runs.
  const bool identificacaoAtiva = v_tmNomeMaquina.isActive();
  v_tmNomeMaquina.stop();
  for (int envio = 1;; ++envio) {
    p_TrocaUmaVez(sock, code, tipoReg, extra, rx, tx);
    if (rx.v_TipoReg != c_TipoRegErro) break;
    const int erro = f_ErroResposta(rx).v_CodErro;
    if (erro == wireCode(ErrorCode::Communication)) {
      // Broken exchange: reconnect (which logs on again when a session was
      // open) and, when the session is back, resend.
      p_FinalizaConexao(sock, !v_Logado);
      QCoreApplication::processEvents();
      p_VerificaConexaoPrincipal(botao);
      if (v_Logado) p_PoeErro(rx, makeErrorValue(ErrorCode::NotLoggedOn));
    } else if (erro == wireCode(ErrorCode::NotLoggedOn) && v_Logado) {
      f_ReexecutaLogin(botao);
    }
    const bool reenviar = v_Logado && f_ErroResposta(rx).v_CodErro == wireCode(ErrorCode::NotLoggedOn) &&
                          envio < 2 && !v_TcpCancela && sock.Connected();
    if (!reenviar) break;
    p_Beep();
  }
  if (identificacaoAtiva && sock.Connected()) v_tmNomeMaquina.start();
}

}  // namespace velmar
