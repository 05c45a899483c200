#pragma once
// The child windows the main window can open: one entry per kind, filled by
// the window layers that build them (the outbox, the inbox, the histories
// ...). A kind with no entry has no window yet: its commands, its menu entry
// and its tree node stay hidden.

#include <QString>

#include <functional>
#include <map>

#include "mailboxes/child_windows.h"

class QWidget;

namespace velmar {

class ChildWindow;

struct ChildWindowEntry {
  // Makes the window (its widget implements ChildWindow); the main window
  // puts it in a sub-window of its work area.
  std::function<QWidget*(QWidget* parent)> create;
  // Shown maximised when opened.
  bool maximised = false;
  // Minimise and maximise buttons on its frame.
  bool resizable = true;
};

class ChildWindowRegistry {
 public:
  void add(ChildKind kind, ChildWindowEntry entry) { v_Entries[kind] = std::move(entry); }
  bool has(ChildKind kind) const { return v_Entries.count(kind) != 0; }
  const ChildWindowEntry* find(ChildKind kind) const {
    auto it = v_Entries.find(kind);
    return it == v_Entries.end() ? nullptr : &it->second;
  }

 private:
  std::map<ChildKind, ChildWindowEntry> v_Entries;
};

}  // namespace velmar
