/*
 * Turns the inbox window's key values into its filter-bar position and view style, falling back on
 * defaults, and unmarks marked rows whose user-state cell shows removal.
 */
#include "mailboxes/inbox_window_rules.h"

#include "common/text_routines.h"
#include "mailboxes/inbox_model.h"

namespace velmar {

int filterBarAlignment(std::string_view keyValue) { return f_Texto(keyValue) == "2" ? 2 : 1; }

int inboxViewStyle(std::string_view keyValue) {
  const std::string t = f_Texto(keyValue);
  // Only one digit from 0 to 3 counts: "03" gives 3.
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '3') return t[0] - '0';
  return 3;
}

bool unmarkRemovedRows(InboxModel& model) {
  bool any = false;
  for (std::size_t r = 0; r < model.rowCount(); ++r)
    if (model.marks().marked(r) && model.cellText(r, InboxModel::UserState) == c_ArquivoRemovido) {
      model.setMarked(r, false);
      any = true;
    }
  return any;
}

}  // namespace velmar
