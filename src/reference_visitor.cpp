#include "reference_visitor.h"

#include <algorithm>
#include <string>

#include "syntax/builder.h"
#include "syntax/grammar.h"

namespace quorvel {

using namespace syntax;

namespace {

// `'_` cannot be bounded in a where clause, so it is named like an elided
// lifetime.
bool needs_name(const Tree& tree, size_t lifetime_at, NodeId node) {
  return lifetime_at == Tree::npos ||
         lifetime_name(tree, tree.children(node)[lifetime_at].as_node()) == "_";
}

// Writes `lifetime` into a node of the form `&` [Lifetime] ...: in place of
// the written one, or right after the `&`.
void write_lifetime(Tree& tree, NodeId node, size_t lifetime_at, NodeId lifetime) {
  if (lifetime_at != Tree::npos) {
    tree.replace_child(node, lifetime_at, Element::node(lifetime));
    return;
  }
  const size_t ampersand = tree.token_position(node, "&");
  tree.insert_child(node, ampersand + 1, Element::node(lifetime));
}

}  // namespace

std::string_view lifetime_name(const Tree& tree, NodeId lifetime) {
  auto children = tree.children(lifetime);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const Token* token = tree.token(*it);
    if (token && token->kind == TokenKind::Ident) return token->text;
  }
  return {};
}

void ReferenceVisitor::walk_param(Tree& tree, NodeId param) { walk_mut(tree, param, *this); }

Descend ReferenceVisitor::visit_self_param(Tree& tree, NodeId node) {
  // `self`, `mut self` and `self: T` are left alone, their type included.
  if (tree.token_position(node, "&") == Tree::npos) return Descend::No;
  self_reference = true;
  const size_t lifetime_at = tree.child_position(node, NodeKind::Lifetime);
  if (needs_name(tree, lifetime_at, node)) {
    const NodeId named = make_lifetime(tree, "life_self");
    write_lifetime(tree, node, lifetime_at, named);
    self_lifetime_elided = true;
    self_lifetime = named;
  } else {
    self_lifetime = tree.children(node)[lifetime_at].as_node();
  }
  return Descend::No;
}

Descend ReferenceVisitor::visit_ref_type(Tree& tree, NodeId node) {
  const size_t lifetime_at = tree.child_position(node, NodeKind::Lifetime);
  if (needs_name(tree, lifetime_at, node)) {
    const NodeId named = make_lifetime(tree, "life" + std::to_string(counter));
    lifetimes.push_back({ArgLifetime::Kind::New, named});
    write_lifetime(tree, node, lifetime_at, named);
    ++counter;
  } else {
    record_written(tree, tree.children(node)[lifetime_at].as_node());
  }
  // A reference inside this one keeps its elided lifetime: it is bounded
  // by the outer one.
  return Descend::No;
}

void ReferenceVisitor::record_written(const Tree& tree, NodeId lifetime) {
  const std::string_view name = lifetime_name(tree, lifetime);
  // A lifetime of a `for<..>` binder exists only inside it.
  if (bound_by_binder(name)) return;
  if (existing_names_.insert(name).second) {
    lifetimes.push_back({ArgLifetime::Kind::Existing, lifetime});
  }
}

bool ReferenceVisitor::bound_by_binder(std::string_view name) const {
  return std::any_of(binders_.begin(), binders_.end(), [&](const BinderScope& scope) {
    return std::find(scope.names.begin(), scope.names.end(), name) != scope.names.end();
  });
}

Descend ReferenceVisitor::visit_node(Tree& tree, NodeId node) {
  // A binder (`for<'a> fn(..)`, `for<'a> Fn(..)`, `for<'a> |..|`, a where
  // predicate's) scopes its lifetimes over the node that holds it.
  const NodeId binder = tree.child(node, NodeKind::ForBinder);
  if (!binder.valid()) return Descend::Yes;
  BinderScope scope{node, {}};
  const NodeId params = tree.child(binder, NodeKind::GenericParams);
  if (params.valid()) {
    for (const Element& e : tree.children(params)) {
      if (!e.is_node() || tree.kind(e.as_node()) != NodeKind::LifetimeParam) continue;
      const NodeId lifetime = tree.child(e.as_node(), NodeKind::Lifetime);
      if (lifetime.valid()) scope.names.push_back(lifetime_name(tree, lifetime));
    }
  }
  binders_.push_back(std::move(scope));
  return Descend::Yes;
}

void ReferenceVisitor::leave_node(Tree&, NodeId node) {
  if (!binders_.empty() && binders_.back().owner == node) binders_.pop_back();
}

}  // namespace quorvel
