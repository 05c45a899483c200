#pragma once
// The window that owns the engine's dialogs and message boxes (v_HandleTop),
// kept as a stack: the main window is the bottom, and every modal window
// pushes itself for as long as it is open, so a box opened from a nested
// dialog sits over that dialog and, when the dialog closes, the next box
// sits over the one below again.

#include <QPointer>
#include <QWidget>

#include "mailboxes/modal_dialog_flag.h"

namespace velmar {

class TopWindow {
 public:
  // The window a new box or dialog belongs to: the top of the stack, or
  // the main window, or nothing.
  static QWidget* current();
  // The bottom of the stack (the main window); null removes it.
  static void setMain(QWidget* main);
};

// Pushes `window` on the stack for its lifetime; popping removes exactly
// that entry, so scopes that end out of order leave the others in place.
class TopWindowScope {
 public:
  explicit TopWindowScope(QWidget* window);
  ~TopWindowScope();
  TopWindowScope(const TopWindowScope&) = delete;
  TopWindowScope& operator=(const TopWindowScope&) = delete;

 private:
  QPointer<QWidget> v_Window;
};

// What every modal dialog holds while it is open: the modal-dialog flag
// (automatic polling waits) and the top of the window stack.
class ModalScope {
 public:
  explicit ModalScope(QWidget* window) : v_Top(window) {}

 private:
  ModalDialogGuard v_Guard;
  TopWindowScope v_Top;
};

}  // namespace velmar
