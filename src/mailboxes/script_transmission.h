#pragma once
// What the outbox does once, on its first activation, when an automation
// script drives its section (the one-shot script timer): it adds each of the
// script's transmissions through the add worker, marks every row, sends
// them with the script's treatment of sent files when the script says so,
// and tells whether the window closes and whether the section is done.

#include <string>

#include "mailboxes/outbox_transmission.h"

namespace velmar {

struct OutboxAdditionHost;

struct ScriptTransmissionResult {
  bool ran = false;           // a script's outbox section was active
  bool transmitted = false;   // the batch ran (no script error and rows to send)
  OutboxBatchResult batch;
  // The window closes (the section's v_FecharAoFim); otherwise it resets
  // its input fields.
  bool closeWindow = false;
  // The section was marked done: a file was sent, or nothing was attempted.
  bool deactivated = false;
};

// `additions` adds to the model `transmission` sends; its logon and message
// routines are the window's. Runs nothing unless a script is active and its
// outbox section too. For each transmission of the section, while the
// script has no error: the default addition of the configuration with the
// transmission's reference (when given), subject, addressees (when given),
// suggested folder and mandatory flag goes to the worker, the script's
// empty-query rule applying. Then, with no script error and rows in the
// list: every row marked; when the section's v_AlteraAcaoAposTx is set, its
// after-send action and folder replace the configured ones for the batch
// (restored after). An exception shows "tmScriptTimer(tx):<text>".
ScriptTransmissionResult p_TransmissaoScript(OutboxTransmission& transmission, OutboxAdditionHost& additions);

}  // namespace velmar
