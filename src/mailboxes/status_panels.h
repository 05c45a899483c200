#pragma once
// The main window's status bar: panel 0 the connection ("Conectado " with
// "[h]" over HTTP, or "Desconectado "), panel 1 the logged-on user (with its
// alternative login) or "********", panel 2 the connected or configured
// context, and the bar's hint naming the server and its program version.
// Panel 3 holds the active window's messages and is the window's own.

#include <array>
#include <string>

#include "wire/session_records.h"

namespace velmar {

class TfrCliente;

struct StatusPanelState {
  bool connected = false;      // the control socket
  bool httpTransport = false;  // configured transport is HTTP
  bool loggedOn = false;
  std::string v_Usuario, v_LoginAlternativo;  // of the logon answer
  std::string v_ContextoConectado;            // of the engine
  std::string configuredContext;              // v_Contexto of the configuration
  std::string lastServer;                     // the last server connected to
  TArrayVersion serverVersion{};              // the server program's version

  // The state as the engine and its configuration hold it now.
  static StatusPanelState from(TfrCliente& engine);
};

struct StatusPanels {
  std::array<std::string, 3> texts;
  std::string hint;
};

StatusPanels statusPanels(const StatusPanelState& state);

// Width a panel takes after a refresh: its text's width plus 20.
inline int statusPanelWidth(int textWidth) { return textWidth + 20; }

}  // namespace velmar
