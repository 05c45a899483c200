/*
 * Turns the script state and the client configuration into the main window's start-up decisions as
 * plain values, so each rule can be checked without a window. The functions share no state. Each
 * one reads the script's activity, visibility and interaction flags and the configuration fields
 * afresh, and the caller applies what they return.
 */
#include "mailboxes/program_start.h"

#include "config/config_record.h"
#include "config/script_state.h"

namespace velmar {

namespace {

// A script counts as running in the background only when it is active and its execution neither
// shows nor interacts; f_MinimizaNaPrimeiraAtivacao relies on this.
bool scriptBackground(const T_Script& script) {
  return script.v_Ativo && !script.Execucao().v_Visivel && !script.Execucao().v_Interagir;
}

}  // namespace

MainWindowPlacement f_TamanhoJanelaPrincipal(const T_Script& script, int screenWidth) {
  // The "/ID:" option (v_IdParam) gets this placement even with no active script, whatever the
  // screen width.
  if ((script.v_Ativo && script.v_Temporario) || script.v_IdParam) return {800, 600, 50};
  if (screenWidth == 640) return {640, 480, 0};
  return {800, 600, 0};
}

bool f_MinimizaNaPrimeiraAtivacao(bool somenteConfigurar, const T_Script& script,
                                  const T_RegCfgCliente& cfg, bool logonInicialFeito) {
  if (somenteConfigurar || scriptBackground(script)) return true;
  return cfg.v_OcultarPrincipal && cfg.v_IniciaIdentificacao && !logonInicialFeito;
}

StartupPlan f_PlanoInicio(bool somenteConfigurar, const T_Script& script, const T_RegCfgCliente& cfg,
                          bool parametrosIniciaisFeitos) {
  StartupPlan plan;
  if (somenteConfigurar) {
    plan.endProgram = true;
    return plan;
  }
  // This is checked before the logon flags, so an active script or "/ID:" never gets the
  // configured initial function. Example: an active script with both boxes inactive sets runScript
  // and identify.
  if (script.v_Ativo || script.v_IdParam) {
    if (script.v_Ativo) {
      plan.runScript = true;
      plan.nextServer = script.Execucao().v_TodosServidores || script.v_Retentativa;
    }
    const bool onlyIdentification = !script.CaixaEntrada().v_Ativa && !script.CaixaSaida().v_Ativa;
    plan.identify = script.v_IdParam || (script.v_Ativo && onlyIdentification);
    return plan;
  }
  // Once the start-up logon or initial function has run, a later start-up step returns an empty
  // plan.
  if (!parametrosIniciaisFeitos) {
    if (cfg.v_IniciaIdentificacao) plan.identify = true;
    else plan.initialFunction = true;
  }
  return plan;
}

std::optional<InitialFunction> f_FuncaoInicial(const T_RegCfgCliente& cfg) {
  // The cast is reached only for 0..6, which are the seven enumerators in their declared order.
  if (!cfg.v_IniciaFuncao || cfg.v_FuncaoInicial < 0 || cfg.v_FuncaoInicial > 6) return std::nullopt;
  return static_cast<InitialFunction>(cfg.v_FuncaoInicial);
}

bool f_RestauraAposIdentificar(const T_Script& script, const T_RegCfgCliente& cfg, bool logado,
                               int restrCentralMsg, bool minimizado) {
  const bool mayShow = !script.v_Ativo || script.Execucao().v_Visivel || script.Execucao().v_Interagir;
  // With the message centre as the start-up function and no restriction in the logon answer, the
  // window stays minimised.
  const bool centreAtStart = logado && cfg.v_IniciaFuncao && cfg.v_FuncaoInicial == 6 && restrCentralMsg == 0;
  return mayShow && cfg.v_OcultarPrincipal && !centreAtStart && minimizado;
}

}  // namespace velmar
