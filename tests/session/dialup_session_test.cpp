// Dial-up before the connection, and the engine's session timers, against
// the real exchange server.

#include <gtest/gtest.h>

#include "../support/exchange_server.h"
#include "../support/loopback_peer.h"
#include "../support/session_fixture.h"
#include "common/event_wait.h"
#include "transport/dialup.h"
#include "transport/dialup_scripted.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

using test::ExchangeServer;
using test::Session;

// Text the scripted service gives for code 676. Tests search for it in the error log or in the
// shown message, which proves the service's failure text reaches the report.
constexpr const char* kTextoOcupado = "Linha ocupada";

// Switches the session's client configuration to dial-up. It takes the "|"-separated entry list,
// two "|"-separated user names and a single password, with one try per entry and no wait between
// tries. Callers set the idle and hang-up switches themselves.
void configuraDiscagem(Session& s, const std::string& entradas) {
  T_RegCfgCliente& cfg = s.config->v_RegCfgCliente;
  cfg.v_TipoConexao = ConexaoDialUp;
  cfg.v_NomeRasDial = entradas;
  cfg.v_UserNameRasDial = "ana|bruno";
  cfg.v_PasswordRasDial = "s1";
  cfg.v_DominioRasDial = "";
  cfg.v_TentRasDial = 1;
  cfg.v_IntervRasDial = 0;
}

// The first scripted dial fails with 676 and the second connects. Logon has to move on to the next
// entry and log on there. The idle timer, fired early, then has to end the session and hang up the
// line.
TEST(SessionDialUp, FailedEntryIsFollowedByTheNextThenLogsOnAndIdleTimerHangsUp) {
  ExchangeServer server;
  TDialUpRoteirizado servico;
  servico.textosErro[676] = kTextoOcupado;
  // The scripted dials are used up in order, one for each entry dialled.
  servico.discagens = {DiscagemRoteirizada::falha(676, 5), DiscagemRoteirizada::conecta(5)};
  Session s(server.port(), &servico);
  configuraDiscagem(s, "Provedor1|Provedor2");
  T_RegCfgCliente& cfg = s.config->v_RegCfgCliente;
  cfg.v_DescInatRasDial = true;
  cfg.v_TempoInatRasDial = 2;
  cfg.v_FinalizarRasDial = false;
  TfrCliente& e = *s.engine;

  e.p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr, ExchangeServer::kContext);
  ASSERT_TRUE(e.session.v_Logado) << s.errorLog();
  // Exactly two dials means the failure on "Provedor1" moved on to "Provedor2" instead of retrying
  // it, since configuraDiscagem allows one try per entry. The second dial takes the second user
  // name.
  ASSERT_EQ(servico.discados.size(), 2u);
  EXPECT_EQ(servico.discados[0].entrada, "Provedor1");
  EXPECT_EQ(servico.discados[1].entrada, "Provedor2");
  EXPECT_EQ(servico.discados[1].usuario, "bruno");
  EXPECT_EQ(servico.discados[1].senha, "s1");  // a shorter list keeps its last element
  EXPECT_TRUE(e.ConexaoRas().f_PortaAberta());
  EXPECT_EQ(e.v_Erro.v_TipoErroScript, 0);
  EXPECT_NE(s.errorLog().find(kTextoOcupado), std::string::npos);  // the failed entry was logged
  // The line is up: the idle timer runs with the configured minutes.
  ASSERT_TRUE(e.timers.tmDescInatividade.isActive());
  // Two configured minutes become 2 * 60000 = 120000, so the timer counts in milliseconds.
  EXPECT_EQ(e.timers.tmDescInatividade.interval(), 2 * 60000);

  // Idle: the session ends and the line is hung up although the
  // configuration does not ask to hang up after a disconnection.
  const std::size_t desligadosAntes = servico.desligados.size();
  // Restarting the timer at 100 ms makes it fire inside the 5000 ms wait instead of after two
  // minutes.
  e.timers.tmDescInatividade.start(100);
  EXPECT_TRUE(waitUntil([&] { return !e.SockSincrono().Connected(); }, 5000));
  EXPECT_FALSE(e.session.v_Logado);
  // Exactly one further hang-up is expected. The port must be closed and no line left active.
  EXPECT_EQ(servico.desligados.size(), desligadosAntes + 1);
  EXPECT_FALSE(e.ConexaoRas().f_PortaAberta());
  EXPECT_TRUE(servico.ativas.empty());
}

// Each row runs logon with a fresh scripted service and session. It checks the logon result, the
// script error type, the number of dials and, on failure, the single message shown.
TEST(SessionDialUp, FailuresOfTheInterfaceAndOfTheServers) {
  ExchangeServer server;
  const int fechada = test::closedPort();
  struct Case {
    const char* nome;
    std::vector<DiscagemRoteirizada> discagens;
    bool alternativa;
    bool servidorResponde;
    bool logado;
    int tipoErroScript;
    std::size_t discados;
    const char* textoErro;  // in the reported error, when not logged on
  } cases[] = {
      {"dial fails, no alternative", {DiscagemRoteirizada::falha(676)}, false, true, false, 1, 1, kTextoOcupado},
      {"dial fails, direct alternative", {DiscagemRoteirizada::falha(676)}, true, true, true, 0, 1, ""},
      // Each entry came up but no server answered: every entry is dialled.
      {"line up, no server", {DiscagemRoteirizada::conecta(), DiscagemRoteirizada::conecta()}, false, false, false,
       2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    TDialUpRoteirizado servico;
    servico.textosErro[676] = kTextoOcupado;
    servico.discagens.assign(c.discagens.begin(), c.discagens.end());
    // When no server should answer, the session targets closedPort, so the connection fails after
    // each line comes up.
    Session s(c.servidorResponde ? server.port() : fechada, &servico);
    // Two scripted dials get two entries so that both are used; one dial gets a single entry.
    configuraDiscagem(s, c.discagens.size() == 2 ? "P1|P2" : "P1");
    s.config->v_RegCfgCliente.v_ConexaoAlternativa = c.alternativa;
    // Hang-up at the end is on in every row, so even the successful logon must leave the port
    // closed.
    s.config->v_RegCfgCliente.v_FinalizarRasDial = true;
    TfrCliente& e = *s.engine;
    e.p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr, ExchangeServer::kContext);
    EXPECT_EQ(e.session.v_Logado, c.logado) << s.errorLog();
    // Expected types: 1 when dialling fails with no alternative, 2 when lines came up but no
    // server answered, 0 when the direct alternative logs on.
    EXPECT_EQ(e.v_Erro.v_TipoErroScript, c.tipoErroScript);
    EXPECT_EQ(servico.discados.size(), c.discados);
    EXPECT_FALSE(e.ConexaoRas().f_PortaAberta());  // a failed loop hangs up when configured
    EXPECT_TRUE(servico.ativas.empty());
    if (!c.logado) {
      // An empty expected text matches any message, so the third row checks only that one message
      // was shown.
      EXPECT_EQ(e.transaction.v_CodUltimoErro, 1);
      ASSERT_EQ(s.presenter.shown.size(), 1u);
      EXPECT_NE(s.presenter.shown[0].find(c.textoErro), std::string::npos) << s.presenter.shown[0];
    }
  }
}

// No dial-up service is given to the session. Logon therefore fails with script error type 1 and
// one message about this station's RAS configuration.
TEST(SessionDialUp, WithoutADialUpServiceTheInterfaceFails) {
  Session s(test::closedPort());
  configuraDiscagem(s, "Provedor");
  s.engine->p_ExecutaLogon("X", "Y", nullptr, "DEMO");
  EXPECT_FALSE(s.engine->session.v_Logado);
  EXPECT_EQ(s.engine->transaction.v_CodUltimoErro, 1);
  EXPECT_EQ(s.engine->v_Erro.v_TipoErroScript, 1);
  ASSERT_EQ(s.presenter.shown.size(), 1u);
  EXPECT_NE(s.presenter.shown[0].find("Problema na configuração do Dial-Up (RAS) desta estação"), std::string::npos);
}

// A 150 ms polling time drives the machine-name timer after logon. The timer fetches the server's
// identification again once it has been cleared.
TEST(SessionTimers, IdentificationIsRepeatedWhileConnected) {
  ExchangeServer server;
  Session s(server.port());
  s.config->v_RegCfgCliente.v_TempoPolling = 150;
  TfrCliente& e = *s.engine;
  e.p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr, ExchangeServer::kContext);
  ASSERT_TRUE(e.session.v_Logado);
  ASSERT_TRUE(e.timers.tmNomeMaquina.isActive());
  EXPECT_EQ(e.timers.tmNomeMaquina.interval(), 150);
  // Forget the server's identification: the timer asks for it again.
  e.connection.v_IdServidor = T_InfoMaquina{};
  EXPECT_TRUE(waitUntil([&] { return !e.connection.v_IdServidor.v_NomeProgRemoto.empty(); }, 5000));
  EXPECT_TRUE(e.session.v_Logado);
  // Not while the logon dialog is open.
  e.session.v_Identificando = true;
  e.connection.v_IdServidor = T_InfoMaquina{};
  waitUntil([] { return false; }, 500);
  EXPECT_TRUE(e.connection.v_IdServidor.v_NomeProgRemoto.empty());
}

}  // namespace
}  // namespace velmar
