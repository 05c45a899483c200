#pragma once
// What the inbox window reads from its keys and keeps true of its marks:
// where its filter bar sits (key BarraFiltrosRxAlinhamento of "Geral"), the
// view style it opens with (key ViewStyleEntradas), and that a removed row
// ("*Arquivo Removido*") never stays marked, whatever marked it.

#include <string_view>

namespace velmar {

class InboxModel;

// 1 top, 2 bottom; anything else (the default included) is top.
int filterBarAlignment(std::string_view keyValue);
// 0 large icons, 1 small icons, 2 list, 3 details; anything else is 3.
int inboxViewStyle(std::string_view keyValue);
// Unmarks the marked removed rows; true when there was one.
bool unmarkRemovedRows(InboxModel& model);

}  // namespace velmar
