#pragma once
// The decisions of the script runner, as pure steps: each tick of the
// runner's one-second timer hands a section of the running script to the
// inbox or the outbox window, or, once the sections are done or the run has
// failed, finalises the run, starts it over on the next server, or starts
// the end-of-program timer. The window carries the actions out.

#include <optional>
#include <string>

namespace velmar {

class T_Script;

// What the window knows besides the script.
struct ScriptTickContext {
  std::string v_Servidor;  // the configured server list, "|"-separated
  // A section was handed over and its window has not finished it.
  bool v_ExecutandoScriptRx = false;
  bool v_ExecutandoScriptTx = false;
  bool logonDialogOpen = false;
  bool endTimerActive = false;  // the end-of-program timer runs
};

enum class ScriptSection { None, Inbox, Outbox };

struct ScriptTickActions {
  // Set that box's flag and open its window ("p_VerCaixaEntrada(false)" or
  // "p_VerCaixaSaida(false)"); the window runs the section.
  ScriptSection handOver = ScriptSection::None;
  // The value to store in the script's v_Retentativa (unchanged when the
  // tick did not decide it).
  bool v_Retentativa = false;
  // The run is over: hide the script panel and finalise the script.
  bool finalise = false;
  // Start over on the next server: clear the script's error, disconnect
  // without asking and without the disconnect flag, count the session as
  // logged off, clear both box flags, clear the first-activation flag,
  // restore the application, mark the run as restarting and start the
  // start-up timer.
  bool restartOnNextServer = false;
  bool startEndTimer = false;
  // The runner's timer runs on after this tick.
  bool keepTimerRunning = true;
};

// Number of entries of a "|"-separated server list (an empty list has one,
// empty, entry).
int serverCount(const std::string& v_Servidor);

ScriptTickActions scriptTick(const T_Script& script, const ScriptTickContext& context);

// The start-up step of a run advances the server index by one when the
// script runs on all servers or retries on the next one.
bool startupAdvancesServer(const T_Script& script);

// One tick of the end-of-program timer.
struct EndTimerActions {
  std::optional<std::string> message;  // shown first
  bool startAgain = false;             // child windows remain
  bool closeMainWindow = false;        // (after stopping the script timer)
};
inline constexpr const char* kScriptComponentError = "Houve erro na execução de algum componente do script";
EndTimerActions endTimerTick(const T_Script& script, bool childWindowsOpen);

}  // namespace velmar
