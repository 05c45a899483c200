/*
 * Connects a list window to the main window's command and state calls. listState gathers row,
 * mark, focus and enabled figures from the table model, the view and the widget. perform turns the
 * shared list commands into the base list window's actions. It returns false for any other
 * command, so the caller can route that command elsewhere.
 */
#include "gui/list_child_window.h"

#include <QTableView>

#include "gui/list_table_model.h"
#include "mailboxes/list_marks.h"

namespace velmar {

ListChildWindow::ListChildWindow(ChildKind kind, std::shared_ptr<ListModel> list, QWidget* parent)
    : TCustomMdiChild(std::move(list), parent), v_Kind(kind) {}

ChildListState ListChildWindow::listState() const {
  ChildListState state;
  state.rows = tableModel().rowCount();
  state.marked = static_cast<int>(tableModel().marks().v_QtdMarcados());
  // This is a flag, not a row position: it is true when the view has a valid current index.
  state.focusedRow = lvArquivos()->currentIndex().isValid();
  state.listEnabled = isEnabled();
  return state;
}

bool ListChildWindow::perform(Command command) {
  switch (command) {
    case Command::FilePrintList:
    case Command::PrintButton: p_ImprimeLista(); return true;
    case Command::FileExportList: p_ExportarLista(); return true;
    case Command::EditCopyInformation: f_CopiaListViewClipBoard(); return true;
    case Command::EditSelectAll: p_SelecionarTodos(true); return true;
    case Command::EditUnselectAll: p_SelecionarTodos(false); return true;
    default: return false;
  }
}

}  // namespace velmar
