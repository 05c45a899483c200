// The transmission procedure (2004): announce the file, handle an earlier
// identical sending, upload the work file, and end with the final step that
// makes the file visible to its recipients.

#include <memory>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "transfer/file_procedures.h"

#include "common/event_pump.h"
#include "transfer/file_transfer.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

std::int64_t junta(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// The error `code` with its text and `extra` after it.
ErrorValue f_Erro(ErrorCode code, const std::string& extra = {}) {
  return makeErrorValue(wireCode(code), errorText(code) + extra);
}

// Signing needs the certificate services, which this workstation lacks: a
// sending that must be signed stops before anything is uploaded.
bool f_DeveAssinar(const T_RespLogonOk& logon, const T_RegCfgCliente& cfg) {
  return logon.v_TipCertDig == T_CertDig::tcd_Obrigatorio ||
         (logon.v_TipCertDig == T_CertDig::tcd_Opcional && cfg.v_AssinarArquivos);
}

// One step: `req` goes out encoded in the request record, `rx` gets the
// answer.
void p_Passo(TfrCliente& c, TransactionRequest& p, char tipoReg, const t_RegArqTransm& req,
             T_RegTransacao& rx) {
  setPayload(p.v_RegTx, p.v_RegTx.v_TipoReg, req);
  c.p_Troca(c.SockSincrono(), TransactionCode::Transmissao, tipoReg, 0, p.v_BotaoCancelar, rx, p.v_RegTx);
}

// The procedure on the decoded request; p_Transmissao encodes what it left.
void p_Transmite(TfrCliente& c, TransactionRequest& p, t_RegArqTransm& req) {
  const T_RegCfgCliente& cfg = c.v_RegCfgCliente();
  T_RegTransacao& rx = p.v_RegRx;
  c.lastTransfer.v_BytesUltimaTransf = c.lastTransfer.v_InicioUltimaTransf = 0;
  c.transaction.v_Passo = 10;
  if (req.v_Crc32 == 0) {
    const std::string origem = req.v_TipoCompac == t_TipoPacote::tpPacotePasta ? p.v_NovoNome : p.v_NomeArqLocal;
    req.v_Crc32 = static_cast<std::int32_t>(
        runPumping([&c] { c.transferServices().serviceLongWork(); }, [&origem] { return f_Crc32Arquivo(origem); }));
  }

  c.transaction.v_Passo = 11;
  p_Passo(c, p, c_TipoRegInicioTransm, req, rx);
  if (rx.v_TipoReg == c_TipoRegErro) {
    req.v_IsnArquivo = 0;
    return;
  }
  const t_RegRespTransm primeira = payloadAs<t_RegRespTransm>(rx);
  req.v_ArqNumControle = primeira.v_ArqNumControle;
  if (rx.v_TipoReg == c_TipoRegJaEnviado) {
    // The earlier sending stands ("6" is the answer), or this one fails.
    if (cfg.v_TrataArqJaTx == t_taMantemAnterior) return;
    if (cfg.v_TrataArqJaTx == t_taErroComAviso && c.reporter().f_PodeMostrar() &&
        c.transaction.v_MostrarProgresso) {
      const bool pacote = req.v_TipoCompac == t_TipoPacote::tpPacoteComposto ||
                          req.v_TipoCompac == t_TipoPacote::tpPacotePasta;
      c.presenter().show(std::string(pacote ? "O Pacote de arquivos \"" : "O Arquivo \"") +
                             f_NomeArquivo(req.v_NomeArquivo) +
                             "\" já foi enviado anteriormente, do mesmo usuário originador " +
                             "para o mesmo usuário destino (" + req.v_Destinatario + ")! " + "\n" +
                             "Se desejar realmente retransmití-lo, deve-se antes remover o envio anterior.",
                         MessageKind::Warning, "Arquivo já enviado antes", 322, MessageAlignment::Centre);
    }
    p_PoeErro(rx, f_Erro(ErrorCode::FileAlreadySentToUser));
    req.v_IsnArquivo = 0;
    return;
  }

  c.session.v_RegLogonEnvia.v_CodRestart = primeira.v_CodRestart;
  c.transaction.v_Passo = 12;
  if (req.v_TemProtocolo) {
    // Protocol data cannot be prepared on this workstation yet.
    p_PoeErro(rx, f_Erro(ErrorCode::ProtocolDataSend, " (dados de protocolo não disponíveis nesta estação)"));
  } else if (f_DeveAssinar(c.session.v_RegRespLogon, cfg) || req.v_TipoAssinatura != 0) {
    p_PoeErro(rx, f_Erro(ErrorCode::DigitalSignature, " : assinatura digital não disponível nesta estação"));
  } else {
    c.transaction.v_Passo = 13;
    if (req.v_TipoCript == 0) req.v_ChaveCriptoArq.clear();
    // The transfer takes the request encoded and leaves in it what it
    // learnt of the file; on success the answer is the first one again.
    setPayload(p.v_RegTx, p.v_RegTx.v_TipoReg, req);
    std::string msgErro;
    p_TransferenciaDeArquivo(c.transferServices(), t_TipoTxRx::txrxUpload, p.v_RegTx, {}, p.v_NomeArqLocal,
                             msgErro, req.v_ChaveCriptoArq, p.v_NovoNome, rxe_Suprime, rx);
    req = payloadAs<t_RegArqTransm>(p.v_RegTx);
    if (rx.v_TipoReg != c_TipoRegErro &&
        (req.v_TipoCompac == t_TipoPacote::tpLegado || req.v_TipoCompac == t_TipoPacote::tpPacoteSimples)) {
      // The file changed while it was being sent: what went up is not
      // what the request describes, so the sending stops here.
      const std::int64_t original = junta(req.v_LowTamArquivo, req.v_HighTamArquivo);
      const std::int64_t atual = f_TamanhoArquivo(p.v_NomeArqLocal);
      if (original != atual)
        p_PoeErro(rx, c.reporter().p_ErroAdicional(ErrorCode::FileChangedDuringTransmission, false,
                                                   "Arquivo: \"" + p.v_NomeArqLocal +
                                                       "\", Tamanho original=" + std::to_string(original) +
                                                       ", Tamanho atual=" + std::to_string(atual)));
    }
  }
  if (rx.v_TipoReg == c_TipoRegErro) {
    req.v_IsnArquivo = 0;
    return;
  }

  // Final step: the server checks what it holds and makes it visible.
  c.transaction.v_Passo = 14;
  req.v_IsnArquivo = primeira.v_IsnArquivo;
  req.v_ArqNumControle = primeira.v_ArqNumControle;
  req.v_NomeExtensoRemetente = primeira.v_NomeRemetente;
  req.v_NomeExtensoDestinatario = primeira.v_NomeDestinatario;
  req.v_ReciboDeEntrega = req.v_ReciboDeEntrega || primeira.v_ReciboDeEntrega;
  req.v_ConfirmaRecepcao = req.v_ConfirmaRecepcao || primeira.v_ConfirmaRecepcao;
  req.v_DataEntrada = primeira.v_DataEntrada;
  req.v_NomeArqArmaz = primeira.v_NomeArqArmaz;
  const bool clienteGeraRecibo =
      primeira.v_ReciboDeEntrega &&
      primeira.v_TipoGeracaoValidaEntrada == t_TipoGeracaoRecibo::TRClienteGeraRecibo;
  auto final_ = std::make_unique<T_RegTransacao>();
  p_Passo(c, p, c_TipoRegFinal, req, *final_);
  if (final_->v_TipoReg == c_TipoRegErro) {
    rx = *final_;
    req.v_IsnArquivo = 0;
    return;
  }
  const char tipoFinal = final_->v_TipoReg;
  t_RegRespTransm resposta = payloadAs<t_RegRespTransm>(*final_);
  resposta.v_DataEntrada = primeira.v_DataEntrada;
  resposta.v_IsnArquivo = primeira.v_IsnArquivo;
  resposta.v_ArqNumControle = primeira.v_ArqNumControle;
  resposta.v_TipoGeracaoValidaEntrada = primeira.v_TipoGeracaoValidaEntrada;
  resposta.v_NomeRemetente = primeira.v_NomeRemetente;
  resposta.v_NomeDestinatario = primeira.v_NomeDestinatario;
  resposta.v_ReciboDeEntrega = primeira.v_ReciboDeEntrega;
  setPayload(rx, tipoFinal, resposta);
  // Receipts made or fetched on the workstation come with their own
  // feature; the file itself is sent, so this is only logged.
  if (clienteGeraRecibo)
    c.logs().p_LogErros("Recibo de entrega do arquivo " + f_NomeArquivo(req.v_NomeArquivo) +
                        " não gerado: geração de recibos não disponível nesta estação");
  else if (tipoFinal == c_TipoRegReciboServidor)
    c.logs().p_LogErros("Recibo de entrega do servidor para o arquivo " + f_NomeArquivo(req.v_NomeArquivo) +
                        " não recebido: recepção de recibos não disponível nesta estação");
}

}  // namespace

void p_Transmissao(TfrCliente& cliente, TransactionRequest& v_Pedido) {
  // Decoded once; every step works on the typed request.
  t_RegArqTransm req = payloadAs<t_RegArqTransm>(v_Pedido.v_RegTx);
  p_Transmite(cliente, v_Pedido, req);
  setPayload(v_Pedido.v_RegTx, v_Pedido.v_RegTx.v_TipoReg, req);
}

}  // namespace velmar
