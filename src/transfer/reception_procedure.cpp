// The reception procedure (2013): ask for the file, choose the folder under
// the sender's suggestion, apply the existing-file rule, download it, and
// end with the final step that marks it as received ("1") or not ("9").

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "transfer/file_procedures.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_names.h"
#include "transport/socket_component.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// The cast to unsigned char keeps bytes above 127 valid arguments for std::toupper.
std::string maiusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Only spaces and tabs are trimmed. An all-blank text gives an empty string, and at the folder
// choice below that keeps the current folder.
std::string aparado(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Both checks ignore case, so "_mensagem_01.rtf" matches, and so does "x/_Mensagem_.Rtf", because
// only the file part of the name is tested.
bool ehMensagem(const std::string& nome) {
  const std::string n = maiusculas(f_NomeArquivo(nome));
  return n.rfind("_MENSAGEM_", 0) == 0 && maiusculas(f_ExtensaoArquivo(n)) == ".RTF";
}

// The error `code` with its text and `extra` after it.
ErrorValue f_Erro(ErrorCode code, const std::string& extra = {}) {
  // The extra text is appended directly after the table text, so each caller puts its own leading
  // space or colon in it.
  return makeErrorValue(wireCode(code), errorText(code) + extra);
}

// One step: `req` goes out encoded in the request record, `rx` gets the
// answer.
void p_Passo(TfrCliente& c, TransactionRequest& p, char tipoReg, const t_RegArqReceber& req,
             T_RegTransacao& rx) {
  // The payload is written with the record's current type, and the exchange itself sends
  // `tipoReg`.
  setPayload(p.v_RegTx, p.v_RegTx.v_TipoReg, req);
  c.p_Troca(c.SockSincrono(), TransactionCode::Recepcao, tipoReg, 0, p.v_BotaoCancelar, rx, p.v_RegTx);
}

// The procedure on the decoded request; p_Recepcao encodes what it left.
void p_Recebe(TfrCliente& c, TransactionRequest& p, t_RegArqReceber& req) {
  const T_RegCfgCliente& cfg = c.v_RegCfgCliente();
  const T_Script& scr = c.script();
  T_RegTransacao& rx = p.v_RegRx;
  std::string& novoNome = p.v_NovoNome;
  std::string& nomeDadosProtocolo = p.v_NomeDadosProtocolo;
  TransferResults& ultima = c.lastTransfer;
  // The counters and the flag are reset before anything is sent, so an early error leaves zeros
  // and "not proceeded" behind.
  ultima.v_BytesUltimaTransf = ultima.v_InicioUltimaTransf = 0;
  const bool normal = req.v_TipoArqDownload == t_TipoArqDownload::tadNormal;
  ultima.v_ProcedeuRecepcao = false;
  c.transaction.v_Passo = 20;
  p_Passo(c, p, c_TipoRegPedido, req, rx);

  // After an error answer, everything up to the final step is skipped, and the final step then
  // ends without marking.
  bool segue = rx.v_TipoReg != c_TipoRegErro;
  // The answer, decoded once; it goes back with the names the procedure
  // settled.
  t_RegRespReceber resp;
  // The folder starts as the caller's default reception folder, with macros expanded and a
  // trailing separator.
  std::string pasta = f_ComSeparador(c.config().f_ExpandeMacros(p.v_DirPadraoRx));
  if (segue) {
    c.transaction.v_Passo = 21;
    resp = payloadAs<t_RegRespReceber>(rx);
    req.v_TipoCompac = resp.v_TipoCompac;
    c.session.v_RegLogonEnvia.v_CodRestart = resp.v_CodRestart;
    ultima.v_TipoCript = resp.v_TipoCript;

    // Names that came from the server or the sender are reduced to one safe
    // file-name component before they touch the disk.
    if (!resp.v_NomeOriginal.empty()) {
      req.v_UsuarioOrigem = resp.v_UsuarioOrigem;
      req.v_LowTamanho = resp.v_LowTamArquivo;
      req.v_HighTamanho = resp.v_HighTamArquivo;
      req.v_Descricao = resp.v_Descricao;
      req.v_NomeOriginal = f_NomeSeguro(resp.v_NomeOriginal);
      // When the server gives a name, the protocol-data name and the target name are always
      // rebuilt from the folder and the safe name, replacing any names the caller set.
      nomeDadosProtocolo = pasta + req.v_NomeOriginal + ".PTD";
      novoNome = pasta + req.v_NomeOriginal;
    } else {
      // Without a server name, the fallback names come from the file's ISN, and names the caller
      // already set are kept.
      const std::string isn = f_Hex8(static_cast<std::uint32_t>(req.v_IsnArquivo));
      if (nomeDadosProtocolo.empty()) nomeDadosProtocolo = pasta + isn + ".PTD";
      if (novoNome.empty()) novoNome = pasta + isn + ".DAT";
      if (req.v_NomeOriginal.empty()) {
        req.v_LowTamanho = req.v_HighTamanho = 99999999;
        req.v_Descricao = novoNome;
        req.v_NomeOriginal = f_NomeArquivo(novoNome);
      } else {
        req.v_NomeOriginal = f_NomeSeguro(req.v_NomeOriginal);
      }
      // These values are copied back into the answer so that the transfer and the final step,
      // which read `resp`, see the same name, sizes and description as the request.
      resp.v_LowTamArquivo = req.v_LowTamanho;
      resp.v_HighTamArquivo = req.v_HighTamanho;
      resp.v_Descricao = req.v_Descricao;
      resp.v_NomeOriginal = req.v_NomeOriginal;
    }

    c.transaction.v_Passo = 22;
    const bool sugestaoRecibos = f_EhMacroRecibo(resp.v_DirDnLoad);
    // The folder choice runs only for normal downloads, and never when the configuration says
    // adRedireciona.
    if (normal && cfg.v_AceiteDirDnload != adRedireciona) {
      const bool fundo = scr.v_Ativo && scr.Execucao().v_BackGround;
      // With no sender folder, or under a background script, the sender's folder is ignored; only
      // message files are moved to the message folder.
      if (resp.v_DirDnLoad.empty() || fundo) {
        if (ehMensagem(req.v_NomeOriginal)) {
          pasta = f_ComSeparador(c.config().f_ExpandeMacros(cfg.v_DirMsgRx));
          novoNome = pasta + req.v_NomeOriginal;
          req.v_Descricao = novoNome;
        }
      } else {
        // A sender's folder is taken only inside this workstation's
        // reception, receipts or message folders; otherwise the folder the
        // caller chose stands.
        std::string sugerida = f_PastaSugeridaRemetente(resp.v_DirDnLoad, c.config().pastas(), cfg, pasta);
        t_DialogoPastaRecepcao dialogo;
        dialogo.v_NomeOriginal = req.v_NomeOriginal;
        dialogo.v_Pasta = sugerida;
        dialogo.v_Forcada = resp.v_ForcaDirDnload;
        dialogo.v_Rotulo = std::string("Pasta para gravação ") +
                           (resp.v_ForcaDirDnload ? "exigida" : "sugerida") + " pelo remetente (" +
                           resp.v_UsuarioOrigem + ")";
        const auto& pergunta = c.transferSettings.v_DialogoPastaRecepcao;
        // The dialog is shown only when every condition holds. A forced folder is still asked
        // about unless a script is active whose inbox does not interact.
        const bool mostra = cfg.v_AceiteDirDnload != adSempre &&
                            (!resp.v_ForcaDirDnload || !scr.v_Ativo || scr.CaixaEntrada().v_Interagir) &&
                            !sugestaoRecibos && !cfg.v_RxAut && c.transaction.v_MostrarProgresso &&
                            pergunta && c.reporter().f_PodeMostrar();
        if (mostra) {
          const std::optional<std::string> escolhida = pergunta(dialogo);
          if (!escolhida) {
            // The reception ends as asked for, the request as it came.
            auto fim = std::make_unique<T_RegTransacao>();
            // On cancel, the server is told to end without marking when connected, and the return
            // skips the final step. p_Recepcao still re-encodes the request.
            if (c.SockSincrono().Connected())
              c.p_Troca(c.SockSincrono(), TransactionCode::Recepcao, c_TipoRegFimSemMarcar, 0,
                        p.v_BotaoCancelar, *fim, p.v_RegTx);
            p_PoeErro(rx, f_Erro(ErrorCode::Cancelled));
            return;
          }
          // What the user picked in the dialog is the user's own choice.
          sugerida = aparado(*escolhida);
        }
        // The receipts flag is recorded whatever folder results, and it becomes v_HouveDirRecibos
        // only on the normal success path below.
        ultima.v_JanRecibos = sugestaoRecibos;
        if (!sugerida.empty()) {
          pasta = f_ComSeparador(sugerida);
          novoNome = pasta + req.v_NomeOriginal;
        }
      }
    }
    // The settled folder goes back to the caller.
    p.v_DirPadraoRx = pasta;

    c.transaction.v_Passo = 23;
    ultima.v_ProcedeuRecepcao = true;
    // The rule applies only to normal downloads of the two listed package types when pasta plus
    // name already exists. A caller rule of rxe_MantemAnterior is kept without consulting the
    // configuration.
    std::uint8_t regra = p.v_TrataArqRxExistente;
    if (normal &&
        (req.v_TipoCompac == t_TipoPacote::tpLegado || req.v_TipoCompac == t_TipoPacote::tpPacoteSimples) &&
        f_ArquivoExiste(pasta + req.v_NomeOriginal)) {
      if (regra != rxe_MantemAnterior)
        regra = f_TrataArqRxExistente(c, pasta + req.v_NomeOriginal, resp.v_DataArquivo);
      if (regra == rxe_MantemAnterior) {
        // Keeping the old file puts no error in rx, so the final step below still runs with the
        // request as it stands.
        ultima.v_ProcedeuRecepcao = false;
        segue = false;
      } else if (regra == rxe_Erro) {
        p_PoeErro(rx, f_Erro(ErrorCode::LocalFileExists));
        segue = false;
      }
    }

    c.transaction.v_Passo = 24;
    if (segue && resp.v_TemProtocolo && normal) {
      // Under a background script, the missing protocol data is only logged and the download
      // continues; otherwise it is an error.
      if (scr.v_Ativo && scr.Execucao().v_BackGround) {
        c.logs().p_LogEventos("Não conseguiu receber protocolo do arquivo " + req.v_NomeOriginal);
      } else {
        p_PoeErro(rx, f_Erro(ErrorCode::ProtocolDataReception, " (dados de protocolo não disponíveis nesta estação)"));
        segue = false;
      }
    }
    if (segue && normal && resp.v_TipoAssinatura != 0) {
      p_PoeErro(rx, f_Erro(ErrorCode::DigitalSignature, ": assinatura digital não disponível nesta estação"));
      segue = false;
    }

    if (segue) {
      c.transaction.v_Passo = 25;
      // The transfer takes both records encoded and leaves in the request
      // what it learnt of the file; on success the answer is ours again.
      setPayload(p.v_RegTx, p.v_RegTx.v_TipoReg, req);
      setPayload(rx, rx.v_TipoReg, resp);
      std::string msgErro;
      p_TransferenciaDeArquivo(c.transferServices(),
                               normal ? t_TipoTxRx::txrxDnload : t_TipoTxRx::txrxDnloadConteudoPacote, p.v_RegTx,
                               pasta, {}, msgErro, resp.v_ChaveCriptoArq, novoNome, regra, rx);
      // The request is decoded again because the transfer may have updated it. On success,
      // novoNome is a name without folder, so the folder is prefixed.
      req = payloadAs<t_RegArqReceber>(p.v_RegTx);
      if (rx.v_TipoReg != c_TipoRegErro) novoNome = pasta + novoNome;
    }
  }

  // Final step.
  c.transaction.v_Passo = 26;
  // A separate record keeps the transfer's answer in rx from being overwritten by the final
  // exchange.
  auto fim = std::make_unique<T_RegTransacao>();
  if (rx.v_TipoReg == c_TipoRegErro) {
    if (c.SockSincrono().Connected()) p_Passo(c, p, c_TipoRegFimSemMarcar, req, *fim);
    return;
  }
  // Content-package downloads end here with no final exchange.
  if (!normal) return;
  ultima.v_HouveDirRecibos = ultima.v_JanRecibos;
  p_Passo(c, p, req.v_NaoMarcaComoRx ? c_TipoRegFimSemMarcar : c_TipoRegFinal, req, *fim);
  // The transfer's answer type is saved so that rx can be rewritten with it at the end.
  const char tipo = rx.v_TipoReg;
  if (fim->v_TipoReg == c_TipoRegErro) {
    // The file is on disk but the server was not told.
    setPayload(rx, c_TipoRegConfirmacaoFalhou, resp);
    return;
  }
  // The name returned to the caller is the final file name without folder.
  resp.v_NomeOriginal = f_NomeArquivo(novoNome);
  setPayload(rx, tipo, resp);
}

}  // namespace

// Resolves the configured existing-file rule. For rxe_RecebeSeMaisRecente, the download replaces
// the local file (rxe_Suprime) only if the local file's modification time is older; an equal or
// newer time, or a failed stat, keeps it. For rxe_Pergunta, "Yes" gives rxe_Suprime and any other
// answer rxe_Erro; with no UI it becomes rxe_Sequencia and is logged. Other rules come back
// unchanged.
std::uint8_t f_TrataArqRxExistente(TfrCliente& cliente, const std::string& v_NomeArquivo,
                                   TDateTime v_FileDateAReceber) {
  const T_RegCfgCliente& cfg = cliente.v_RegCfgCliente();
  std::uint8_t regra = cfg.v_TrataArqRxExistente;
  if (regra == rxe_RecebeSeMaisRecente) {
    struct stat st {};
    const auto local = ::stat(localPath(v_NomeArquivo).c_str(), &st) == 0 ? dateTimeFromUnix(st.st_mtime)
                                                                            : std::nullopt;
    regra = local && *local < v_FileDateAReceber ? rxe_Suprime : rxe_MantemAnterior;
  } else if (regra == rxe_Pergunta) {
    if (cliente.reporter().f_PodeMostrar()) {
      const MessageResult r = cliente.presenter().show(
          "Já existe localmente o arquivo " + v_NomeArquivo +
              ". Deseja apagá-lo para permitir a recepção do novo arquivo?",
          MessageKind::Question, "Atenção", 322, MessageAlignment::Centre);
      regra = r == MessageResult::Yes ? rxe_Suprime : rxe_Erro;
    } else {
      regra = rxe_Sequencia;
      cliente.logs().p_LogEventos("Já existe localmente o arquivo " + v_NomeArquivo +
                                  ": recebido com outro nome (sem interação)");
    }
  }
  // The refusal is explained only when reception is not automatic.
  if (regra == rxe_Erro && !cfg.v_RxAut)
    cliente.reporter().p_Mostra("Já existe localmente o arquivo " + v_NomeArquivo +
                                ". A recepção não será efetuada para não sobrepor dados existentes.");
  return regra;
}

// The request is decoded once, and it is re-encoded on every path, including the early returns
// inside p_Recebe.
void p_Recepcao(TfrCliente& cliente, TransactionRequest& v_Pedido) {
  // Decoded once; every step works on the typed request.
  t_RegArqReceber req = payloadAs<t_RegArqReceber>(v_Pedido.v_RegTx);
  p_Recebe(cliente, v_Pedido, req);
  setPayload(v_Pedido.v_RegTx, v_Pedido.v_RegTx.v_TipoReg, req);
}

}  // namespace velmar
