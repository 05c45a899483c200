#pragma once
// The mailbox operations as commands of a session controller, with what a
// window and the command line would otherwise each work out again: which
// addressees a sending reached, the reception log line of a received file,
// the inbox rows of a query. Each runs under the controller's busy rule: a
// command asked for while another runs is refused with a beep.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_polling.h"
#include "mailboxes/inbox_query.h"
#include "wire/error_value.h"

namespace velmar {

class InboxModel;
class SessionController;

struct SendRequest {
  std::string path;                     // the local file
  std::string subject;
  std::vector<std::string> addressees;  // the first gets the upload, the others a link
  std::string suggestedFolder;          // for the recipients; empty: none
  bool folderMandatory = false;
};

struct SendOutcome {
  // 0, or the single-file transmission's result (PreviousTransactionPending
  // when the session was busy, TransactionStart when refused before
  // sending, or the server's or the executor's code).
  int code = 0;
  std::string message;  // the reason of a refusal before sending, or of an exception
  // The server already held this file from this sender for the first
  // addressee and the earlier sending stands: nothing was uploaded.
  bool alreadySent = false;
  // The addressees this sending gave the file to (the first one left out
  // when it already had it), in the order given.
  std::vector<std::string> reached;
  std::vector<t_ErroLink> refused;  // further addressees the server refused
};

SendOutcome sendFile(SessionController& controller, const SendRequest& request);

struct ReceiveOutcome {
  // 0, or the single-file reception's result (TransactionExecution when the
  // session was busy).
  int code = 0;
  std::string path;          // the received file, or the existing one kept
  bool transferred = false;  // false with code 0: the existing local file was kept
};

// Receives the stored file `isn` into `folder` (the configured reception
// folder when empty) under the existing-file rule `rule`. When `inbox` holds
// the file's row, a received file gets its line in the reception log
// (sender, addressee, entry date, path).
ReceiveOutcome receiveFile(SessionController& controller, const InboxModel& inbox, std::int32_t isn,
                           const std::string& folder, std::uint8_t rule);

// Runs the inbox query and makes its entries the rows of `inbox`. The error
// when the query stopped (the rows then hold nothing); TransactionExecution
// when the session was busy.
std::optional<ErrorValue> queryInbox(SessionController& controller, const t_FiltrosConsulta& filters,
                                     InboxModel& inbox);

// Asks whether new files wait since `since` (the automatic inbox query) and
// tells the answer through the controller's newFilesPolled signal. Nothing
// when the session was busy.
std::optional<t_ResultadoPergunta> pollNewFiles(SessionController& controller, TDateTime since);

}  // namespace velmar
