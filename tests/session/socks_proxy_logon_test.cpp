// Logons through a real SOCKS4 proxy (dante) to the exchange server.

#include <gtest/gtest.h>

#include "../support/exchange_server.h"
#include "../support/session_fixture.h"
#include "../support/socks_server.h"

namespace velmar {
namespace {

using test::ExchangeServer;

// Points the session's configuration at the local SOCKS4 proxy on the test proxy's port, with a
// proxy user name, so the logon connects through the proxy instead of directly.
void useProxy(test::Session& s, const test::DanteServer& dante) {
  T_RegCfgCliente& cfg = s.config->v_RegCfgCliente;
  cfg.v_UsarProxy = 1;
  cfg.v_TipoProxy = t_ProxySocks4;
  cfg.v_ServProxy = "127.0.0.1";
  cfg.v_PortaProxy = dante.portText();
  cfg.v_UsuarioProxy = "velmar";
}

TEST(SessionSocks4, LogonThroughTheProxy) {
  test::DanteServer dante;
  // The test is skipped rather than failed when the proxy program cannot be started here.
  if (!dante.running()) GTEST_SKIP() << "danted not available: " << dante.error();
  ExchangeServer server;
  test::Session s(server.port());
  useProxy(s, dante);
  s.engine->p_ExecutaLogon(ExchangeServer::kUser, ExchangeServer::kUserPassword, nullptr, "DEMO");
  EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog() << dante.log();
  EXPECT_FALSE(s.engine->connection.v_IdServidor.v_NomeProgRemoto.empty());
}

TEST(SessionSocks4, RefusedSocks4aRequestFailsTheConnectionWithTheProxysCode) {
  test::DanteServer dante;
  if (!dante.running()) GTEST_SKIP() << "danted not available: " << dante.error();
  // Port 50000 is never reached, because the proxy refuses the request first.
  test::Session s(50000);
  useProxy(s, dante);
  // A name this side cannot resolve goes to the proxy as SOCKS4a, which
  // this proxy refuses (91).
  s.config->v_RegCfgCliente.v_Servidor = "servidor-inexistente.invalid";
  s.engine->p_ExecutaLogon("BRUNO", "x", nullptr, "DEMO");
  EXPECT_FALSE(s.engine->session.v_Logado);
  // The proxy's refusal becomes connection error 1, and the proxy's own code 91 appears in the log
  // line.
  EXPECT_EQ(s.engine->transaction.v_CodUltimoErro, 1);
  EXPECT_NE(s.errorLog().find("91 - Erro proxy socks4"), std::string::npos) << s.errorLog();
}

}  // namespace
}  // namespace velmar
