/*
 * Builds the main window's folder-tree nodes from the configuration switches and turns a node
 * selection into the child window to open. Image numbers link nodes to child windows.
 */
#include "mailboxes/function_tree.h"

namespace velmar {

std::vector<FunctionTreeNode> functionTreeNodes(const ConfigSwitches& w) {
  std::vector<FunctionTreeNode> nodes;
  // When the tree is hidden, not even the root node is produced.
  if (!w.treeShown()) return nodes;
  nodes.push_back({"Velmarion", 0, true});
  const struct {
    bool on;
    const char* text;
    int image;
  } children[] = {
      {w.v_HabCaixaEntrada, "Caixa de Entrada", 1},
      {w.v_HabCaixaSaida, "Caixa de Saída", 2},
      {w.v_HabRecibosDisp, "Recibos Disponíveis", 3},
      {w.v_HabHistEnt, "Histórico de Entradas (local)", 4},
      {w.v_HabHistSai, "Histórico de Saídas (local)", 5},
      {w.v_HabHistArqEnv, "Arquivos Enviados (servidor)", 6},
  };
  // Switched-off children leave no gap, so node positions vary; nodesWithImage therefore searches
  // by image rather than assuming an index.
  for (const auto& c : children)
    if (c.on) nodes.push_back({c.text, c.image, false});
  return nodes;
}

std::optional<TreeSelection> treeSelection(const FunctionTreeNode& node, bool restartingScript) {
  // During a script restart a selection does nothing at all.
  if (restartingScript) return std::nullopt;
  TreeSelection s;
  s.open = childKindForImage(node.image);
  // When childKindForImage gives no window for the image, the background panel is shown instead.
  s.showBackground = !s.open.has_value();
  return s;
}

std::vector<std::size_t> nodesWithImage(const std::vector<FunctionTreeNode>& nodes, int image) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].image == image) found.push_back(i);
  return found;
}

}  // namespace velmar
