#pragma once
// The main window's start-up decisions, without the window: its size at
// creation, whether the first activation minimises it, what the start-up
// step runs, the function window opened at start, and whether the end of an
// identification brings the window back.

#include <optional>

namespace velmar {

class T_Script;
struct T_RegCfgCliente;

struct MainWindowPlacement {
  int width = 800;
  int height = 600;
  // Moved right and down by this many pixels from the centred position.
  int offset = 0;
};

// 800 × 600 moved 50 right and down for a temporary script or the "/ID:"
// option; else 640 × 480 on a screen 640 wide, otherwise 800 × 600.
MainWindowPlacement f_TamanhoJanelaPrincipal(const T_Script& script, int screenWidth);

// The first activation minimises the program: configure-only mode, a script
// that is neither visible nor interactive, or a hidden main window
// (`v_OcultarPrincipal`) with the start-up logon still to run.
bool f_MinimizaNaPrimeiraAtivacao(bool somenteConfigurar, const T_Script& script,
                                  const T_RegCfgCliente& cfg, bool logonInicialFeito);

// What the start-up step runs, in this order.
struct StartupPlan {
  // Configure-only mode: the program ends (with a message while no
  // configuration dialog exists).
  bool endProgram = false;
  // A script is active: read it, show the script panel, start its runner.
  bool runScript = false;
  // Advance the script's server index (it runs on all servers or retries).
  bool nextServer = false;
  bool identify = false;
  bool initialFunction = false;
};

// `parametrosIniciaisFeitos`: the start-up logon or initial function already
// ran once in this run (v_AtivouParametrosIniciais).
StartupPlan f_PlanoInicio(bool somenteConfigurar, const T_Script& script, const T_RegCfgCliente& cfg,
                          bool parametrosIniciaisFeitos);

// The function window opened at start (`v_FuncaoInicial`).
enum class InitialFunction { Inbox, Outbox, Receipts, IncomingHistory, OutgoingHistory, SentFiles, MessageCentre };
// Only with `v_IniciaFuncao`; values outside 0..6 open nothing.
std::optional<InitialFunction> f_FuncaoInicial(const T_RegCfgCliente& cfg);

// The end of an identification shows the minimised main window again:
// interaction allowed, `v_OcultarPrincipal` on, and the message centre not
// the start-up window. `restrCentralMsg`: the logon answer's restriction.
bool f_RestauraAposIdentificar(const T_Script& script, const T_RegCfgCliente& cfg, bool logado,
                               int restrCentralMsg, bool minimizado);

}  // namespace velmar
