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
#include "wire/error_table.h"
#include "session/event_logs.h"
#include "transport/socket_component.h"

namespace velmar {

namespace {

std::int64_t junta(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

ErrorValue erroCom(ErrorCode code, const std::string& extra) {
  return makeErrorValue(code, errorText(code) + " " + extra);
}

}  // namespace

// Signing needs the certificate services, which this workstation lacks: a
// sending that must be signed stops before anything is uploaded.
static bool f_DeveAssinar(const T_RespLogonOk& logon, const T_RegCfgCliente& cfg) {
  return logon.v_TipCertDig == T_CertDig::tcd_Obrigatorio ||
         (logon.v_TipCertDig == T_CertDig::tcd_Opcional && cfg.v_AssinarArquivos);
}

void TfrCliente::p_Transmissao(TBotaoCancelar* botao, const std::string& local, std::string& novoNome,
                               T_RegTransacao& rx, T_RegTransacao& tx) {
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  t_RegArqTransm req = payloadAs<t_RegArqTransm>(tx);
  v_BytesUltimaTransf = v_InicioUltimaTransf = 0;
  v_Passo = 10;
  if (req.v_Crc32 == 0) {
    const std::string origem = req.v_TipoCompac == t_TipoPacote::tpPacotePasta ? novoNome : local;
    req.v_Crc32 = static_cast<std::int32_t>(f_Crc32Arquivo(origem));
    setPayload(tx, tx.v_TipoReg, req);
  }

  v_Passo = 11;
  p_Troca(SockSincrono(), TransactionCode::Transmissao, c_TipoRegInicioTransm, 0, botao, rx, tx);
  if (rx.v_TipoReg != c_TipoRegErro) {
    const t_RegRespTransm resp = payloadAs<t_RegRespTransm>(rx);
    req.v_ArqNumControle = resp.v_ArqNumControle;
    if (rx.v_TipoReg == c_TipoRegJaEnviado) {
      const bool pacote = req.v_TipoCompac == t_TipoPacote::tpPacoteComposto ||
                          req.v_TipoCompac == t_TipoPacote::tpPacotePasta;
      switch (cfg.v_TrataArqJaTx) {
        case t_taMantemAnterior:
          setPayload(tx, tx.v_TipoReg, req);
          return;  // the earlier sending stands: "6" is the answer
        case t_taErroComAviso:
          if (v_Reporter.f_PodeMostrar() && v_MostrarProgresso)
            presenter().show(std::string(pacote ? "O Pacote de arquivos \"" : "O Arquivo \"") +
                                 f_NomeArquivo(req.v_NomeArquivo) +
                                 "\" já foi enviado anteriormente, do mesmo usuário originador " +
                                 "para o mesmo usuário destino (" + req.v_Destinatario + ")! " + "\n" +
                                 "Se desejar realmente retransmití-lo, deve-se antes remover o envio anterior.",
                             MessageKind::Warning, "Arquivo já enviado antes", 322,
                             MessageAlignment::Centre);
          p_PoeErro(rx, makeErrorValue(ErrorCode::FileAlreadySentToUser));
          break;
        default:
          p_PoeErro(rx, makeErrorValue(ErrorCode::FileAlreadySentToUser));
          break;
      }
    } else {
      v_RegLogonEnvia.v_CodRestart = resp.v_CodRestart;
      v_Passo = 12;
      if (req.v_TemProtocolo) {
        // Protocol data cannot be prepared on this workstation yet.
        p_PoeErro(rx,
                  erroCom(ErrorCode::ProtocolDataSend, "(dados de protocolo não disponíveis nesta estação)"));
      } else if (f_DeveAssinar(v_RegRespLogon, cfg) || req.v_TipoAssinatura != 0) {
        p_PoeErro(rx,
                  erroCom(ErrorCode::DigitalSignature, ": assinatura digital não disponível nesta estação"));
      } else {
        v_Passo = 13;
        if (req.v_TipoCript == 0) req.v_ChaveCriptoArq.clear();
        setPayload(tx, tx.v_TipoReg, req);
        const T_RegTransacao primeira = rx;
        std::string msgErro;
        p_TransferenciaDeArquivo(t_TipoTxRx::txrxUpload, tx, {}, local, msgErro, req.v_ChaveCriptoArq,
                                 novoNome, rxe_Suprime, rx);
        req = payloadAs<t_RegArqTransm>(tx);
        if (rx.v_TipoReg != c_TipoRegErro &&
            (req.v_TipoCompac == t_TipoPacote::tpLegado || req.v_TipoCompac == t_TipoPacote::tpPacoteSimples)) {
          // The file changed while it was being sent: what went up is not
          // what the request describes, so the sending stops here.
          const std::int64_t original = junta(req.v_LowTamArquivo, req.v_HighTamArquivo);
          const std::int64_t atual = f_TamanhoArquivo(local);
          if (original != atual) {
            const ErrorValue e = v_Reporter.p_ErroAdicional(
                ErrorCode::FileChangedDuringTransmission, false,
                "Arquivo: \"" + local + "\", Tamanho original=" + std::to_string(original) +
                    ", Tamanho atual=" + std::to_string(atual));
            p_PoeErro(rx, e);
          }
        }
        if (rx.v_TipoReg != c_TipoRegErro) rx = primeira;
      }
    }
  }

  if (rx.v_TipoReg == c_TipoRegErro) {
    req.v_IsnArquivo = 0;
    setPayload(tx, tx.v_TipoReg, req);
    return;
  }

  // Final step: the server checks what it holds and makes it visible.
  v_Passo = 14;
  const t_RegRespTransm primeira = payloadAs<t_RegRespTransm>(rx);
  req.v_IsnArquivo = primeira.v_IsnArquivo;
  req.v_ArqNumControle = primeira.v_ArqNumControle;
  req.v_NomeExtensoRemetente = primeira.v_NomeRemetente;
  req.v_NomeExtensoDestinatario = primeira.v_NomeDestinatario;
  req.v_ReciboDeEntrega = req.v_ReciboDeEntrega || primeira.v_ReciboDeEntrega;
  req.v_ConfirmaRecepcao = req.v_ConfirmaRecepcao || primeira.v_ConfirmaRecepcao;
  req.v_DataEntrada = primeira.v_DataEntrada;
  req.v_NomeArqArmaz = primeira.v_NomeArqArmaz;
  setPayload(tx, tx.v_TipoReg, req);
  const bool clienteGeraRecibo =
      primeira.v_ReciboDeEntrega &&
      primeira.v_TipoGeracaoValidaEntrada == t_TipoGeracaoRecibo::TRClienteGeraRecibo;
  auto final_ = std::make_unique<T_RegTransacao>();
  p_Troca(SockSincrono(), TransactionCode::Transmissao, c_TipoRegFinal, 0, botao, *final_, tx);
  if (final_->v_TipoReg == c_TipoRegErro) {
    rx = *final_;
    req.v_IsnArquivo = 0;
    setPayload(tx, tx.v_TipoReg, req);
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
    p_LogErros("Recibo de entrega do arquivo " + f_NomeArquivo(req.v_NomeArquivo) +
               " não gerado: geração de recibos não disponível nesta estação");
  else if (tipoFinal == c_TipoRegReciboServidor)
    p_LogErros("Recibo de entrega do servidor para o arquivo " + f_NomeArquivo(req.v_NomeArquivo) +
               " não recebido: recepção de recibos não disponível nesta estação");
}

}  // namespace velmar
