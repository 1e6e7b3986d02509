#include "syntax/visit.h"

#include <vector>

namespace quorvel::syntax {

#define QV_NODE(name, hook, ...) \
  Descend VisitMut::visit_##hook(Tree& tree, NodeId node) { return visit_node(tree, node); }
#include "syntax/kinds/all.def"
#undef QV_NODE
Descend VisitMut::visit_node(Tree&, NodeId) { return Descend::Yes; }
void VisitMut::leave_node(Tree&, NodeId) {}

namespace {

// Each kind's handler, in NodeKind order.
using Handler = Descend (VisitMut::*)(Tree&, NodeId);
constexpr Handler kHandlers[] = {
#define QV_NODE(name, hook, ...) &VisitMut::visit_##hook,
#include "syntax/kinds/all.def"
#undef QV_NODE
};

Descend dispatch(VisitMut& visitor, Tree& tree, NodeId node) {
  return (visitor.*kHandlers[static_cast<size_t>(tree.kind(node))])(tree, node);
}

}  // namespace

void walk_mut(Tree& tree, NodeId root, VisitMut& visitor) {
  struct Pending {
    NodeId node;
    bool leaving;  // children done: call leave_node
  };
  std::vector<Pending> stack{{root, false}};
  while (!stack.empty()) {
    const Pending top = stack.back();
    stack.pop_back();
    if (top.leaving) {
      visitor.leave_node(tree, top.node);
      continue;
    }
    const Descend descend = dispatch(visitor, tree, top.node);
    stack.push_back({top.node, true});
    if (descend == Descend::No) continue;
    auto children = tree.children(top.node);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (it->is_node()) stack.push_back({it->as_node(), false});
    }
  }
}

}  // namespace quorvel::syntax
