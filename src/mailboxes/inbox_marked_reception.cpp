/*
 * Receives a list of inbox rows one by one and builds the closing text of that reception. Each row
 * is received by its file id into the given folder. On success the row is counted, its path kept,
 * its state set to received and its mark cleared. On failure it is counted as an error and logged,
 * and the caller's callback decides whether to go on. receptionEndText turns the resulting counts
 * into the message shown at the end.
 */
#include "mailboxes/inbox_marked_reception.h"

#include "mailboxes/inbox_model.h"
#include "mailboxes/mailbox_commands.h"
#include "session/event_logs.h"
#include "session/session_controller.h"

namespace velmar {

MarkedReception receiveInboxRows(SessionController& controller, InboxModel& inbox,
                                 const std::vector<std::size_t>& rows, const std::string& folder, std::uint8_t rule,
                                 const std::function<bool()>& continueAfterError) {
  MarkedReception r;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t row = rows[i];
    const T_RegItemListaArquivos& entry = inbox.entry(row);
    const ReceiveOutcome out = receiveFile(controller, inbox, entry.v_IsnArquivo, folder, rule);
    if (out.code == 0) {
      ++r.ok;
      // `cancelled` reflects only the latest row: a later success clears the cancellation of an
      // earlier one.
      r.cancelled = false;
      r.paths.push_back(out.path);
      inbox.setRowState(row, c_RecebidoOk);
      inbox.setMarked(row, false);
      continue;
    }
    ++r.errors;
    // A receive code of 4 is taken as an operator cancellation; any other nonzero code is a plain
    // error.
    r.cancelled = out.code == 4;
    inbox.setRowState(row, c_ErroLinha);
    controller.logs().p_LogErros("Erro na recepcao do arquivo: " + entry.v_NomeArquivo);
    // The callback is asked only when more rows remain; an empty callback means always continue.
    if (i + 1 < rows.size() && continueAfterError && !continueAfterError()) break;
  }
  return r;
}

std::string receptionEndText(const MarkedReception& r) {
  // Example: ok=2, errors=1, not cancelled gives "* Houve erro na recepção *", then lines giving 2
  // received files and 1 error.
  if (r.errors == 0) return r.ok == 0 ? "Nenhum arquivo recebido" : "Recepção executada com sucesso";
  std::string text = r.cancelled ? "* Recepção cancelada pelo operador *" : "* Houve erro na recepção *";
  text += "\n";
  if (r.ok > 0)
    text += " >> Quantidade de arquivos recebidos com sucesso: " + std::to_string(r.ok) +
            "\n >> Quantidade de arquivos em que houve erro: " + std::to_string(r.errors);
  else
    text += "Nenhum arquivo recebido com sucesso.";
  return text;
}

}  // namespace velmar
