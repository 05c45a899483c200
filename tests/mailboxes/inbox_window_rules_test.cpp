// The inbox window's keys and its rule for removed rows.

#include "mailboxes/inbox_window_rules.h"

#include <gtest/gtest.h>

#include "mailboxes/inbox_model.h"

namespace velmar {
namespace {

// Only "2" gives alignment 2, with surrounding spaces ignored. Every other text, including an
// empty one and "alBottom", gives 1.
TEST(InboxWindowRules, KeysOfTheWindow) {
  for (const auto& [value, alignment] : std::initializer_list<std::pair<const char*, int>>{
           {"", 1}, {"1", 1}, {"2", 2}, {" 2 ", 2}, {"3", 1}, {"alBottom", 1}})
    EXPECT_EQ(filterBarAlignment(value), alignment) << value;
  // "0" and "2" pass through as styles. Empty, out-of-range, negative and non-numeric values all
  // give style 3.
  for (const auto& [value, style] : std::initializer_list<std::pair<const char*, int>>{
           {"", 3}, {"0", 0}, {"2", 2}, {"4", 3}, {"-1", 3}, {"x", 3}})
    EXPECT_EQ(inboxViewStyle(value), style) << value;
}

// All three rows start marked. With no row removed, the call changes nothing and returns false.
TEST(InboxWindowRules, RemovedRowsAreUnmarked) {
  InboxModel model;
  std::vector<T_RegItemListaArquivos> entries(3);
  for (auto& e : entries) e.v_Status = c_EstadoNaoRecebido;
  model.setEntries(entries, true);
  ASSERT_EQ(model.marks().v_QtdMarcados(), 3u);
  EXPECT_FALSE(unmarkRemovedRows(model));
  // Only the removed text unmarks a row. Row 2 has a different state text and keeps its mark.
  model.setStateText(1, c_ArquivoRemovido);
  model.setStateText(2, "*Arquivo Liberado*");
  EXPECT_TRUE(unmarkRemovedRows(model));
  EXPECT_TRUE(model.marks().marked(0));
  EXPECT_FALSE(model.marks().marked(1));
  EXPECT_TRUE(model.marks().marked(2));
}

}  // namespace
}  // namespace velmar
