// The status bar's panels 0 to 2 and its hint.

#include <gtest/gtest.h>

#include "../support/controller_fixture.h"
#include "mailboxes/status_panels.h"

namespace velmar {
namespace {

TEST(StatusPanels, TextsAndHintByConnectionAndLogon) {
  StatusPanelState loggedOn;
  // The fully logged-on state is the base that every other case copies.
  loggedOn.connected = loggedOn.loggedOn = true;
  loggedOn.v_Usuario = "BRUNO";
  loggedOn.v_ContextoConectado = "VENDAS";
  loggedOn.configuredContext = "CFG";
  loggedOn.lastServer = "srv.example";
  loggedOn.serverVersion = {4, 1, 0, 22};

  // Each variant copies an earlier state and changes only the fields its name refers to, so a
  // row's differences from the first row come from those fields.
  StatusPanelState http = loggedOn;
  http.httpTransport = true;
  http.v_LoginAlternativo = "bruno.silva";
  StatusPanelState blankAlternative = loggedOn;
  blankAlternative.v_LoginAlternativo = "   ";
  StatusPanelState oldServer = loggedOn;
  oldServer.serverVersion = {0, 9, 9, 9};
  StatusPanelState connectedOnly = loggedOn;
  connectedOnly.loggedOn = false;
  StatusPanelState disconnected = connectedOnly;
  disconnected.connected = false;

  const struct {
    const char* what;
    StatusPanelState state;
    const char *p0, *p1, *p2, *hint;
  } cases[] = {
      {"logged on", loggedOn, "Conectado ", "BRUNO", "VENDAS", "Conectado a srv.example (V.4.1.0.22)"},
      {"over HTTP, alternative login", http, "Conectado [h]", "BRUNO/bruno.silva", "VENDAS",
       "Conectado a srv.example (V.4.1.0.22)"},
      {"blank alternative login", blankAlternative, "Conectado ", "BRUNO", "VENDAS",
       "Conectado a srv.example (V.4.1.0.22)"},
      {"server version unknown", oldServer, "Conectado ", "BRUNO", "VENDAS", "Conectado a srv.example"},
      {"connected, logged off", connectedOnly, "Conectado ", "********", "CFG",
       "Conectado a srv.example (V.4.1.0.22)"},
      {"disconnected", disconnected, "Desconectado ", "********", "CFG", ""},
  };
  for (const auto& c : cases) {
    const StatusPanels p = statusPanels(c.state);
    EXPECT_EQ(p.texts[0], c.p0) << c.what;
    EXPECT_EQ(p.texts[1], c.p1) << c.what;
    EXPECT_EQ(p.texts[2], c.p2) << c.what;
    EXPECT_EQ(p.hint, c.hint) << c.what;
  }
}

// The same panels, but with the state read through StatusPanelState::from on a real engine before
// logon, after it and after logoff.
TEST(StatusPanels, TheStateComesFromTheEngine) {
  test::ExchangeServer server;
  test::ControllerSession bruno(server.port());
  // Set before logon, so panel 2 shows the configured context while disconnected.
  bruno.controller->config().v_RegCfgCliente.v_Contexto = "CONFIGURADO";
  StatusPanels p = statusPanels(StatusPanelState::from(bruno.controller->engine()));
  EXPECT_EQ(p.texts[0], "Desconectado ");
  EXPECT_EQ(p.texts[1], "********");
  EXPECT_EQ(p.texts[2], "CONFIGURADO");
  EXPECT_EQ(p.hint, "");

  ASSERT_TRUE(bruno.logon(test::ExchangeServer::kUser, test::ExchangeServer::kUserPassword)) << bruno.errorLog();
  p = statusPanels(StatusPanelState::from(bruno.controller->engine()));
  EXPECT_EQ(p.texts[0], "Conectado ");
  EXPECT_EQ(p.texts[1], test::ExchangeServer::kUser);
  EXPECT_EQ(p.texts[2], test::ExchangeServer::kContext);
  // Only the prefix is checked, because the version suffix depends on the server; rfind from
  // position 0 tests "starts with".
  EXPECT_EQ(p.hint.rfind("Conectado a 127.0.0.1", 0), 0u) << p.hint;

  ASSERT_TRUE(bruno.controller->logoff());
  EXPECT_EQ(statusPanels(StatusPanelState::from(bruno.controller->engine())).texts[0], "Desconectado ");
}

}  // namespace
}  // namespace velmar
