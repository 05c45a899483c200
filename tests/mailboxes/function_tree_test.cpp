// The folder tree by the configuration switches, what selecting a node
// opens, and the nodes an active child window selects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailboxes/function_tree.h"

namespace velmar {
namespace {

// Renders each node as "image:text", with "*" for the root and a trailing space. An empty list
// gives "", which is what a hidden tree compares to.
std::string texts(const std::vector<FunctionTreeNode>& nodes) {
  std::string s;
  for (const FunctionTreeNode& n : nodes) s += std::to_string(n.image) + ":" + n.text + (n.root ? "*" : "") + " ";
  return s;
}

// Turns all six switches off. ConfigSwitches{} on its own gives all seven nodes, as the selection
// test shows.
ConfigSwitches noneOn() {
  ConfigSwitches w;
  w.v_HabCaixaEntrada = w.v_HabCaixaSaida = w.v_HabHistEnt = w.v_HabHistSai = w.v_HabHistArqEnv =
      w.v_HabRecibosDisp = false;
  return w;
}

TEST(FunctionTree, NodesFollowTheSwitchesInTheirOrder) {
  const struct {
    const char* what;
    // Each case lists pointers to the bool members to switch on.
    std::vector<bool ConfigSwitches::*> on;
    std::string nodes;
  } cases[] = {
      {"all", {&ConfigSwitches::v_HabCaixaEntrada, &ConfigSwitches::v_HabCaixaSaida, &ConfigSwitches::v_HabHistEnt,
               &ConfigSwitches::v_HabHistSai, &ConfigSwitches::v_HabHistArqEnv, &ConfigSwitches::v_HabRecibosDisp},
       "0:Velmarion* 1:Caixa de Entrada 2:Caixa de Saída 3:Recibos Disponíveis 4:Histórico de Entradas (local) "
       "5:Histórico de Saídas (local) 6:Arquivos Enviados (servidor) "},
      {"outbox and receipts", {&ConfigSwitches::v_HabRecibosDisp, &ConfigSwitches::v_HabCaixaSaida},
       "0:Velmarion* 2:Caixa de Saída 3:Recibos Disponíveis "},
      {"outgoing history", {&ConfigSwitches::v_HabHistSai}, "0:Velmarion* 5:Histórico de Saídas (local) "},
      // The sent-files switch alone does not show the tree.
      {"sent files only", {&ConfigSwitches::v_HabHistArqEnv}, ""},
      {"none", {}, ""},
  };
  // Node order does not follow the listed order. The outbox-and-receipts case lists receipts first
  // but expects the outbox node first. The root node appears with any visible node.
  for (const auto& c : cases) {
    ConfigSwitches w = noneOn();
    // Sets the member through the pointer-to-member.
    for (auto f : c.on) w.*f = true;
    EXPECT_EQ(texts(functionTreeNodes(w)), c.nodes) << c.what;
  }
}

TEST(FunctionTree, SelectionOpensTheWindowOfTheImage) {
  const std::vector<FunctionTreeNode> nodes = functionTreeNodes(ConfigSwitches{});
  ASSERT_EQ(nodes.size(), 7u);
  // With false as the second argument the selection applies. With true, as at the end of this
  // test, it is ignored.
  const auto root = treeSelection(nodes[0], false);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->showBackground);
  EXPECT_FALSE(root->open);
  const ChildKind expected[] = {ChildKind::Inbox,           ChildKind::Outbox,          ChildKind::Receipts,
                                ChildKind::IncomingHistory, ChildKind::OutgoingHistory, ChildKind::SentFiles};
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const auto s = treeSelection(nodes[i], false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->open, expected[i - 1]) << nodes[i].text;
    EXPECT_FALSE(s->showBackground);
    // The node of a window is the one that window selects when active.
    EXPECT_EQ(nodesWithImage(nodes, *childWindow(expected[i - 1]).treeImage), std::vector<std::size_t>{i});
  }
  EXPECT_FALSE(treeSelection(nodes[1], true)) << "ignored while a script run restarts";
  // No node has image 9, and with every switch off there is no node at all, so none has image 1.
  EXPECT_TRUE(nodesWithImage(nodes, 9).empty());
  EXPECT_TRUE(nodesWithImage(functionTreeNodes(noneOn()), 1).empty());
}

}  // namespace
}  // namespace velmar
