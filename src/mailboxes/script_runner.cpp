/*
 * Decides, without writing to the script, what the window does on each tick of the script runner,
 * at start-up and on each tick of the end-of-program timer. scriptTick first tries to hand one
 * section to a box window. When nothing was handed over, or the script has failed, it goes on to
 * settle the retry, finalising, a restart on the next server and the end timer. The new
 * v_Retentativa comes back in the actions for the caller to store.
 */
#include "mailboxes/script_runner.h"

#include <algorithm>

#include "config/script_state.h"

namespace velmar {

int serverCount(const std::string& v_Servidor) {
  // The count is one more than the separators, so "a|b" gives 2.
  return static_cast<int>(std::count(v_Servidor.begin(), v_Servidor.end(), '|')) + 1;
}

ScriptTickActions scriptTick(const T_Script& script, const ScriptTickContext& c) {
  ScriptTickActions a;
  a.v_Retentativa = script.v_Retentativa;
  const t_ScriptExecucao& ex = script.Execucao();
  const bool inboxActive = script.CaixaEntrada().v_Ativa;
  const bool outboxActive = script.CaixaSaida().v_Ativa;
  const bool boxBusy = c.v_ExecutandoScriptRx || c.v_ExecutandoScriptTx;

  // One section at a time, the preferred box first.
  if ((!script.v_ErroScript || ex.v_TodosServidores || script.v_Retentativa) && !boxBusy) {
    const ScriptSection first = ex.v_Preferencial == c_PrefCaixaSaida ? ScriptSection::Outbox : ScriptSection::Inbox;
    const ScriptSection second = first == ScriptSection::Outbox ? ScriptSection::Inbox : ScriptSection::Outbox;
    const auto active = [&](ScriptSection s) { return s == ScriptSection::Inbox ? inboxActive : outboxActive; };
    // The preferred box wins if its section is active, otherwise the other box, otherwise None.
    // For example, an outbox preference with only the inbox active hands over Inbox.
    a.handOver = active(first) ? first : active(second) ? second : ScriptSection::None;
  }
  // A handover without an error ends the tick here. With an error, the tick still goes on to
  // decide the retry.
  if (a.handOver != ScriptSection::None && !script.v_ErroScript) return a;

  const int n = serverCount(c.v_Servidor);
  a.v_Retentativa = ex.v_TentProxServSeErroTrans && script.v_ErroScript &&
                    script.v_TipoErroScript == c_ErroScriptTransacao && script.v_IdxServer + 1 < n;
  // With three servers and a transaction error at index 2, the retry test 2 + 1 < 3 fails, so only
  // v_TodosServidores keeps the run from being over.
  const bool over = !((a.v_Retentativa || ex.v_TodosServidores) && script.v_IdxServer < n);
  // The section handed over in this tick sets its flag.
  const bool flagsSet = boxBusy || a.handOver != ScriptSection::None;
  // While the logon dialog is open, finalising, restarting and the end timer wait for a later
  // tick.
  if (c.logonDialogOpen) return a;

  if (!flagsSet && ((!inboxActive && !outboxActive) || script.v_ErroScript)) {
    if (over)
      a.finalise = true;
    else {
      a.restartOnNextServer = true;
      a.keepTimerRunning = false;
    }
  }
  const bool endTimer =
      c.endTimerActive || (over && ex.v_EncerrarAoFim && !inboxActive && !outboxActive && !flagsSet) ||
      (script.v_ErroScript && over);
  a.startEndTimer = endTimer && !c.endTimerActive;
  // The timer stops when the end timer runs or starts, when the run has finished or is being
  // finalised, or when a restart cleared the flag above.
  a.keepTimerRunning = a.keepTimerRunning && !endTimer && !(script.v_Finalizou || a.finalise);
  return a;
}

bool startupAdvancesServer(const T_Script& script) {
  return script.Execucao().v_TodosServidores || script.v_Retentativa;
}

EndTimerActions endTimerTick(const T_Script& script, bool childWindowsOpen) {
  EndTimerActions a;
  if (script.Interagir() && script.v_ErroScript) a.message = kScriptComponentError;
  a.startAgain = childWindowsOpen;
  a.closeMainWindow = !childWindowsOpen;
  return a;
}

}  // namespace velmar
