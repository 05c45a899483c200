/*
 * Checks the state kept by T_Script: its defaults when no script runs, the rule deciding whether
 * the program may interact, and how errors are recorded and cleared.
 */
#include "config/script_state.h"

#include <gtest/gtest.h>

namespace velmar {

TEST(ScriptState, WithoutAScriptTheProgramIsVisibleAndInteractive) {
  const T_Script script;
  EXPECT_FALSE(script.v_Ativo);
  EXPECT_TRUE(script.Interagir());
  EXPECT_EQ(script.Execucao().v_Status, seDesativada);
  EXPECT_TRUE(script.Execucao().v_Visivel);
  EXPECT_TRUE(script.Execucao().v_Interagir);
  EXPECT_FALSE(script.Execucao().v_EncerrarAoFim);
  EXPECT_FALSE(script.Execucao().v_EscondeProgresso);
  EXPECT_TRUE(script.Execucao().v_ArqLogErros.empty());
  EXPECT_TRUE(script.Identificacao().v_Interagir);
  EXPECT_TRUE(script.CaixaEntrada().v_Interagir);
  EXPECT_TRUE(script.CaixaSaida().v_Interagir);
  EXPECT_TRUE(script.CaixaEntrada().v_ErroConsultaVazia);
  EXPECT_TRUE(script.CaixaSaida().v_ErroConsultaVazia);
  EXPECT_FALSE(script.CaixaEntrada().v_FecharAoFim);
  EXPECT_FALSE(script.CaixaSaida().v_FecharAoFim);
  EXPECT_FALSE(script.CaixaEntrada().v_Ativa);
  EXPECT_FALSE(script.CaixaSaida().v_Ativa);
  EXPECT_FALSE(script.Identificacao().v_Ativa);
  EXPECT_FALSE(script.v_ErroScript);
  // Forced finalisation is on by default, even with no script running.
  EXPECT_TRUE(script.v_ForcarFinalizacao);
  EXPECT_FALSE(script.v_Finalizou);
}

// Of the four combinations, only an active script whose Execucao().v_Interagir is false gives
// false; every other pair keeps the program interactive.
TEST(ScriptState, OnlyARunningScriptThatForbidsInteractionSilencesTheProgram) {
  const struct {
    bool active, interacts, result;
  } cases[] = {
      {false, false, true},
      {false, true, true},
      {true, true, true},
      {true, false, false},
  };
  for (const auto& c : cases) {
    T_Script script;
    script.v_Ativo = c.active;
    script.Execucao().v_Interagir = c.interacts;
    // A section's own setting does not decide for the whole program.
    script.CaixaSaida().v_Interagir = !c.interacts;
    EXPECT_EQ(script.Interagir(), c.result) << c.active << c.interacts;
  }
}

TEST(ScriptState, KeepsTheFirstErrorAndTheLatestKind) {
  T_Script script;
  // A second p_MarcaErro keeps the first message in v_UltMsgErro but replaces the error kind with
  // the latest one.
  script.p_MarcaErro("primeiro", c_ErroScriptDiscagem);
  script.p_MarcaErro("segundo", c_ErroScriptConexao);
  EXPECT_TRUE(script.v_ErroScript);
  EXPECT_EQ(script.v_TipoErroScript, c_ErroScriptConexao);
  EXPECT_EQ(script.v_UltMsgErro, "primeiro");

  // Clearing lowers the flag and sets the kind back to c_ErroScriptTransacao; the first message is
  // left in place.
  script.p_LimpaErro();
  EXPECT_FALSE(script.v_ErroScript);
  EXPECT_EQ(script.v_TipoErroScript, c_ErroScriptTransacao);
  EXPECT_EQ(script.v_UltMsgErro, "primeiro");  // the run's first text stays for the report
}

}  // namespace velmar
