// The inbox's receptions: the marked rows, one row, a package's entry list,
// and the receptions for a drag or the clipboard.

#include <algorithm>
#include <filesystem>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>

#include <QString>

#include "common/date_time.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "mailboxes/inbox_action_steps.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_inspection.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/incoming_history.h"
#include "mailboxes/post_reception_command.h"
#include "mailboxes/query_date.h"
#include "mailboxes/reception_folders.h"
#include "mailboxes/size_quarantine.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "session/transaction_request.h"
#include "session/transfer_services.h"
#include "transfer/transfer_names.h"
#include "transport/socket_component.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// Converts through QString, which reads the bytes as UTF-8, so letters beyond ASCII are uppercased
// as well as plain ones.
std::string maiusculas(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

// Another attempt cannot change these: a cancel, a refusal of the right, a
// local file the rule keeps, and the server's final refusals of the file.
bool f_NuncaRetenta(int codigo) {
  // Any code not listed here lets recebeLinha try the same row again, within the configured retry
  // count.
  return codigo == 4 || codigo == 57 || codigo == 129 || codigo == 148 || codigo == 163 || codigo == 164;
}

// The protocol data file of a row: "<folder><safe name>.PTD", a name ending
// in "." without that dot.
std::string f_NomeDadosProtocolo(const std::string& pasta, const std::string& nome) {
  std::string n = f_NomeSeguro(nome);
  // A safe name "ABC." gives "ABC.PTD" rather than "ABC..PTD"; a name that is only "." is kept,
  // because the size must exceed 1.
  if (n.size() > 1 && n.back() == '.') n.pop_back();
  return f_ComSeparador(pasta) + n + ".PTD";
}

// The rule the first attempt applied to an existing local file, so that a
// retry makes the same choice without asking again: the question's answer
// was to replace (Yes; a No ends with 129, never retried) or, with nobody to
// ask, to number; "only when newer" chose to replace (keeping ends the
// reception without a retry).
std::uint8_t f_RegraDecidida(std::uint8_t configurada, bool podePerguntar) {
  switch (configurada) {
    case rxe_Pergunta: return podePerguntar ? rxe_Suprime : rxe_Sequencia;
    case rxe_RecebeSeMaisRecente: return rxe_Suprime;
    // Every other rule needs no answer from anyone, so the retry keeps it exactly as configured.
    default: return configurada;
  }
}

// Joins the two 32-bit halves of the announced size: high 1 and low 5 give 4294967301.
std::int64_t f_Tamanho64(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Restores a value when the scope ends.
template <typename T>
class Restaura {
 public:
  // Copies the value now; the destructor moves that copy back, so a change made inside the scope
  // is undone even when an exception unwinds it.
  explicit Restaura(T& alvo) : v_Alvo(alvo), v_Valor(alvo) {}
  ~Restaura() { v_Alvo = std::move(v_Valor); }
  // Copying is deleted so that only one object restores the target, and only once.
  Restaura(const Restaura&) = delete;
  Restaura& operator=(const Restaura&) = delete;

 private:
  T& v_Alvo;
  T v_Valor;
};

}  // namespace

// ---- The headless host ----

void HeadlessInboxHost::p_EnableControles(bool enabled) { v_Enabled = enabled; }
void HeadlessInboxHost::stopAutomaticQuery() { v_AutoQuery = false; }
void HeadlessInboxHost::startAutomaticQuery() { v_AutoQuery = true; }
void HeadlessInboxHost::showStatus(const std::string& text) { v_Status = text; }
// Takes the folder the dialog proposes, as if the user had accepted it.
std::optional<std::string> HeadlessInboxHost::askReceptionFolder(const t_DialogoPastaRecepcao& dialog) {
  return dialog.v_Pasta;
}
// Hands back whatever destinations were preset on the host, without asking.
std::optional<std::string> HeadlessInboxHost::askForwardDestinations(const ForwardDialog&) { return v_Forward; }
void HeadlessInboxHost::showPackageContents(const std::string& title, const std::string& listFile) {
  v_PackageTitle = title;
  v_PackageLines.clear();
  // A file that cannot be opened leaves the list empty. A trailing CR is dropped so CRLF and LF
  // files give the same lines.
  std::ifstream in(localPath(listFile), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    v_PackageLines.push_back(line);
  }
}

// ---- The reception ----

InboxActions::InboxActions(SessionController& controller, InboxModel& model, InboxActionHost& host)
    : v_Controller(controller), v_Model(model), v_Host(host) {}

InboxActions::~InboxActions() = default;

// The state of one reception call. It holds references to the engine, the configuration, the
// model, the host and the result being filled. run walks the rows, and recebeLinha retries one row
// until it succeeds or must stop. falhou or recebeu then records the outcome, and fim writes the
// summary.
struct InboxActions::Reception {
  enum class Next { Row, Stop };

  InboxActions& o;
  TfrCliente& c;
  ConfiguracaoCliente& config;
  T_RegCfgCliente& cfg;
  T_Script& script;
  const EventLogs& logs;
  InboxModel& model;
  InboxActionHost& host;
  InboxReceptionResult& r;
  t_TipoArqDownload tipo;
  bool drop;
  // Read once from v_RxAut, so an automatic reception never opens dialogs; it writes to the logs
  // and the status line instead.
  bool automatica;
  // The folder every row goes to instead of the configured one (a drag or
  // the clipboard, a package's entry list); empty: the configured one.
  std::string pastaFixa;

  Reception(InboxActions& owner, TfrCliente& engine, InboxReceptionResult& result, t_TipoArqDownload kind,
            bool dropFiles)
      : o(owner),
        c(engine),
        config(engine.config()),
        cfg(engine.config().v_RegCfgCliente),
        script(engine.script()),
        logs(engine.logs()),
        model(owner.v_Model),
        host(owner.v_Host),
        r(result),
        tipo(kind),
        drop(dropFiles),
        automatica(engine.config().v_RegCfgCliente.v_RxAut) {}

  bool interagir() const { return script.Interagir(); }
  bool normal() const { return tipo == t_TipoArqDownload::tadNormal; }

  // A text of the reception's end or of one file: a dialog only when the
  // user may be asked and the reception is not automatic.
  void mostra(const std::string& texto, bool aviso) {
    if (interagir() && !automatica) p_Aviso(texto, aviso);
  }

  void run(int v_IndiceRx) {
    const T_RespLogonOk& logon = c.session.v_RegRespLogon;
    // A user blocked from receiving gets the no-permission error. It is shown in a dialog only
    // when the reception is not automatic, and nothing else runs.
    if (logon.v_BloqRecebeArquivos) {
      c.reporter().p_TrataErroEx(makeErrorValue(wireCode(ErrorCode::NoPermissionForFunction),
                                                errorText(ErrorCode::NoPermissionForFunction)),
                                 {}, !automatica);
      return;
    }
    const Interacao interacao{interagir() && !automatica, &messagePresenter()};
    // Both the configured folders and, when set, the fixed folder must pass before any row is
    // touched.
    if (!f_VerificaPastasRecepcao(config, false, interacao) ||
        (!pastaFixa.empty() && !f_VerificaPasta(false, pastaFixa, interacao))) {
      logs.p_LogErros(c_TextoPastasInvalidas);
      if (automatica) host.showStatus(c_TextoPastasInvalidas);
      mostra(c_TextoPastasInvalidas, true);
      if (interagir() && !automatica) host.showFolderSettings();
      return;
    }

    // The bracket lives until run returns, so it also spans fim.
    InboxActionBracket bracket(c, host, o.v_Running);
    c.lastTransfer.v_JanRecibos = false;
    r.started = true;
    try {
      // A negative index means the marked rows. An index past the last row gives no row at all,
      // and fim then reports zero counts.
      std::vector<std::size_t> linhas;
      if (v_IndiceRx < 0) linhas = model.markedRows();
      else if (static_cast<std::size_t>(v_IndiceRx) < model.rowCount())
        linhas.push_back(static_cast<std::size_t>(v_IndiceRx));
      // The second argument says whether another row follows. With 3 rows the last call gets
      // false, so falhou never asks about continuing after the final row.
      for (std::size_t i = 0; i < linhas.size(); ++i)
        if (recebeLinha(linhas[i], i + 1 < linhas.size()) == Next::Stop) break;
    } catch (const std::exception& e) {
      ++r.v_QtdRxErro;
      logs.p_LogErros(std::string("p_receberArquivos:") + e.what());
      if (!drop) mostra(std::string("p_receberArquivos:") + e.what(), true);
    }
    fim(v_IndiceRx);
  }

  // The request of one attempt.
  std::unique_ptr<TransactionRequest> pedido(const t_RegArqReceber& req, const std::string& pasta) {
    // A fresh request is built for every attempt, because the previous one holds that attempt's
    // answer.
    auto p = std::make_unique<TransactionRequest>(c.SockSincrono(), TransactionCode::Recepcao);
    p->v_BotaoCancelar = host.cancelControl();
    p->v_DirPadraoRx = pasta;
    // The folder is expanded only for the data file's name; v_DirPadraoRx keeps the macros for the
    // engine.
    p->v_NomeDadosProtocolo = f_NomeDadosProtocolo(config.f_ExpandeMacros(pasta), req.v_NomeOriginal);
    // Only "keep the previous file" goes into the request as it is; any other configured rule is
    // sent as rxe_Suprime.
    p->v_TrataArqRxExistente =
        cfg.v_TrataArqRxExistente == rxe_MantemAnterior ? rxe_MantemAnterior : rxe_Suprime;
    setPayload(p->v_RegTx, c_TipoRegPedido, req);
    return p;
  }

  Next recebeLinha(std::size_t linha, bool seguem) {
    const T_RegItemListaArquivos item = model.entry(linha);
    // The configured folder is read again for every file: the previous one
    // may have changed it.
    const std::string pasta = pastaFixa.empty() ? cfg.v_DirPadraoRx : pastaFixa;
    const t_RegArqReceber req = f_PedidoDaLinha(c, item, o.v_UltimoTipoConsArqs, f_UsuarioLogado(c), tipo);

    // The reception folder dialog answers once per file: a retry goes where
    // the first attempt went.
    std::optional<std::optional<std::string>> pastaEscolhida;
    auto& dialogo = c.transferSettings.v_DialogoPastaRecepcao;
    Restaura<std::function<std::optional<std::string>(const t_DialogoPastaRecepcao&)>> restauraDialogo(dialogo);
    // The engine's dialog is replaced for this row only; restauraDialogo puts the original back
    // when recebeLinha returns.
    dialogo = [&](const t_DialogoPastaRecepcao& d) {
      if (!pastaEscolhida) pastaEscolhida = host.askReceptionFolder(d);
      return *pastaEscolhida;
    };
    // Retries may fix the existing-file rule; the configured one comes back.
    Restaura<std::uint8_t> restauraRegra(cfg.v_TrataArqRxExistente);

    std::unique_ptr<TransactionRequest> p;
    std::optional<ErrorValue> erro;
    // contadas counts attempts that made no progress, and melhor is the highest byte count reached
    // so far (-1 before any attempt).
    int contadas = 0;
    std::int64_t melhor = -1;
    for (;;) {
      p = pedido(req, pasta);
      c.p_ExecutaTransacaoCompletaEx(*p);
      // Any answer that is not an error record ends the loop with erro cleared.
      if (p->v_RegRx.v_TipoReg != c_TipoRegErro) {
        erro.reset();
        break;
      }
      erro = f_ErroResposta(p->v_RegRx);
      if (f_NuncaRetenta(erro->v_CodErro)) break;
      // Only an attempt that took the file no further counts.
      const TransferResults& ultima = c.lastTransfer;
      const std::int64_t alcancado = ultima.v_BytesUltimaTransf;
      // Progress means passing both the best earlier count and this attempt's own start. Example:
      // with v_NumRetentArqRx = 2 and every attempt stuck at 1000 bytes, the first attempt counts
      // as progress. The next two fail without progress and are retried, and the fourth makes
      // contadas 3 and stops.
      const bool progrediu = alcancado > std::max(melhor, ultima.v_InicioUltimaTransf);
      melhor = std::max(melhor, alcancado);
      if (!progrediu && ++contadas > cfg.v_NumRetentArqRx) break;
      // The rule was applied to a local file of the same name: the retry
      // keeps that choice (a numbered name stays numbered; the user's file
      // is never replaced by a later attempt's default).
      if (ultima.v_ProcedeuRecepcao &&
          f_ArquivoExisteLocal(f_ComSeparador(config.f_ExpandeMacros(p->v_DirPadraoRx)) +
                               f_NomeSeguro(req.v_NomeOriginal)))
        cfg.v_TrataArqRxExistente = f_RegraDecidida(cfg.v_TrataArqRxExistente, c.reporter().f_PodeMostrar());
      logs.p_LogEventos("Recepção " + item.v_NomeArquivo + ": retentativa. Erro anterior:" +
                        std::to_string(erro->v_CodErro) + "-" + erro->v_Descricao);
    }

    // erro holds a value only when the loop ended on an error answer.
    if (erro) return falhou(linha, item, *erro, seguem);
    return recebeu(linha, item, *p);
  }

  // Uses the error_code form so that a path that cannot be checked reads as absent instead of
  // throwing.
  static bool f_ArquivoExisteLocal(const std::string& caminho) {
    std::error_code ec;
    return std::filesystem::exists(localPath(caminho), ec);
  }

  Next falhou(std::size_t linha, const T_RegItemListaArquivos& item, const ErrorValue& erro, bool seguem) {
    model.setStateText(linha, "* Erro *");
    ++r.v_QtdRxErro;
    r.lastErrorCode = erro.v_CodErro;
    // An automatic reception only logs the code and text; otherwise the engine's error handler
    // gets it with its dialog.
    if (automatica) logs.p_LogErros(std::to_string(erro.v_CodErro) + " - " + erro.v_Descricao);
    else c.reporter().p_TrataErroEx(erro, {}, true);
    logs.p_LogErros("Erro na recepcao do arquivo: " + item.v_NomeArquivo);
    // When interaction is allowed and another row follows, a drag stops at its first failure and a
    // manual reception asks the user. An automatic one goes on, and without interaction every
    // failure goes on.
    if (seguem && interagir()) {
      if (drop) return Next::Stop;
      if (!automatica && !f_Pergunta("Continua no próximo arquivo selecionado?", "Houve erro na recepção corrente"))
        return Next::Stop;
    }
    return Next::Row;
  }

  Next recebeu(std::size_t linha, const T_RegItemListaArquivos& item, const TransactionRequest& p) {
    const t_RegRespReceber resp = payloadAs<t_RegRespReceber>(p.v_RegRx);
    // Built from v_NovoNome, the name the file actually got, which can differ from the listed one.
    const std::string caminho =
        f_ComSeparador(config.f_ExpandeMacros(p.v_DirPadraoRx)) + f_NomeArquivo(p.v_NovoNome);
    const bool procedeu = c.lastTransfer.v_ProcedeuRecepcao;
    model.setMarked(linha, false);
    // A package's entry list only keeps its path and counts as received; there is no state text,
    // receipt count, size check, log or history for it.
    if (!normal()) {
      r.v_NomeArqConteudoPacote = caminho;
      ++r.v_QtdRxOk;
      return Next::Row;
    }
    model.setStateText(linha, "*Recebido Ok*");
    if (c.lastTransfer.v_HouveDirRecibos) {
      ++r.receipts;
      if (item.v_CategoriaRecibo == t_CategoriaRecibo::crReciboConfirmacao) r.confirmationReceipt = true;
    }
    // A drag lists the path now; a size mismatch takes it off again below.
    if (drop) r.received.push_back(caminho);

    // The file as it landed (its final name, in whatever folder it went to)
    // against the 64-bit size the reception announced.
    const std::int64_t tamanho = f_Tamanho64(resp.v_LowTamArquivo, resp.v_HighTamArquivo);
    // The size is compared only when the reception went ahead and the package type is legacy or
    // simple; other types skip the check.
    if (procedeu &&
        (resp.v_TipoCompac == t_TipoPacote::tpLegado || resp.v_TipoCompac == t_TipoPacote::tpPacoteSimples)) {
      const t_ConferenciaTamanho conf = f_ConfereTamanhoRecebido(caminho, tamanho, nowDateTime());
      // A size mismatch counts as an error and not as a success. The texts go to the log and to
      // dialogs, and the row gets no log entry, history, command or dates.
      if (!conf.ok) {
        model.setStateText(linha, "*Recebido Ok, Erro Tam. *");
        ++r.v_QtdRxErro;
        for (const std::string& texto : conf.textos) {
          logs.p_LogErros(texto);
          if (!drop) mostra(texto, true);
        }
        if (drop) r.received.pop_back();
        return Next::Row;
      }
    }
    ++r.v_QtdRxOk;
    // A reception that did not go ahead still counts as received, but it writes no log, history or
    // command and sets no dates.
    if (!procedeu) return Next::Row;

    registra(item, caminho, tamanho);
    comando(item, caminho, tamanho);
    model.setReceptionDates(linha, resp.v_DataRecup, resp.v_DataRecupDono);
    return Next::Row;
  }

  std::string contexto() const {
    // Prefers the context the session connected with; the configured one is used only when that is
    // empty.
    return c.session.v_ContextoConectado.empty() ? cfg.v_Contexto : c.session.v_ContextoConectado;
  }

  // The reception log and the incoming history.
  void registra(const T_RegItemListaArquivos& item, const std::string& caminho, std::int64_t tamanho) {
    logs.p_LogRecepcao(transferLogLine(maiusculas(item.v_Origem), maiusculas(item.v_Destinatario), item.v_DataEnvio,
                                       caminho));
    // The reception log is always written; the history only when a writer has been installed.
    if (!o.v_History) return;
    T_RegHistEntrada h;
    h.v_Contexto = contexto();
    h.v_NomeArquivo = caminho;
    // Cut to the record's 80 characters; a shorter subject is taken whole.
    h.v_Descricao = item.v_Assunto.substr(0, 80);
    h.v_DataRecepcao = nowDateTime();
    h.v_Origem = maiusculas(item.v_Origem);
    h.v_DataEnvio = item.v_DataEnvio;
    h.v_TamArquivo = static_cast<std::uint64_t>(tamanho);
    h.v_Destinatario = maiusculas(item.v_Destinatario);
    // A file date that cannot be decoded leaves v_DataArquivo at 0, meaning none.
    if (const std::optional<CivilTime> t = decodeDateTime(f_AjustaData(item.v_DataArquivo)))
      h.v_DataArquivo = encodeDosDateTime(*t);
    h.v_Receptor = f_UsuarioLogado(c);
    h.v_Operador = c.session.v_RegRespLogon.v_LoginAlternativo;
    h.v_IsnArquivo = item.v_IsnArquivo;
    h.v_TipoPacote = item.v_TipoPacote;
    // A history that cannot be written never changes the reception.
    if (!o.v_History->f_GravaHistoricoEntrada(h))
      logs.p_LogErros("Não conseguiu gravar histórico de entrada do arquivo " + caminho);
  }

  void comando(const T_RegItemListaArquivos& item, const std::string& caminho, std::int64_t tamanho) {
    // Runs only when the command is both switched on and not empty.
    if (!cfg.v_AtivaComandoExecRx || cfg.v_ComandoExecRx.empty()) return;
    t_DadosComandoRx d;
    d.v_Contexto = contexto();
    d.v_DataHoraEntrada = item.v_DataEnvio;
    d.v_DataArquivo = f_AjustaData(item.v_DataArquivo);
    d.v_DataAtual = d.v_DataHoraRecepcao = nowDateTime();
    d.v_Caminho = caminho;
    d.v_Descricao = item.v_Assunto;
    d.v_Tamanho = tamanho;
    d.v_Recebedor = f_UsuarioLogado(c);
    d.v_Remetente = maiusculas(item.v_Origem);
    d.v_Destinatario = maiusculas(item.v_Destinatario);
    d.v_IdConexao = c.SockSincrono().SocketNumber();
    d.v_NumeroControle = item.v_NumControle;
    d.v_Isn = item.v_IsnArquivo;
    d.v_NumProtocolo = item.v_IsnProtDados;
    d.v_OperadorOrigem = item.v_LoginAlternativoOrigem.empty() ? "*" : item.v_LoginAlternativoOrigem;
    d.v_OperadorRecepcao = c.session.v_RegRespLogon.v_LoginAlternativo;
    d.v_Protocolo = item.v_TemProtocolo ? "Sim" : "Não";
    const int codigo = f_ExecutaComandoRx(config.f_ExpandeMacros(cfg.v_ComandoExecRx), d);
    // A return of 0 ends quietly; any other code is logged and, when dialogs are allowed, shown.
    if (codigo == 0) return;
    const std::string texto = f_TextoFalhaComandoRx(codigo, caminho);
    logs.p_LogErros(texto);
    mostra(texto, true);
  }

  void fim(int v_IndiceRx) {
    // Any error decides the summary, even with successes. The cancel text depends only on the last
    // error recorded. Example: 2 received and 1 failed gives the error heading followed by both
    // counts.
    if (r.v_QtdRxErro > 0) {
      std::string texto = r.lastErrorCode == wireCode(ErrorCode::Cancelled) ? "* Recepção cancelada pelo operador *"
                                                                            : "* Houve erro na recepção *";
      texto += "\n";
      if (r.v_QtdRxOk > 0)
        texto += " >> Quantidade de arquivos recebidos com sucesso: " + std::to_string(r.v_QtdRxOk) +
                 "\n >> Quantidade de arquivos em que houve erro: " + std::to_string(r.v_QtdRxErro);
      else
        texto += "Nenhum arquivo recebido com sucesso.";
      r.summary = texto;
      logs.p_LogErros(texto);
      if (!drop) mostra(texto, true);
      // The status line gets the counts only in automatic mode.
      if (automatica) {
        std::string status;
        if (r.v_QtdRxOk > 0) status = " >> Recebido Ok:" + std::to_string(r.v_QtdRxOk) + ".  ";
        status += " ** Houve erro na tentativa de recepção de " + std::to_string(r.v_QtdRxErro) + " arquivos **";
        host.showStatus(status);
      }
      return;
    }
    std::string recibos;
    // Confirmation receipts take precedence over the plain receipt notice.
    if (r.confirmationReceipt) recibos = "Há novos Recibos de Confirmação de Recebimento disponíveis";
    else if (r.receipts > 0) recibos = "Há novos Recibos disponíveis";
    const std::string sucesso = "Recepção executada com sucesso" + (recibos.empty() ? "" : "\n\n" + recibos);
    // Automatic mode reports only when something arrived. The manual dialog comes only for a
    // marked-rows reception that is not a drag, so a single-row reception shows no success text.
    if (automatica && r.v_QtdRxOk > 0) {
      r.summary = sucesso;
      host.showStatus(sucesso);
    } else if (v_IndiceRx < 0 && !drop && !automatica) {
      r.summary = r.v_QtdRxOk == 0 ? "Nenhum arquivo recebido" : sucesso;
      mostra(r.summary, false);
    }
    if (r.receipts > 0 && !drop && (interagir() || !script.v_Ativo) && cfg.v_VisualizarRecibos != vrNaoVisualizar)
      host.showReceipts(r.receipts);
  }
};

InboxReceptionResult InboxActions::p_ReceberArquivos(int v_IndiceRx, t_TipoArqDownload v_TipoArqDownload,
                                                     bool v_DropFiles) {
  InboxReceptionResult r;
  const bool ran = v_Controller.run(QStringLiteral("inbox-receive"), [&](TfrCliente& c) {
    Reception rx(*this, c, r, v_TipoArqDownload, v_DropFiles);
    T_RegCfgCliente& cfg = c.config().v_RegCfgCliente;
    // A drag or the clipboard receives into its own folder, replacing what
    // an earlier drag left there; the configured folder and rule come back.
    Restaura<std::string> restauraPasta(cfg.v_DirPadraoRx);
    Restaura<std::uint8_t> restauraRegra(cfg.v_TrataArqRxExistente);
    if (v_DropFiles) {
      // A drag also writes its folder into the configuration and sets the rule to replace. A
      // package's entry list only sets pastaFixa and leaves the configuration as it is.
      rx.pastaFixa = f_PastaArrastar(c.config());
      cfg.v_DirPadraoRx = rx.pastaFixa;
      cfg.v_TrataArqRxExistente = rxe_Suprime;
    } else if (v_TipoArqDownload == t_TipoArqDownload::tadConteudoPacote) {
      rx.pastaFixa = f_PastaConteudoPacote(c.config());
    }
    rx.run(v_IndiceRx);
  });
  // Refused means the controller did not run the reception at all.
  r.refused = !ran;
  return r;
}

InboxReceptionResult InboxActions::p_ReceberParaArrastar(bool protocols) {
  InboxReceptionResult r;
  if (v_Model.rowCount() == 0) {
    p_Aviso("Selecione antes o(s) arquivo(s)");
    return r;
  }
  if (protocols) {
    // Only protocols are received; its counts and paths are copied into the reception result.
    const InboxOperationResult p = p_ReceberSomenteProtocolos(-1, true);
    r.refused = p.refused;
    r.started = p.started;
    r.v_QtdRxOk = p.ok;
    r.v_QtdRxErro = p.errors;
    r.received = p.received;
    if (!r.refused && r.received.empty()) p_Aviso("Não há arquivo selecionado que possua protocolo");
    return r;
  }
  r = p_ReceberArquivos(-1, t_TipoArqDownload::tadNormal, true);
  // An empty drop list with no error means no row was received, for example because none was
  // marked.
  if (!r.refused && r.received.empty() && r.v_QtdRxErro == 0) p_Aviso("Selecione os arquivos antes na lista");
  return r;
}

InboxReceptionResult InboxActions::p_MostrarConteudoPacote(std::size_t row) {
  InboxReceptionResult r;
  // A row out of range, or one that offers no entry list, gives an empty result without contacting
  // the server.
  if (row >= v_Model.rowCount() || !f_OfereceConteudoPacote(v_Model.entry(row))) return r;
  r = p_ReceberArquivos(static_cast<int>(row), t_TipoArqDownload::tadConteudoPacote, false);
  if (r.v_NomeArqConteudoPacote.empty()) return r;
  v_Host.showPackageContents(f_TituloConteudoPacote(v_Model.entry(row)), r.v_NomeArqConteudoPacote);
  std::error_code ec;
  // The list file is removed once shown; a failed removal is ignored.
  std::filesystem::remove(localPath(r.v_NomeArqConteudoPacote), ec);
  return r;
}

}  // namespace velmar
