#pragma once
// What the main window asks of a child window: its kind, the state its
// commands depend on, and the commands themselves. Every list window
// implements it beside being a widget; the main window dispatches the
// toolbar and menu commands to the active one.

#include "mailboxes/child_windows.h"
#include "mailboxes/command_states.h"

namespace velmar {

// The active list as far as the commands' states go.
struct ChildListState {
  int rows = 0;
  int marked = 0;
  bool focusedRow = false;
  bool focusedRowIsPackage = false;  // a package row (types 1-3): "Mostrar conteúdo do pacote"
  bool focusedRowHasProtocol = false;  // the inbox row has protocol data
  bool listEnabled = true;
  bool outboxCanSend = false;        // the outbox's own rule for "Enviar"
};

// What the main window asks a child window to do besides its commands.
enum class ChildRequest {
  FirstQuery,     // re-initialise and query the files not yet received (inbox)
  ComposeMessage  // start composing a message (outbox)
};

class ChildWindow {
 public:
  virtual ~ChildWindow() = default;
  virtual ChildKind kind() const = 0;
  virtual ChildListState listState() const = 0;
  // Runs `command` for the main window; false when the window has no such
  // command.
  virtual bool perform(Command command) = 0;
  virtual bool request(ChildRequest) { return false; }
  // View styles 0 large icons, 1 small icons, 2 list, 3 details.
  virtual void setViewStyle(int) {}
};

}  // namespace velmar
