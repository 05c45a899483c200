/*
 * Checks the start-up decisions as plain functions of the script state, the client configuration
 * and a few flags: main window size and offset, the start-up plan, which initial function opens,
 * and when the window is minimised or restored. Tests set fields and compare results.
 */
#include "mailboxes/program_start.h"

#include <gtest/gtest.h>

#include "config/config_record.h"
#include "config/script_state.h"

namespace velmar {
namespace {

TEST(ProgramStart, WindowSizeFollowsTheScriptTheIdOptionAndTheScreen) {
  T_Script none;
  // Without script options, width matches a 640 screen. At 1920 the height is 600 and there is no
  // offset.
  EXPECT_EQ(f_TamanhoJanelaPrincipal(none, 640).width, 640);
  EXPECT_EQ(f_TamanhoJanelaPrincipal(none, 1920).height, 600);
  EXPECT_EQ(f_TamanhoJanelaPrincipal(none, 1920).offset, 0);
  T_Script id;
  id.v_IdParam = true;
  // With the id option, the width is 800 and the offset 50 even on a 640 screen.
  EXPECT_EQ(f_TamanhoJanelaPrincipal(id, 640).width, 800);
  EXPECT_EQ(f_TamanhoJanelaPrincipal(id, 640).offset, 50);
  T_Script temporary;
  temporary.v_Ativo = temporary.v_Temporario = true;
  EXPECT_EQ(f_TamanhoJanelaPrincipal(temporary, 1920).offset, 50);
}

TEST(ProgramStart, TheStartupStepRunsConfigurationScriptIdentificationOrTheInitialFunction) {
  T_RegCfgCliente cfg;
  T_Script none;
  // The first argument true ends the program whatever else is set.
  EXPECT_TRUE(f_PlanoInicio(true, none, cfg, false).endProgram);

  StartupPlan plain = f_PlanoInicio(false, none, cfg, false);
  EXPECT_TRUE(plain.initialFunction);
  EXPECT_FALSE(plain.identify);
  cfg.v_IniciaIdentificacao = true;
  plain = f_PlanoInicio(false, none, cfg, false);
  EXPECT_TRUE(plain.identify);
  EXPECT_FALSE(plain.initialFunction);
  // Once per run only.
  plain = f_PlanoInicio(false, none, cfg, true);
  EXPECT_FALSE(plain.identify || plain.initialFunction);

  T_Script script;
  script.v_Ativo = true;
  StartupPlan run = f_PlanoInicio(false, script, cfg, false);
  EXPECT_TRUE(run.runScript);
  EXPECT_TRUE(run.identify);  // identification is its only section
  EXPECT_FALSE(run.nextServer);
  // An active outbox section with all servers selected hands logon to that section and moves to
  // the next server.
  script.CaixaSaida().v_Ativa = true;
  script.Execucao().v_TodosServidores = true;
  run = f_PlanoInicio(false, script, cfg, false);
  EXPECT_FALSE(run.identify);  // the outbox section logs on when it runs
  EXPECT_TRUE(run.nextServer);
  EXPECT_FALSE(run.initialFunction);

  T_Script id;
  id.v_IdParam = true;
  // The id option identifies even on a later start, without running a script.
  run = f_PlanoInicio(false, id, cfg, true);
  EXPECT_TRUE(run.identify);
  EXPECT_FALSE(run.runScript);
}

TEST(ProgramStart, InitialFunctionByItsSwitchAndNumber) {
  T_RegCfgCliente cfg;
  cfg.v_FuncaoInicial = 1;
  // The function number is ignored until v_IniciaFuncao is set; 1 gives the outbox, 6 the message
  // centre, and 7 nothing.
  EXPECT_FALSE(f_FuncaoInicial(cfg));  // switched off
  cfg.v_IniciaFuncao = true;
  EXPECT_EQ(f_FuncaoInicial(cfg), InitialFunction::Outbox);
  cfg.v_FuncaoInicial = 6;
  EXPECT_EQ(f_FuncaoInicial(cfg), InitialFunction::MessageCentre);
  cfg.v_FuncaoInicial = 7;
  EXPECT_FALSE(f_FuncaoInicial(cfg));

}

TEST(ProgramStart, MinimisingAtFirstActivationAndRestoringAfterALogon) {
  T_RegCfgCliente cfg;
  T_Script none;
  // The first argument true minimises; otherwise hiding the main window with identification at
  // start does, unless the last flag is set.
  EXPECT_TRUE(f_MinimizaNaPrimeiraAtivacao(true, none, cfg, false));
  EXPECT_FALSE(f_MinimizaNaPrimeiraAtivacao(false, none, cfg, false));
  cfg.v_OcultarPrincipal = cfg.v_IniciaIdentificacao = true;
  EXPECT_TRUE(f_MinimizaNaPrimeiraAtivacao(false, none, cfg, false));
  EXPECT_FALSE(f_MinimizaNaPrimeiraAtivacao(false, none, cfg, true));
  T_Script background;
  background.v_Ativo = true;
  background.Execucao().v_Visivel = background.Execucao().v_Interagir = false;
  // A script neither visible nor interacting minimises whatever the configuration.
  EXPECT_TRUE(f_MinimizaNaPrimeiraAtivacao(false, background, T_RegCfgCliente{}, true));

  // After a logon, the window is restored only when the last flag is set and no background script
  // runs. Initial function 6 prevents it with a 0 argument but not with 1.
  EXPECT_TRUE(f_RestauraAposIdentificar(none, cfg, true, 0, true));
  EXPECT_FALSE(f_RestauraAposIdentificar(none, cfg, true, 0, false));
  EXPECT_FALSE(f_RestauraAposIdentificar(background, cfg, true, 0, true));
  cfg.v_IniciaFuncao = true;
  cfg.v_FuncaoInicial = 6;  // the message centre takes the window's place
  EXPECT_FALSE(f_RestauraAposIdentificar(none, cfg, true, 0, true));
  EXPECT_TRUE(f_RestauraAposIdentificar(none, cfg, true, 1, true));
}

}  // namespace
}  // namespace velmar
