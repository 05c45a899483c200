// Release, removal, marking as not received, approval, forwarding and the
// reception of protocol data only.

#include <exception>
#include <memory>
#include <optional>

#include <QString>

#include "common/date_time.h"
#include "common/message_box.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "config/path_macros.h"
#include "config/script_state.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_action_steps.h"
#include "mailboxes/inbox_actions.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/list_model.h"
#include "mailboxes/query_date.h"
#include "mailboxes/reception_folders.h"
#include "mailboxes/role_confirmation.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "session/transaction_request.h"
#include "transfer/transfer_names.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"

namespace velmar {

namespace {

// Shown when the logon answer lacks the right for the requested operation.
inline constexpr const char* c_SemPermissao = "Usuário não tem permissão para esta função";

// What differs between release, removal and marking.
struct t_Alteracao {
  // Selects the role confirmation to ask for; Removal skips role confirmation altogether in
  // p_LiberarOuRemoverArquivos.
  RoleOperation papel;
  const char* pergunta1;  // the question, before and after the role user
  const char* pergunta2;
  const char* tituloPergunta;
  const char* estadoOk;   // column 4 after success
  const char* logErro;    // the error log's text, before the name
};

// Maps the transaction to its texts, and any code other than release or removal falls to the
// marking texts. Removal's question has no user in the middle, which is why its second part is
// empty.
t_Alteracao f_Alteracao(TransactionCode codigo) {
  switch (codigo) {
    case TransactionCode::LiberaArquivo:
      return {RoleOperation::Release, "Tem certeza que deseja liberar sem receber pelo usuário ",
              " os arquivos selecionados?", "Confirme alteração de status", "*Arquivo Liberado*",
              "Erro ao liberar arquivo "};
    case TransactionCode::RemoveArquivo:
      return {RoleOperation::Removal, "Tem certeza que deseja remover do sistema os arquivos selecionados?", "",
              "Confirme remoção de arquivos", "*Arquivo Removido*", "Erro ao excluir arquivo "};
    default:
      return {RoleOperation::MarkNotReceived, "Tem certeza que deseja marcar como não recebido pelo usuário ",
              " os arquivos selecionados?", "Confirme alteração de status", "*Como não recebido",
              "Erro ao marcar como não recebido o arquivo "};
  }
}

}  // namespace

// The steps every row operation shares: the busy rule, rights, role
// confirmation, the focused row standing in for no marks, and the walk.
struct InboxActions::Operation {
  // These references point into the owner and the engine and are only valid while the run callback
  // that built the Operation is executing; r is the result the caller returns.
  InboxActions& o;
  TfrCliente& c;
  const EventLogs& logs;
  InboxModel& model;
  InboxActionHost& host;
  InboxOperationResult& r;

  Operation(InboxActions& owner, TfrCliente& engine, InboxOperationResult& result)
      : o(owner), c(engine), logs(engine.logs()), model(owner.v_Model), host(owner.v_Host), r(result) {}

  // Whether the script allows dialogs; when it does not, each question below is skipped as if
  // answered yes, and notices are not shown.
  bool interagir() const { return c.script().Interagir(); }

  // Role confirmation; the role user the requests carry, or nothing when
  // the operation is cancelled.
  std::optional<std::string> papel(RoleOperation operacao) {
    // Starts from the role user in the host's field. f_ConfirmaPapel may change that user, and the
    // host is updated only when it did, even if the confirmation then fails.
    std::string campo = host.roleUser();
    const std::string antes = campo;
    const bool ok = f_ConfirmaPapel(operacao, campo, f_UsuarioLogado(c), interagir(), [this] { host.showRoleTab(); });
    if (campo != antes) host.setRoleUser(campo);
    if (!ok) return std::nullopt;
    return campo;
  }

  // The marked rows; with none, the focused row is marked and taken.
  std::vector<std::size_t> linhas() {
    // With no marks, the focused row is marked first so that it is handled, and unmarked on
    // success, like any marked row; a missing or out-of-range focus yields an empty list and the
    // caller stops.
    std::vector<std::size_t> marcadas = model.markedRows();
    if (marcadas.empty())
      if (const std::optional<std::size_t> foco = host.focusedRow(); foco && *foco < model.rowCount()) {
        model.setMarked(*foco, true);
        marcadas.push_back(*foco);
      }
    return marcadas;
  }

  // A failed row; false when the walk stops.
  bool falhou(std::size_t linha, const ErrorValue& erro, const std::string& textoLog, bool seguem) {
    // The failed row keeps its mark, so a repeated run picks it up again. The error is reported
    // with display on and logged. The question is asked only when rows remain and the user can
    // interact, and answering No returns false and breaks the walk, so a failure on the last row
    // never asks.
    model.setStateText(linha, "* Erro *");
    ++r.errors;
    c.reporter().p_TrataErroEx(erro, {}, true);
    logs.p_LogErros(textoLog);
    return !(seguem && interagir() &&
             !f_Pergunta("Continua no próximo arquivo selecionado?", "Houve erro na transação corrente"));
  }

  void fim() {
    // A single failed row turns the whole summary into an error, even if other rows succeeded.
    if (r.errors > 0) {
      r.summary = "Houve erro!";
      logs.p_LogErros(r.summary);
      if (interagir()) p_Aviso(r.summary, true);
    } else {
      r.summary = "Solicitação executada com sucesso";
      if (interagir()) p_Aviso(r.summary);
    }
  }
};

// Release, removal and marking share this walk, chosen by v_Transacao. run returns false when the
// controller does not start the work, which is reported as refused.
InboxOperationResult InboxActions::p_LiberarOuRemoverArquivos(TransactionCode v_Transacao) {
  InboxOperationResult r;
  const bool ran = v_Controller.run(QStringLiteral("inbox-status"), [&](TfrCliente& c) {
    Operation op(*this, c, r);
    const T_RespLogonOk& logon = c.session.v_RegRespLogon;
    const t_Alteracao a = f_Alteracao(v_Transacao);
    // Each operation has its own right in the logon answer; any code that is neither release nor
    // removal uses the marking right, in line with f_Alteracao.
    const bool permitido = v_Transacao == TransactionCode::LiberaArquivo   ? logon.v_LiberaArquivos
                           : v_Transacao == TransactionCode::RemoveArquivo ? logon.v_RemoveArquivos
                                                                           : logon.v_MarcaComoNaoRx;
    if (!permitido) {
      p_Aviso(c_SemPermissao, true);
      return;
    }
    std::string usuario = f_UsuarioLogado(c);
    // Removal sends the logged-on user, while the other two send the user confirmed for the role.
    if (a.papel != RoleOperation::Removal) {
      const std::optional<std::string> papel = op.papel(a.papel);
      if (!papel) return;
      usuario = *papel;
    }
    const std::vector<std::size_t> linhas = op.linhas();
    if (linhas.empty()) return;
    const std::string pergunta =
        a.papel == RoleOperation::Removal ? std::string(a.pergunta1) : a.pergunta1 + usuario + a.pergunta2;
    if (op.interagir() && !f_Pergunta(pergunta, a.tituloPergunta)) return;

    // The bracket is created only after all the checks and questions, and it lives to the end of
    // the lambda, enclosing the walk and fim(); started is set at the same point.
    InboxActionBracket bracket(c, v_Host, v_Running);
    r.started = true;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      const std::size_t linha = linhas[i];
      // Release skips any row whose column 4 already shows the release text, including a state
      // text set earlier; such a row counts neither as ok nor as an error.
      if (v_Transacao == TransactionCode::LiberaArquivo &&
          v_Model.cellText(linha, InboxModel::UserState) == "*Arquivo Liberado*")
        continue;
      const T_RegItemListaArquivos item = v_Model.entry(linha);
      const t_RegArqReceber req =
          f_PedidoDaLinha(c, item, v_UltimoTipoConsArqs, usuario, t_TipoArqDownload::tadNormal);
      // Each row gets its own request on the engine's synchronous socket, with the host's cancel
      // control attached.
      auto p = std::make_unique<TransactionRequest>(c.SockSincrono(), v_Transacao);
      p->v_BotaoCancelar = v_Host.cancelControl();
      setPayload(p->v_RegTx, c_TipoRegPedido, req);
      c.p_ExecutaTransacaoCompletaEx(*p);
      // An answer of the error type fails the row; any other answer counts as success without its
      // content being read.
      if (p->v_RegRx.v_TipoReg == c_TipoRegErro) {
        if (!op.falhou(linha, f_ErroResposta(p->v_RegRx), a.logErro + item.v_NomeArquivo, i + 1 < linhas.size()))
          break;
        continue;
      }
      // On success the row shows the operation's ok text and is unmarked, so repeating the
      // operation only picks the rows still marked, which are the failures.
      ++r.ok;
      v_Model.setStateText(linha, a.estadoOk);
      v_Model.setMarked(linha, false);
    }
    op.fim();
  });
  r.refused = !ran;
  return r;
}

// Approval needs approver or administrator rights, followed by a role confirmation whose user is
// not put in the request; only the file's ISN is sent.
InboxOperationResult InboxActions::p_AprovaArquivos() {
  InboxOperationResult r;
  const bool ran = v_Controller.run(QStringLiteral("inbox-approve"), [&](TfrCliente& c) {
    Operation op(*this, c, r);
    const T_RespLogonOk& logon = c.session.v_RegRespLogon;
    if (!logon.v_Aprovador && !logon.v_Administrador) {
      p_Aviso(c_SemPermissao, true);
      return;
    }
    if (!op.papel(RoleOperation::Approval)) return;
    const std::vector<std::size_t> linhas = op.linhas();
    if (linhas.empty()) return;
    if (op.interagir() &&
        !f_Pergunta("Tem certeza que deseja aprovar os arquivos selecionados?", "Confirme aprovação de arquivos"))
      return;

    InboxActionBracket bracket(c, v_Host, v_Running);
    r.started = true;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      const std::size_t linha = linhas[i];
      const T_RegItemListaArquivos item = v_Model.entry(linha);
      T_RegAprovArq aprov;
      aprov.v_IsnArq = item.v_IsnArquivo;
      auto p = std::make_unique<TransactionRequest>(c.SockSincrono(), TransactionCode::TrAprovaArquivo);
      p->v_BotaoCancelar = v_Host.cancelControl();
      setPayload(p->v_RegTx, c_TipoRegPedido, aprov);
      c.p_ExecutaTransacaoCompletaEx(*p);
      if (p->v_RegRx.v_TipoReg == c_TipoRegErro) {
        if (!op.falhou(linha, f_ErroResposta(p->v_RegRx), "Erro ao aprovar arquivo " + item.v_NomeArquivo,
                       i + 1 < linhas.size()))
          break;
        continue;
      }
      // The answer carries the approval date, which is appended to the row's state after "*Arquivo
      // Aprovado* - ".
      const t_RegRespAprovArq resp = payloadAs<t_RegRespAprovArq>(p->v_RegRx);
      ++r.ok;
      v_Model.setStateText(linha, "*Arquivo Aprovado* - " + dateTimeText(resp.v_DataAprov));
      v_Model.setMarked(linha, false);
    }
    op.fim();
  });
  r.refused = !ran;
  return r;
}

// Forwards only the focused row and ignores marks; the dialog starts with the file's name, its
// subject and the logon's default destinations.
InboxOperationResult InboxActions::p_Encaminhar() {
  InboxOperationResult r;
  const bool ran = v_Controller.run(QStringLiteral("inbox-forward"), [&](TfrCliente& c) {
    const std::optional<std::size_t> foco = v_Host.focusedRow();
    if (!foco || *foco >= v_Model.rowCount()) {
      p_Aviso("Selecione arquivo desejado");
      return;
    }
    const T_RegItemListaArquivos item = v_Model.entry(*foco);
    ForwardDialog dialogo;
    dialogo.name = item.v_NomeArquivo;
    dialogo.subject = item.v_Assunto;
    dialogo.destinations = c.session.v_RegRespLogon.v_UserDestPadrao;
    const std::optional<std::string> texto = v_Host.askForwardDestinations(dialogo);
    if (!texto) return;
    // A cancelled dialog or an empty destination list ends before the bracket, so started stays
    // false.
    const std::vector<std::string> destinos = f_SeparaDestinos(*texto);
    if (destinos.empty()) return;

    InboxActionBracket bracket(c, v_Host, v_Running);
    r.started = true;
    // The normalised file date is packed into DOS date-time form; a value that decodes to no date
    // is sent as 0.
    std::uint32_t data = 0;
    if (const std::optional<CivilTime> t = decodeDateTime(f_AjustaData(item.v_DataArquivo)))
      data = encodeDosDateTime(*t);
    const std::vector<t_ErroLink> recusas =
        p_LinkArquivo(c, item.v_IsnArquivo, f_NomeArquivo(item.v_NomeArquivo), data, item.v_Tamanho, destinos,
                      v_Host.cancelControl());
    // Each refused destination counts as an error and the rest count as successes; for example, 3
    // destinations with 1 refusal give ok 2 and errors 1. No summary text is set here.
    r.errors = static_cast<int>(recusas.size());
    r.ok = static_cast<int>(destinos.size()) - r.errors;
  });
  r.refused = !ran;
  return r;
}

// Runs outside the controller: it only reads the focused row and returns what the who-received
// query needs, including the kind of the last inbox query.
std::optional<WhoReceivedTarget> InboxActions::p_ConsultaQuemRecebeu() {
  const std::optional<std::size_t> foco = v_Host.focusedRow();
  if (!foco || *foco >= v_Model.rowCount()) {
    p_Aviso("Selecione Arquivo...");
    return std::nullopt;
  }
  return WhoReceivedTarget{*foco, v_Model.entry(*foco).v_IsnArquivo, static_cast<std::uint8_t>(v_UltimoTipoConsArqs)};
}

// A negative v_IndiceRx takes the marked rows; otherwise only that row is taken, if it exists.
// v_DropFiles suppresses the continue question and the final notice.
InboxOperationResult InboxActions::p_ReceberSomenteProtocolos(int v_IndiceRx, bool v_DropFiles) {
  InboxOperationResult r;
  const bool ran = v_Controller.run(QStringLiteral("inbox-protocols"), [&](TfrCliente& c) {
    Operation op(*this, c, r);
    ConfiguracaoCliente& config = c.config();
    const T_RegCfgCliente& cfg = config.v_RegCfgCliente;
    // A logon that is blocked from receiving files is refused through the error handler with
    // display on.
    if (c.session.v_RegRespLogon.v_BloqRecebeArquivos) {
      c.reporter().p_TrataErroEx(makeErrorValue(wireCode(ErrorCode::NoPermissionForFunction),
                                                errorText(ErrorCode::NoPermissionForFunction)),
                                 {}, true);
      return;
    }
    // The folder checks may only interact when the script interacts and automatic reception is
    // off.
    const Interacao interacao{op.interagir() && !cfg.v_RxAut, &messagePresenter()};
    // Every reception folder and every listed subfolder of the protocol folder must pass; once one
    // fails, && stops any later folder from being checked.
    bool pastasOk = f_VerificaPastasRecepcao(config, false, interacao);
    const std::string protocolos = f_ComSeparador(config.f_ExpandeMacros(cfg.v_DirProtocolos));
    for (const char* sub : {"Gabaritos", "Dados/$TxTemp$", "Dados/$RxTemp$", "Dados/Enviados", "Dados/Recebidos"})
      pastasOk = pastasOk && f_VerificaPasta(false, protocolos + sub, interacao);
    if (!pastasOk) {
      c.logs().p_LogErros(c_TextoPastasInvalidas);
      if (op.interagir() && !cfg.v_RxAut) {
        p_Aviso(c_TextoPastasInvalidas, true);
        v_Host.showFolderSettings();
      }
      return;
    }

    std::vector<std::size_t> linhas;
    if (v_IndiceRx < 0) linhas = v_Model.markedRows();
    else if (static_cast<std::size_t>(v_IndiceRx) < v_Model.rowCount())
      linhas.push_back(static_cast<std::size_t>(v_IndiceRx));
    // Rows without a protocol are dropped silently, so they count neither as ok nor as errors.
    std::erase_if(linhas, [&](std::size_t l) { return !v_Model.entry(l).v_TemProtocolo; });

    // The bracket is taken even when no rows remain, so the summary below still runs.
    InboxActionBracket bracket(c, v_Host, v_Running);
    r.started = true;
    try {
      for (std::size_t i = 0; i < linhas.size(); ++i) {
        const std::size_t linha = linhas[i];
        const std::string nome = f_NomeSeguro(v_Model.entry(linha).v_NomeArquivo);
        // This station cannot receive protocol data yet: every row with a
        // protocol fails as a reception of its data that did not succeed.
        const std::string texto = "Não conseguiu receber protocolo do arquivo " + nome;
        v_Model.setStateText(linha, "* Erro *");
        ++r.errors;
        c.logs().p_LogErros(texto);
        // The question is asked only when rows are left, interaction is on and the call is not in
        // drop mode; answering No stops the walk.
        if (i + 1 < linhas.size() && op.interagir() && !v_DropFiles &&
            !f_Pergunta(texto + ". Continua no próximo arquivo selecionado?", "Continuar"))
          break;
      }
    } catch (const std::exception& e) {
      // An exception from the walk is logged, and also shown when interacting, and the summary
      // below is still produced.
      c.logs().p_LogErros(std::string("Receber Protocolos:") + e.what());
      if (op.interagir()) p_Aviso(std::string("Receber Protocolos:") + e.what(), true);
    }
    // The summary follows r.ok: 0 gives "Nenhum protocolo recebido.", 1 gives the singular, and 3
    // gives "3 protocolos recebidos.".
    r.summary = r.ok == 0   ? "Nenhum protocolo recebido."
                : r.ok == 1 ? "1 protocolo recebido."
                            : std::to_string(r.ok) + " protocolos recebidos.";
    if (op.interagir() && !v_DropFiles) p_Aviso(r.summary);
  });
  r.refused = !ran;
  return r;
}

}  // namespace velmar
