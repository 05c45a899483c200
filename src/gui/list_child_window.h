#pragma once
// A list window as a child of the main window: the list-window base with a
// kind, the state the main window's commands read, and the commands every
// list window answers the same way (print and export the list, copy it,
// select or unselect all, the view styles). The inbox, the outbox and the
// histories derive from it and add their own commands.

#include "gui/child_window.h"
#include "gui/custom_mdi_child.h"

namespace velmar {

class ListChildWindow : public TCustomMdiChild, public ChildWindow {
  Q_OBJECT

 public:
  ListChildWindow(ChildKind kind, std::shared_ptr<ListModel> list, QWidget* parent = nullptr);

  ChildKind kind() const override { return v_Kind; }
  ChildListState listState() const override;
  // The list commands; a derived window handles its own first and passes
  // the rest here.
  bool perform(Command command) override;
  void setViewStyle(int style) override { p_ModoExibirListView(style); }

 private:
  ChildKind v_Kind;
};

}  // namespace velmar
