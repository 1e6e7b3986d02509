/*
 * Walks a tree with an explicit stack and picks the visitor's method for a node from a table
 * indexed by its kind. The per-kind methods fall back to visit_node, so overriding that one
 * catches the kinds without an override of their own. walk_order() settles the order of a node's
 * children before they are pushed, and an entry pushed beneath them brings the walk back to the
 * node for leave_node.
 */
#include "syntax/visit.h"

#include <algorithm>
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

bool is_kind(const Tree& tree, const Element& e, NodeKind kind) {
  return e.is_node() && tree.kind(e.as_node()) == kind;
}

// Where the generic parameters of a function stand, or would stand: the
// index of the element they follow. Without any, after the name.
size_t generics_anchor(const Tree& tree, std::span<const Element> children) {
  size_t fallback = Tree::npos;
  for (size_t i = 0; i < children.size(); ++i) {
    const Element& e = children[i];
    if (is_kind(tree, e, NodeKind::GenericParams)) return i;
    if (fallback != Tree::npos) continue;
    if (is_kind(tree, e, NodeKind::Name)) fallback = i;
  }
  return fallback;
}

// The child nodes of `node` in walk order.
void walk_order(const Tree& tree, NodeId node, std::vector<NodeId>& out) {
  auto children = tree.children(node);
  const bool has_where = std::any_of(children.begin(), children.end(), [&](const Element& e) {
    return is_kind(tree, e, NodeKind::WhereClause);
  });
  const size_t anchor = has_where ? generics_anchor(tree, children) : Tree::npos;
  if (anchor == Tree::npos) {
    for (const Element& e : children) {
      if (e.is_node()) out.push_back(e.as_node());
    }
    return;
  }
  std::vector<NodeId> where_clauses;
  size_t insert_at = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const Element& e = children[i];
    if (is_kind(tree, e, NodeKind::WhereClause)) {
      where_clauses.push_back(e.as_node());
    } else if (e.is_node()) {
      out.push_back(e.as_node());
    }
    // Taken after the anchor itself was added, so the clauses land right behind it. Name,
    // GenericParams, Name, WhereClause gives insert_at 2 and puts the clause third.
    if (i == anchor) insert_at = out.size();
  }
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at), where_clauses.begin(),
             where_clauses.end());
}

}  // namespace

void walk_mut(Tree& tree, NodeId root, VisitMut& visitor) {
  struct Pending {
    NodeId node;
    bool leaving;  // children done: call leave_node
  };
  std::vector<Pending> stack{{root, false}};
  std::vector<NodeId> order;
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
    order.clear();
    walk_order(tree, top.node, order);
    // Pushed in reverse so that the first child is popped first. The list is fixed from here on: a
    // child's handler that changes this node's children does not change which ones are walked.
    for (auto it = order.rbegin(); it != order.rend(); ++it) stack.push_back({*it, false});
  }
}

}  // namespace quorvel::syntax
