// The engine against the real exchange server over loopback.

#include <gtest/gtest.h>

#include "../support/exchange_server.h"
#include "../support/loopback_peer.h"
#include "../support/session_fixture.h"
#include "wire/error_table.h"
#include "wire/pre_received_packets.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

using test::ExchangeServer;
using test::Session;

// The administrator logs on. The test then checks what the answer leaves in the session, in the
// configuration file and in the event log.
TEST(SessionLogon, AcceptedLogonKeepsTheAnswerIdentificationAndFragmentLimit) {
  ExchangeServer server;
  Session s(server.port());
  TfrCliente& e = *s.engine;
  // The cancel control is passed in so the logon can use it while it runs. Afterwards it must be
  // disabled again.
  e.p_ExecutaLogon(ExchangeServer::kAdmin, ExchangeServer::kAdminPassword, &s.cancelar,
                   ExchangeServer::kContext);
  ASSERT_TRUE(e.session.v_Logado) << s.errorLog();
  EXPECT_EQ(e.session.v_RegRespLogon.v_Usuario, ExchangeServer::kAdmin);
  EXPECT_TRUE(e.session.v_RegRespLogon.v_Administrador);  // the user's rights reach the session
  EXPECT_EQ(e.session.v_ContextoConectado, ExchangeServer::kContext);
  // The fragment limit sent by the server is kept in the answer record and also in the
  // configuration, under a key suffixed with the context name.
  EXPECT_GE(e.session.v_RegRespLogon.v_LimiteTamArqFragmentar, 1);
  EXPECT_NE(s.configFile().find("LimiteTamArqFragmentar_DEMO="), std::string::npos);
  // The station was identified when the connection opened.
  EXPECT_FALSE(e.connection.v_IdServidor.v_NomeProgRemoto.empty());
  // f_ConectadoMonitor is false for the identification this server returns.
  EXPECT_FALSE(f_ConectadoMonitor(e.connection.v_IdServidor));
  EXPECT_NE(s.eventLog().find("Conectado ao servidor IP=127.0.0.1"), std::string::npos);
  EXPECT_FALSE(s.cancelar.Enabled());  // the cancel control's state came back
  EXPECT_FALSE(e.transaction.v_ExecutandoTransacao);

  // An ordinary user gets its own rights.
  Session b(server.port());
  // A second, separate session on the same server logs on as the ordinary user, and its answer
  // carries that user's rights.
  b.engine->p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(b.engine->session.v_Logado);
  EXPECT_FALSE(b.engine->session.v_RegRespLogon.v_Administrador);
}

// The three cases are a wrong password, an unknown context and an unknown user. Each must leave no
// connected context, a nonzero last error, exactly one message shown and an error-log line that
// starts with that code.
TEST(SessionLogon, RefusedLogonsAreReportedAndLeaveTheSessionClosed) {
  ExchangeServer server;
  struct Case {
    const char* usuario;
    const char* senha;
    const char* contexto;
  } cases[] = {
      {ExchangeServer::kUser, "errada", ExchangeServer::kContext},
      {ExchangeServer::kUser, ExchangeServer::kUserPassword, "NAOEXISTE"},
      {"NINGUEM", "x", ExchangeServer::kContext},
  };
  for (const Case& c : cases) {
    Session s(server.port());
    s.engine->p_ExecutaLogon(c.usuario, c.senha, nullptr, c.contexto);
    EXPECT_FALSE(s.engine->session.v_Logado) << c.contexto;
    EXPECT_TRUE(s.engine->session.v_ContextoConectado.empty());
    EXPECT_NE(s.engine->transaction.v_CodUltimoErro, 0);
    ASSERT_EQ(s.presenter.shown.size(), 1u);  // reported with display
    // The log line is the code followed by " - ", for example "11 - " for the wrong password.
    EXPECT_NE(s.errorLog().find(std::to_string(s.engine->transaction.v_CodUltimoErro) + " - "), std::string::npos);
    // The password used in the attempt must never reach the error log.
    EXPECT_EQ(s.errorLog().find(c.senha), std::string::npos);  // never the password
  }
}

TEST(SessionLogon, NoServerGivesErrorOneWithoutSending) {
  // closedPort() gives a port that nothing listens on, so the connection fails before any request
  // is sent.
  Session s(test::closedPort());
  s.engine->p_ExecutaLogon("X", "Y", nullptr, "DEMO");
  EXPECT_FALSE(s.engine->session.v_Logado);
  // Error 1 is what the engine records when no connection could be made.
  EXPECT_EQ(s.engine->transaction.v_CodUltimoErro, 1);
  EXPECT_EQ(s.engine->v_Erro.v_TipoErroScript, 2);  // the interface was up, no server answered
}

// A context written as name@server connects to the server after the "@" and sends only the name as
// the context.
TEST(SessionLogon, ContextWithServerOverrideConnectsThere) {
  ExchangeServer server;
  Session s(server.port());
  s.config->v_RegCfgCliente.v_Servidor = "192.0.2.1";  // unreachable: the override must win
  s.engine->p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr,
                           "DEMO@127.0.0.1");
  ASSERT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  // v_ServidorAt holds the server actually used, taken from the context text.
  EXPECT_EQ(s.engine->session.v_ServidorAt, "127.0.0.1");
  EXPECT_EQ(s.engine->session.v_RegLogonEnvia.v_Contexto, "DEMO");
}

// f_AlteraSenha checks its inputs before any network work, logs on first when the session is
// closed, and then needs the server's acceptance. The loop at the end checks which password the
// server kept.
TEST(SessionPassword, ChangeChecksAndLogsOnFirst) {
  ExchangeServer server;
  Session s(server.port());
  TfrCliente& e = *s.engine;
  using R = t_ResultadoAlteraSenha;
  // The new password and its confirmation differ, so the change stops with ConfirmacaoDifere and a
  // message to the user.
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", "x", "nova1", "nova2", "DEMO", nullptr), R::ConfirmacaoDifere);
  EXPECT_EQ(s.presenter.shown.back(), "Confirme nova senha!");
  // A user code made only of blanks counts as empty.
  EXPECT_EQ(e.f_AlteraSenha("  ", "x", "n", "n", "DEMO", nullptr), R::UsuarioVazio);
  EXPECT_EQ(s.presenter.shown.back(), "Informe código do Usuário!");
  // Not logged on and a wrong current password: the logon fails, no change.
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", "errada", "nova-1", "nova-1", "DEMO", nullptr), R::LogonFalhou);
  EXPECT_FALSE(e.session.v_Logado);

  // This call logs on through the name@server context and then makes the change. The change
  // records only the name part as its context.
  ASSERT_EQ(e.f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "nova-1", "nova-1",
                            "DEMO@127.0.0.1", nullptr),
            R::Ok)
      << s.errorLog();
  EXPECT_EQ(s.presenter.shown.back(), "Alteração de Senha Ok!");
  EXPECT_EQ(e.session.v_RegAltSenha.v_Contexto, "DEMO");

  // Logged on, a wrong current password reaches the server, which refuses
  // it (11: access not authorised) and keeps the password.
  ASSERT_TRUE(e.session.v_Logado);
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", "errada", "nova-2", "nova-2", "DEMO", nullptr), R::Erro);
  EXPECT_EQ(e.transaction.v_CodUltimoErro, 11);

  // Fresh sessions try each password in turn. Only the one set by the accepted change works, which
  // shows that the refused change to "nova-2" altered nothing.
  for (const auto& [senha, aceita] : {std::pair{ExchangeServer::kUserPassword, false}, std::pair{"nova-2", false},
                                      std::pair{"nova-1", true}}) {
    SCOPED_TRACE(senha);
    Session again(server.port());
    again.engine->p_ExecutaLogon("BRUNO", senha, nullptr, "DEMO");
    EXPECT_EQ(again.engine->session.v_Logado, aceita);
  }
}

// The server starts with the right that blocks password changes set for this user. The logon
// answer reports it, and the change then ends in Erro.
TEST(SessionPassword, BlockedChangeIsRefusedByTheServer) {
  ExchangeServer server({.setup = {{{"set-right", "DEMO", "BRUNO", "BloqAlteraSenha", "Sim"}}}});
  Session s(server.port());
  s.engine->p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(s.engine->session.v_Logado);
  EXPECT_TRUE(s.engine->session.v_RegRespLogon.v_BloqAlteraSenha);
  EXPECT_EQ(s.engine->f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "n-2", "n-2", "DEMO",
                                    nullptr),
            t_ResultadoAlteraSenha::Erro);
}

TEST(SessionRelogon, SessionLostOnTheServerIsReopenedAndTheRequestSentAgain) {
  // The server answers the first password change "E" 128 (session not open).
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-error", "2005/1=128"}});
  Session s(server.port());
  TfrCliente& e = *s.engine;
  e.p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(e.session.v_Logado);
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "nova-9", "nova-9", "DEMO", nullptr),
            t_ResultadoAlteraSenha::Ok)
      << s.errorLog();
  // A single beep marks the one resend of the request after the lost session was reopened.
  EXPECT_EQ(s.beeps, 1);  // one resend
}

TEST(SessionRelogon, DroppedConnectionIsReopenedWithALogonByTheNextTransaction) {
  // The server drops the connection instead of answering the first password
  // change, and does not make it.
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-close", "2005/1"}});
  Session s(server.port());
  TfrCliente& e = *s.engine;
  e.p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(e.session.v_Logado);
  // The connection number from the first identification is kept so the test can later prove that a
  // new connection was opened.
  const std::int32_t primeiraConexao = e.connection.v_IdServidor.v_SocketConexaoServidor;

  // The drop is a lost answer: the change fails and the session is kept.
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "nova-7", "nova-7", "DEMO", nullptr),
            t_ResultadoAlteraSenha::Erro);
  EXPECT_TRUE(e.session.v_Logado);
  // The session stays logged on even though the synchronous socket is closed, and reconnecting is
  // left to the next transaction.
  EXPECT_FALSE(e.SockSincrono().Connected());

  // The next transaction reconnects, logs on again by itself and changes it.
  ASSERT_EQ(e.f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "nova-7", "nova-7", "DEMO", nullptr),
            t_ResultadoAlteraSenha::Ok)
      << s.errorLog();
  EXPECT_TRUE(e.session.v_Logado);
  // A different connection number shows that the new identification came over a new connection.
  EXPECT_NE(e.connection.v_IdServidor.v_SocketConexaoServidor, primeiraConexao);

  // Only "nova-7" is accepted now, because the dropped request changed nothing and the resent one
  // made the change.
  for (const auto& [senha, aceita] : {std::pair{ExchangeServer::kUserPassword, false}, std::pair{"nova-7", true}}) {
    SCOPED_TRACE(senha);
    Session again(server.port());
    again.engine->p_ExecutaLogon("BRUNO", senha, nullptr, "DEMO");
    EXPECT_EQ(again.engine->session.v_Logado, aceita);
  }
}

// The server writes its answers in pieces with pauses between them, so the engine must keep
// reading until each packet is whole.
TEST(SessionFraming, AnswersWrittenInSmallPiecesAreAssembled) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-split-writes", "3,5,0",
                                       "--fault-write-pause-ms", "2"}});
  Session s(server.port());
  s.engine->p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  EXPECT_FALSE(s.engine->connection.v_IdServidor.v_NomeProgRemoto.empty());
}

// The server sends the identification answer twice in one write. The extra copy must be kept for
// later rather than lost or taken as the answer to another request.
TEST(SessionFraming, TwoPacketsInOneChunkBothReachTheList) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-double", "2053"}});
  Session s(server.port());
  s.engine->p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  // The second copy of the identification waits in the pre-received list
  // until the next identification clears it.
  EXPECT_EQ(s.engine->v_ListaDePacotesPreRecebidos().f_IndPacoteDisponivel(2053), 0);
  ASSERT_TRUE(s.engine->f_AtualizaInformacoesEstacao(nullptr));
  EXPECT_TRUE(s.engine->v_ListaDePacotesPreRecebidos().f_HaPacoteDisponivel(2053));
}

// The server holds back the first password-change answer. The change gives up with error 158,
// closes the connection and keeps the session.
TEST(SessionFraming, NoAnswerInTimeCancelsAndKeepsTheSession) {
  ExchangeServer server({.serveArgs = {"--test-faults", "--fault-withhold", "2005/1"}});
  Session s(server.port());
  TfrCliente& e = *s.engine;
  e.p_ExecutaLogon("BRUNO", ExchangeServer::kUserPassword, nullptr, "DEMO");
  ASSERT_TRUE(e.session.v_Logado);
  // The receive time-out is shortened only after the logon, so the logon itself still runs with
  // the configured value.
  s.config->v_RegCfgCliente.v_TimeOutRx = 1;
  EXPECT_EQ(e.f_AlteraSenha("BRUNO", ExchangeServer::kUserPassword, "n-3", "n-3", "DEMO", nullptr),
            t_ResultadoAlteraSenha::Erro);
  EXPECT_EQ(e.transaction.v_CodUltimoErro, 158);
  EXPECT_TRUE(e.session.v_Logado);
  EXPECT_FALSE(e.SockSincrono().Connected());
}

}  // namespace
}  // namespace velmar
