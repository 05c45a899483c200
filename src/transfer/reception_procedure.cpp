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
#include "wire/error_table.h"
#include "session/event_logs.h"
#include "transfer/transfer_names.h"
#include "transport/socket_component.h"

namespace velmar {

namespace {

std::string maiusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string aparado(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool ehMensagem(const std::string& nome) {
  const std::string n = maiusculas(f_NomeArquivo(nome));
  return n.rfind("_MENSAGEM_", 0) == 0 && maiusculas(f_ExtensaoArquivo(n)) == ".RTF";
}

}  // namespace

std::uint8_t TfrCliente::f_TrataArqRxExistente(const std::string& v_NomeArquivo,
                                               TDateTime v_FileDateAReceber) {
  std::uint8_t regra = v_RegCfgCliente().v_TrataArqRxExistente;
  if (regra == rxe_RecebeSeMaisRecente) {
    struct stat st {};
    const auto local = ::stat(localPath(v_NomeArquivo).c_str(), &st) == 0 ? dateTimeFromUnix(st.st_mtime)
                                                                            : std::nullopt;
    regra = local && *local < v_FileDateAReceber ? rxe_Suprime : rxe_MantemAnterior;
  } else if (regra == rxe_Pergunta) {
    if (v_Reporter.f_PodeMostrar()) {
      const MessageResult r = presenter().show(
          "Já existe localmente o arquivo " + v_NomeArquivo +
              ". Deseja apagá-lo para permitir a recepção do novo arquivo?",
          MessageKind::Question, "Atenção", 322, MessageAlignment::Centre);
      regra = r == MessageResult::Yes ? rxe_Suprime : rxe_Erro;
    } else {
      regra = rxe_Sequencia;
      p_LogEventos("Já existe localmente o arquivo " + v_NomeArquivo +
                   ": recebido com outro nome (sem interação)");
    }
  }
  if (regra == rxe_Erro && !v_RegCfgCliente().v_RxAut)
    v_Reporter.p_Mostra("Já existe localmente o arquivo " + v_NomeArquivo +
                        ". A recepção não será efetuada para não sobrepor dados existentes.");
  return regra;
}

void TfrCliente::p_Recepcao(TBotaoCancelar* botao, std::string& dirPadraoRx, std::string& novoNome,
                            std::uint8_t regraExistente, std::string& nomeDadosProtocolo,
                            T_RegTransacao& rx, T_RegTransacao& tx) {
  const T_RegCfgCliente& cfg = v_RegCfgCliente();
  const T_Script& scr = *v_Ambiente.script;
  t_RegArqReceber req = payloadAs<t_RegArqReceber>(tx);
  v_BytesUltimaTransf = v_InicioUltimaTransf = 0;
  const bool normal = req.v_TipoArqDownload == t_TipoArqDownload::tadNormal;
  v_ProcedeuRecepcao = false;
  v_Passo = 20;
  p_Troca(SockSincrono(), TransactionCode::Recepcao, c_TipoRegPedido, 0, botao, rx, tx);

  bool segue = rx.v_TipoReg != c_TipoRegErro;
  t_RegRespReceber resp;
  std::string pasta = f_ComSeparador(v_Ambiente.config->f_ExpandeMacros(dirPadraoRx));
  if (segue) {
    v_Passo = 21;
    resp = payloadAs<t_RegRespReceber>(rx);
    req.v_TipoCompac = resp.v_TipoCompac;
    v_RegLogonEnvia.v_CodRestart = resp.v_CodRestart;
    v_TipoCript = resp.v_TipoCript;

    // Names that came from the server or the sender are reduced to one safe
    // file-name component before they touch the disk.
    if (!resp.v_NomeOriginal.empty()) {
      req.v_UsuarioOrigem = resp.v_UsuarioOrigem;
      req.v_LowTamanho = resp.v_LowTamArquivo;
      req.v_HighTamanho = resp.v_HighTamArquivo;
      req.v_Descricao = resp.v_Descricao;
      req.v_NomeOriginal = f_NomeSeguro(resp.v_NomeOriginal);
      nomeDadosProtocolo = pasta + req.v_NomeOriginal + ".PTD";
      novoNome = pasta + req.v_NomeOriginal;
    } else {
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
      resp.v_LowTamArquivo = req.v_LowTamanho;
      resp.v_HighTamArquivo = req.v_HighTamanho;
      resp.v_Descricao = req.v_Descricao;
      resp.v_NomeOriginal = req.v_NomeOriginal;
    }

    v_Passo = 22;
    const bool sugestaoRecibos = f_EhMacroRecibo(resp.v_DirDnLoad);
    if (normal && cfg.v_AceiteDirDnload != adRedireciona) {
      const bool fundo = scr.v_Ativo && scr.Execucao().v_BackGround;
      if (resp.v_DirDnLoad.empty() || fundo) {
        if (ehMensagem(req.v_NomeOriginal)) {
          pasta = f_ComSeparador(v_Ambiente.config->f_ExpandeMacros(cfg.v_DirMsgRx));
          novoNome = pasta + req.v_NomeOriginal;
          req.v_Descricao = novoNome;
        }
      } else {
        // A sender's folder is taken only inside this workstation's
        // reception, receipts or message folders; otherwise the folder the
        // caller chose stands.
        std::string sugerida =
            f_PastaSugeridaRemetente(resp.v_DirDnLoad, v_Ambiente.config->pastas(), cfg, pasta);
        t_DialogoPastaRecepcao dialogo;
        dialogo.v_NomeOriginal = req.v_NomeOriginal;
        dialogo.v_Pasta = sugerida;
        dialogo.v_Forcada = resp.v_ForcaDirDnload;
        dialogo.v_Rotulo = std::string("Pasta para gravação ") +
                           (resp.v_ForcaDirDnload ? "exigida" : "sugerida") + " pelo remetente (" +
                           resp.v_UsuarioOrigem + ")";
        const bool mostra = cfg.v_AceiteDirDnload != adSempre &&
                            (!resp.v_ForcaDirDnload || !scr.v_Ativo || scr.CaixaEntrada().v_Interagir) &&
                            !sugestaoRecibos && !cfg.v_RxAut && v_MostrarProgresso &&
                            v_DialogoPastaRecepcao && v_Reporter.f_PodeMostrar();
        if (mostra) {
          const std::optional<std::string> escolhida = v_DialogoPastaRecepcao(dialogo);
          if (!escolhida) {
            auto fim = std::make_unique<T_RegTransacao>();
            if (SockSincrono().Connected())
              p_Troca(SockSincrono(), TransactionCode::Recepcao, c_TipoRegFimSemMarcar, 0, botao, *fim, tx);
            p_PoeErro(rx, makeErrorValue(ErrorCode::Cancelled));
            setPayload(tx, tx.v_TipoReg, req);
            return;
          }
          // What the user picked in the dialog is the user's own choice.
          sugerida = aparado(*escolhida);
        }
        v_JanRecibos = sugestaoRecibos;
        if (!sugerida.empty()) {
          pasta = f_ComSeparador(sugerida);
          novoNome = pasta + req.v_NomeOriginal;
        }
      }
    }
    dirPadraoRx = pasta;

    v_Passo = 23;
    v_ProcedeuRecepcao = true;
    std::uint8_t regra = regraExistente;
    if (normal && (req.v_TipoCompac == t_TipoPacote::tpLegado || req.v_TipoCompac == t_TipoPacote::tpPacoteSimples) &&
        f_ArquivoExiste(pasta + req.v_NomeOriginal)) {
      if (regra != rxe_MantemAnterior) regra = f_TrataArqRxExistente(pasta + req.v_NomeOriginal, resp.v_DataArquivo);
      if (regra == rxe_MantemAnterior) {
        v_ProcedeuRecepcao = false;
        segue = false;
      } else if (regra == rxe_Erro) {
        p_PoeErro(rx, makeErrorValue(ErrorCode::LocalFileExists));
        segue = false;
      }
    }

    v_Passo = 24;
    if (segue && resp.v_TemProtocolo && normal) {
      if (scr.v_Ativo && scr.Execucao().v_BackGround) {
        p_LogEventos("Não conseguiu receber protocolo do arquivo " + req.v_NomeOriginal);
      } else {
        p_PoeErro(rx, makeErrorValue(ErrorCode::ProtocolDataReception,
                                     errorText(ErrorCode::ProtocolDataReception) +
                                         " (dados de protocolo não disponíveis nesta estação)"));
        segue = false;
      }
    }
    if (segue && normal && resp.v_TipoAssinatura != 0) {
      p_PoeErro(rx, makeErrorValue(ErrorCode::DigitalSignature,
                                   errorText(ErrorCode::DigitalSignature) +
                                       ": assinatura digital não disponível nesta estação"));
      segue = false;
    }

    if (segue) {
      v_Passo = 25;
      setPayload(tx, tx.v_TipoReg, req);
      setPayload(rx, rx.v_TipoReg, resp);
      std::string msgErro;
      p_TransferenciaDeArquivo(normal ? t_TipoTxRx::txrxDnload : t_TipoTxRx::txrxDnloadConteudoPacote, tx,
                               pasta, {}, msgErro, resp.v_ChaveCriptoArq, novoNome, regra, rx);
      req = payloadAs<t_RegArqReceber>(tx);
      if (rx.v_TipoReg != c_TipoRegErro) novoNome = pasta + novoNome;
    }
    setPayload(tx, tx.v_TipoReg, req);
  }

  // Final step.
  v_Passo = 26;
  auto fim = std::make_unique<T_RegTransacao>();
  if (rx.v_TipoReg == c_TipoRegErro) {
    if (SockSincrono().Connected())
      p_Troca(SockSincrono(), TransactionCode::Recepcao, c_TipoRegFimSemMarcar, 0, botao, *fim, tx);
    return;
  }
  if (!normal) return;
  v_HouveDirRecibos = v_JanRecibos;
  const bool marca = !req.v_NaoMarcaComoRx;
  p_Troca(SockSincrono(), TransactionCode::Recepcao, marca ? c_TipoRegFinal : c_TipoRegFimSemMarcar, 0, botao,
          *fim, tx);
  t_RegRespReceber r = payloadAs<t_RegRespReceber>(rx);
  if (fim->v_TipoReg == c_TipoRegErro) {
    // The file is on disk but the server was not told.
    rx.v_TipoReg = c_TipoRegConfirmacaoFalhou;
    return;
  }
  r.v_NomeOriginal = f_NomeArquivo(novoNome);
  setPayload(rx, rx.v_TipoReg, r);
}

}  // namespace velmar
