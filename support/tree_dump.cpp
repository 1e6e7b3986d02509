/*
 * Writes a tree as nested parentheses of kind names and token texts, with a stack of frames that
 * remember the next child to print.
 */
#include "tree_dump.h"

#include <vector>

namespace quorvel::syntax {

std::string dump(const Tree& tree, NodeId root) {
  // Iterative: trees can be deep.
  std::string out;
  struct Frame {
    NodeId node;
    size_t next;
  };
  std::vector<Frame> stack{{root, 0}};
  out += "(";
  out += node_kind_name(tree.kind(root));
  while (!stack.empty()) {
    Frame& f = stack.back();
    auto list = tree.children(f.node);
    if (f.next == list.size()) {
      out += ")";
      stack.pop_back();
      continue;
    }
    // `next` must advance before the push below, which may move the frames and leave `f` dangling.
    const Element& e = list[f.next++];
    out += " ";
    if (e.is_node()) {
      out += "(";
      out += node_kind_name(tree.kind(e.as_node()));
      stack.push_back({e.as_node(), 0});
    } else if (e.is_token()) {
      out += element_text(tree, e);
    } else {
      out += "<raw>";
    }
  }
  return out;
}

}  // namespace quorvel::syntax
