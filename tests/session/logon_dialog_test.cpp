// The logon dialog's behaviour (without its window) against the real
// exchange server.

#include <gtest/gtest.h>

#include "../support/exchange_server.h"
#include "../support/session_fixture.h"
#include "config/script_state.h"
#include "session/logon_dialog.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

using test::ExchangeServer;
using test::Session;

// The three dialogs share one engine and run in turn. Each block's end destroys its dialog before
// the next one opens, and the later dialogs read back the configuration file that the first one
// wrote.
TEST(LogonDialog, RemembersUserContextAndOnRequestThePassword) {
  ExchangeServer server;
  Session s(server.port());
  TfrCliente& e = *s.engine;
  {
    TDialogoLogon dlg(e);
    // With nothing remembered yet, the automatic logon has no identification to try. Opening for
    // manual entry only sets the session's identifying flag.
    ASSERT_TRUE(dlg.f_Abre(false));
    EXPECT_TRUE(e.session.v_Identificando);
    EXPECT_TRUE(dlg.v_Usuario.empty());
    EXPECT_FALSE(dlg.f_LogonAutomatico(nullptr));  // nothing to log on with by itself
    dlg.v_Usuario = ExchangeServer::kUser;
    dlg.v_Senha = ExchangeServer::kUserPassword;
    dlg.v_Contexto = ExchangeServer::kContext;
    dlg.v_Memorizar = true;
    // Because v_Memorizar is set, the confirmed logon writes the user, the context and the
    // password to the configuration. s.errorLog() is printed only when the assertion fails.
    ASSERT_TRUE(dlg.f_Confirma(&s.cancelar)) << s.errorLog();
    EXPECT_TRUE(e.session.v_Logado);
  }
  // Leaving the block destroyed the dialog, and that is what cleared the identifying flag.
  EXPECT_FALSE(e.session.v_Identificando);
  const std::string ini = s.configFile();
  EXPECT_NE(ini.find("UltimoUsuario=BRUNO"), std::string::npos);
  EXPECT_NE(ini.find("UltimoContexto=DEMO"), std::string::npos);
  EXPECT_NE(ini.find("Contexto0=DEMO"), std::string::npos);
  // The file must not hold the password as typed, yet the next dialog recovers it from the file.
  EXPECT_EQ(ini.find(ExchangeServer::kUserPassword), std::string::npos);  // kept scrambled

  // Opened again as automatic: the remembered identification logs on at once.
  {
    TDialogoLogon dlg(e);
    // Opening as automatic fills the fields from what the first block saved, including the
    // remember flag.
    ASSERT_TRUE(dlg.f_Abre(true));
    EXPECT_FALSE(e.session.v_Logado);  // every logon dialog starts logged off
    EXPECT_EQ(dlg.v_Usuario, ExchangeServer::kUser);
    EXPECT_EQ(dlg.v_Senha, ExchangeServer::kUserPassword);
    EXPECT_EQ(dlg.v_Contexto, ExchangeServer::kContext);
    EXPECT_TRUE(dlg.v_Memorizar);
    ASSERT_TRUE(dlg.f_LogonAutomatico(nullptr));
    EXPECT_TRUE(e.session.v_Logado);
    // Now without remembering the password.
    dlg.v_Memorizar = false;
    ASSERT_TRUE(dlg.f_Confirma(nullptr));
  }
  // This dialog is outside any block, so it stays open until the test ends.
  TDialogoLogon dlg(e);
  ASSERT_TRUE(dlg.f_Abre(true));
  EXPECT_EQ(dlg.v_Usuario, ExchangeServer::kUser);
  EXPECT_TRUE(dlg.v_Senha.empty());
  // With no password to use, the automatic logon declines and the session stays logged off.
  EXPECT_FALSE(dlg.f_LogonAutomatico(nullptr));
  EXPECT_FALSE(e.session.v_Logado);
}

// A refused password leaves the identifying flag on, so the dialog would stay open, and nothing is
// saved.
TEST(LogonDialog, WrongPasswordKeepsTheDialogOpenAndWritesNothing) {
  ExchangeServer server;
  Session s(server.port());
  TDialogoLogon dlg(*s.engine);
  ASSERT_TRUE(dlg.f_Abre(false));
  dlg.v_Usuario = ExchangeServer::kUser;
  dlg.v_Senha = "errada";
  dlg.v_Contexto = ExchangeServer::kContext;
  EXPECT_FALSE(dlg.f_Confirma(nullptr));
  EXPECT_FALSE(s.engine->session.v_Logado);
  // 11 is the server's access-not-authorised code, kept as the last error.
  EXPECT_EQ(s.engine->transaction.v_CodUltimoErro, 11);
  EXPECT_TRUE(s.engine->session.v_Identificando);
  // Since the logon failed, not even the user name is remembered.
  EXPECT_EQ(s.configFile().find("UltimoUsuario"), std::string::npos);
}

// Port 1 is never contacted, because f_Abre refuses as soon as it sees a transaction marked as
// running, and it beeps once.
TEST(LogonDialog, RefusedWhileATransactionRuns) {
  Session s(1);
  s.engine->transaction.v_ExecutandoTransacao = true;
  TDialogoLogon dlg(*s.engine);
  EXPECT_FALSE(dlg.f_Abre(false));
  EXPECT_EQ(s.beeps, 1);
  EXPECT_FALSE(s.engine->session.v_Identificando);
  // The state the test forced is undone before the session goes out of scope.
  s.engine->transaction.v_ExecutandoTransacao = false;
}

// Each case logs on from the script's identification, and the count of reported failures shows how
// many passwords were tried. For example, "both wrong" reports 2 failures, one per password.
// "other error" reports 1, because its failure is not error 11, so the right alternative password
// is never tried.
TEST(LogonDialog, ScriptIdentificationRetriesOnceWithTheAlternativePassword) {
  ExchangeServer server;
  struct Case {
    const char* nome;
    const char* senha;
    const char* alternativa;
    const char* contexto;
    bool logado;
    std::size_t erros;  // failures reported
  } cases[] = {
      {"right password", ExchangeServer::kUserPassword, "", ExchangeServer::kContext, true, 0},
      {"alternative after error 11", "antiga", ExchangeServer::kUserPassword, ExchangeServer::kContext, true, 1},
      {"no alternative", "antiga", "", ExchangeServer::kContext, false, 1},
      {"both wrong", "antiga", "outra", ExchangeServer::kContext, false, 2},
      // Only an unauthorised access is worth the second password.
      {"other error", "antiga", ExchangeServer::kUserPassword, "NAOEXISTE", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    // A fresh session per case keeps one case's logon and configuration away from the next, while
    // the server is shared by all cases.
    Session s(server.port());
    // With the script active and its identification active, f_LogonAutomatico uses that
    // identification instead of a remembered one.
    s.script.v_Ativo = true;
    t_ScriptIdentificacao& id = s.script.Identificacao();
    id.v_Ativa = true;
    id.v_Usuario = ExchangeServer::kUser;
    id.v_Senha = c.senha;
    id.v_SenhaAlternativa = c.alternativa;
    id.v_Contexto = c.contexto;
    TDialogoLogon dlg(*s.engine);
    ASSERT_TRUE(dlg.f_Abre(false));
    EXPECT_EQ(dlg.f_LogonAutomatico(nullptr), c.logado);
    EXPECT_EQ(s.engine->session.v_Logado, c.logado);
    // The window is asked for only when the script's logon failed, which leaves the identification
    // to the user.
    EXPECT_EQ(dlg.v_MostrarJanela, !c.logado);
    // presenter.shown collects the messages shown to the user, one for each failed attempt.
    EXPECT_EQ(s.presenter.shown.size(), c.erros);
    // The script's identification is not remembered as the user's.
    EXPECT_EQ(s.configFile().find("UltimoUsuario"), std::string::npos);
  }
}

// The command-line flag alone, with no script running, is enough for the automatic logon to use
// the identification.
TEST(LogonDialog, TheCommandLineIdentificationLogsOnWithoutAScriptAndOnlyOnce) {
  ExchangeServer server;
  Session s(server.port());
  // "/ID:" given, no script running.
  s.script.v_IdParam = true;
  t_ScriptIdentificacao& id = s.script.Identificacao();
  id.v_Ativa = true;
  id.v_Usuario = ExchangeServer::kUser;
  id.v_Senha = ExchangeServer::kUserPassword;
  id.v_Contexto = ExchangeServer::kContext;
  {
    TDialogoLogon dlg(*s.engine);
    ASSERT_TRUE(dlg.f_Abre(false));
    EXPECT_TRUE(dlg.f_LogonAutomatico(nullptr));
    EXPECT_TRUE(s.engine->session.v_Logado);
  }
  // The logon used it up: the next identification asks the user.
  EXPECT_FALSE(s.script.v_IdParam);
  // v_IdParam was cleared by the first logon, so a new dialog on the same engine has nothing to
  // log on with.
  TDialogoLogon again(*s.engine);
  ASSERT_TRUE(again.f_Abre(false));
  EXPECT_FALSE(again.f_LogonAutomatico(nullptr));
}

}  // namespace
}  // namespace velmar
