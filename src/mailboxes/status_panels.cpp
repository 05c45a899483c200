/*
 * Builds the status bar in two steps. StatusPanelState::from copies what the engine's session, its
 * connection record and its configuration hold at that moment into a plain value. statusPanels
 * then turns that value into the three panel texts and the hint without touching the engine, so
 * the second step depends only on its input.
 */
#include "mailboxes/status_panels.h"

#include "config/config_record.h"
#include "session/cliente_engine.h"
#include "transport/socket_component.h"

namespace velmar {

StatusPanelState StatusPanelState::from(TfrCliente& e) {
  StatusPanelState s;
  const T_RegCfgCliente& cfg = e.v_RegCfgCliente();
  s.connected = e.SockSincrono().Connected();
  s.httpTransport = cfg.v_ProtTransp == pt_HTTP;
  s.loggedOn = e.session.v_Logado;
  s.v_Usuario = e.session.v_RegRespLogon.v_Usuario;
  s.v_LoginAlternativo = e.session.v_RegRespLogon.v_LoginAlternativo;
  s.v_ContextoConectado = e.session.v_ContextoConectado;
  s.configuredContext = cfg.v_Contexto;
  s.lastServer = e.connection.v_UltimoServidor;
  s.serverVersion = e.connection.v_IdServidor.v_VersaoProgRemoto;
  return s;
}

StatusPanels statusPanels(const StatusPanelState& s) {
  StatusPanels p;
  p.texts[0] = s.connected ? std::string("Conectado ") + (s.httpTransport ? "[h]" : "") : "Desconectado ";
  if (s.loggedOn) {
    p.texts[1] = s.v_Usuario;
    // A login made only of spaces and tabs counts as none, so user "ana" with login " " shows
    // "ana" and not "ana/ ".
    if (s.v_LoginAlternativo.find_first_not_of(" \t") != std::string::npos)
      p.texts[1] += "/" + s.v_LoginAlternativo;
    p.texts[2] = s.v_ContextoConectado;
  } else {
    p.texts[1] = "********";
    p.texts[2] = s.configuredContext;
  }
  if (s.connected) {
    p.hint = "Conectado a " + s.lastServer;
    const TArrayVersion& v = s.serverVersion;
    // A zero first number drops the whole version part; {3,1,0,7} adds " (V.3.1.0.7)".
    if (v[0] != 0)
      p.hint += " (V." + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                std::to_string(v[3]) + ")";
  }
  return p;
}

}  // namespace velmar
