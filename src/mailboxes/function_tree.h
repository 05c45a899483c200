#pragma once
// The main window's folder tree: a root "Velmarion" and one node per
// enabled mailbox, receipts and history switch, each opening the child
// window of its image. Empty (and the tree panel hidden) when none of the
// mailbox, history and receipts switches is on.

#include <optional>
#include <string>
#include <vector>

#include "mailboxes/child_windows.h"
#include "mailboxes/command_states.h"

namespace velmar {

struct FunctionTreeNode {
  std::string text;
  int image = 0;  // also the selected image
  bool root = false;
};

// The root first, then its children in order; empty when the tree is hidden.
std::vector<FunctionTreeNode> functionTreeNodes(const ConfigSwitches& switches);

// What selecting a node does: the child window of its image, or none (the
// root shows the background panel). Nothing while a script run restarts.
struct TreeSelection {
  std::optional<ChildKind> open;
  bool showBackground = false;
};
std::optional<TreeSelection> treeSelection(const FunctionTreeNode& node, bool restartingScript);

// The positions in `nodes` of the nodes carrying `image`: a child window
// that becomes active selects them.
std::vector<std::size_t> nodesWithImage(const std::vector<FunctionTreeNode>& nodes, int image);

}  // namespace velmar
