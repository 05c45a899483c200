/*
 * Runs each mailbox operation through the session controller, so the engine call happens only
 * while the session is free. It then works out from the raw result what callers need: the
 * addressees a sending reached, a reception log line, the inbox rows, the new-files signal. When
 * run returns false the lambda never executed, so each function puts in its own busy code;
 * pollNewFiles instead leaves its result empty.
 */
#include "mailboxes/mailbox_commands.h"

#include <algorithm>

#include "config/client_configuration.h"
#include "mailboxes/inbox_model.h"
#include "mailboxes/single_file_transfer.h"
#include "session/cliente_engine.h"
#include "session/event_logs.h"
#include "session/session_controller.h"
#include "wire/error_codes.h"
#include "wire/error_table.h"

namespace velmar {

SendOutcome sendFile(SessionController& controller, const SendRequest& request) {
  SendOutcome out;
  std::string destinos;
  // Addressees are joined with ";" and no trailing separator: {"A","B"} gives "A;B", and an empty
  // list gives an empty string.
  for (const std::string& d : request.addressees) destinos += (destinos.empty() ? "" : ";") + d;
  const bool ran = controller.run(QStringLiteral("send"), [&](TfrCliente& e) {
    out.code = f_TransmiteArquivoIndividual(e, request.path, request.subject, destinos, request.suggestedFolder,
                                            request.folderMandatory, false, out.message, nullptr, &out.refused,
                                            &out.alreadySent);
  });
  // The lambda did not run, so out.code is still 0; the busy code must be set here or the caller
  // would read success.
  if (!ran) {
    out.code = wireCode(ErrorCode::PreviousTransactionPending);
    return out;
  }
  if (out.code != 0) return out;
  // Reached is worked out only on success: each addressee in the given order, skipping the first
  // when alreadySent and any whose name equals a refused entry's v_Destino. Example: A, B, C with
  // alreadySent and B refused gives reached = {C}.
  for (std::size_t i = 0; i < request.addressees.size(); ++i) {
    const std::string& d = request.addressees[i];
    if (i == 0 && out.alreadySent) continue;
    const bool refused =
        std::any_of(out.refused.begin(), out.refused.end(), [&](const t_ErroLink& r) { return r.v_Destino == d; });
    if (!refused) out.reached.push_back(d);
  }
  return out;
}

ReceiveOutcome receiveFile(SessionController& controller, const InboxModel& inbox, std::int32_t isn,
                           const std::string& folder, std::uint8_t rule) {
  ReceiveOutcome out;
  const bool ran = controller.run(QStringLiteral("receive"), [&](TfrCliente& e) {
    out.code = f_RecebeArquivoIndividual(e, isn, folder, out.path, rule);
    // Read inside the run, while the engine is held; code 0 with transferred false means the
    // existing local file was kept.
    out.transferred = out.code == 0 && e.lastTransfer.v_ProcedeuRecepcao;
  });
  if (!ran) {
    out.code = wireCode(ErrorCode::TransactionExecution);
    return out;
  }
  // Only a file actually transferred is logged, and only when the inbox still holds the row for
  // isn, since sender, addressee and date come from that row.
  if (out.transferred)
    if (const T_RegItemListaArquivos* item = inbox.findIsn(isn))
      controller.logs().p_LogRecepcao(
          transferLogLine(item->v_Origem, item->v_Destinatario, item->v_DataEnvio, out.path));
  return out;
}

std::optional<ErrorValue> queryInbox(SessionController& controller, const t_FiltrosConsulta& filters,
                                     InboxModel& inbox) {
  t_ResultadoConsulta r;
  const bool ran = controller.run(QStringLiteral("query"), [&](TfrCliente& e) {
    r = f_ConsultaArquivos(e, f_MontaConsulta(filters), nullptr, false);
  });
  if (!ran) return makeErrorValue(wireCode(ErrorCode::TransactionExecution), errorText(wireCode(ErrorCode::TransactionExecution)));
  if (!r.ok()) {
    // A failed query clears the rows rather than leaving those of an earlier query.
    inbox.setEntries({});
    return r.v_Erro;
  }
  inbox.setEntries(std::move(r.v_Itens));
  return std::nullopt;
}

std::optional<t_ResultadoPergunta> pollNewFiles(SessionController& controller, TDateTime since) {
  std::optional<t_ResultadoPergunta> r;
  controller.run(QStringLiteral("poll"), [&](TfrCliente& e) {
    r = f_PerguntaArquivos(e, f_MontaPergunta(e.v_RegCfgCliente(), e.session.v_RegRespLogon, since), nullptr);
  });
  // The signal fires only for an answer that ran and succeeded; a busy session or a failed answer
  // reports nothing.
  if (r && r->ok()) controller.reportNewFiles(r->v_HaArquivos);
  return r;
}

}  // namespace velmar
