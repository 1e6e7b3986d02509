#include "reference_visitor.h"

#include <string>

#include "syntax/builder.h"
#include "syntax/grammar.h"
#include "syntax/nodes.h"

namespace quorvel {

using namespace syntax;

namespace {

// `'_` cannot be bounded in a where clause, so it is named like an elided
// lifetime.
bool needs_name(const Tree& tree, NodeId lifetime) {
  return !lifetime.valid() || lifetime_text(tree, lifetime) == "_";
}

// Writes `lifetime` into a reference: in place of the written one, or right
// after the `&`.
void write_lifetime(Tree& tree, NodeId node, const BorrowNode& borrow, NodeId lifetime) {
  if (borrow.lifetime().valid()) {
    tree.replace_child(node, borrow.lifetime_position(), Element::node(lifetime));
  } else {
    tree.insert_child(node, borrow.lifetime_position(), Element::node(lifetime));
  }
}

bool is_plus(const Tree& tree, const Element& e) {
  const Token* token = tree.token(e);
  return token && token->is_punct('+');
}

// Whether `child` of `parent` is a type read where `+` may not follow it
// (`&T`, `*const T`, `-> T` of a fn pointer or `Fn(..)`): an `impl` there
// with more than one bound needs parentheses.
bool takes_one_bound(const Tree& tree, NodeId parent, NodeId child) {
  switch (tree.kind(parent)) {
    case NodeKind::RefType:
    case NodeKind::PtrType:
    case NodeKind::RetType:
      return true;
    case NodeKind::ParenArgs:
      return paren_args_output(tree, parent) == child;
    default:
      return false;
  }
}

// A created `(` `)` pair: the buffer's entries [first, first + 2).
uint32_t created_parens(Tree& tree) {
  TokenBuilder built(tree.tokens());
  built.open(Delim::Paren).close();
  return built.begin();
}

// `(` `impl` ... `)`, in place of `impl` ... in `parent`.
void parenthesize(Tree& tree, NodeId parent, NodeId type) {
  const size_t at = child_index(tree, parent, type);
  if (at == Tree::npos) return;
  const uint32_t parens = created_parens(tree);
  const Element parts[] = {Element::token(parens), Element::node(type), Element::token(parens + 1)};
  tree.replace_child(parent, at, Element::node(tree.add(NodeKind::ParenType, parts)));
}

// Whether the tokens of `node` end with the bounds of a `dyn` or `impl`
// type (`Fn() -> dyn A`, `Fn() -> &dyn A`), which a `+` after it would
// extend.
bool ends_in_bounds(const Tree& tree, NodeId node) {
  for (;;) {
    const auto children = tree.children(node);
    if (children.empty() || !children.back().is_node()) return false;
    node = children.back().as_node();
    if (tree.kind(node) == NodeKind::Bounds) return true;
  }
}

// `(` bound `)`, the parentheses created inside the TraitBound node.
void parenthesize_bound(Tree& tree, NodeId bound) {
  const uint32_t parens = created_parens(tree);
  tree.insert_child(bound, 0, Element::token(parens));
  tree.insert_child(bound, tree.children(bound).size(), Element::token(parens + 1));
}

// A fn-pointer type, or the `(..) -> R` of a path segment (`Fn(&u8) -> &u8`):
// the types a callback takes and returns.
bool is_callback(NodeKind kind) {
  return kind == NodeKind::FnPtrType || kind == NodeKind::ParenArgs;
}

}  // namespace

ReferenceVisitor::ReferenceVisitor() = default;
ReferenceVisitor::~ReferenceVisitor() = default;

void ReferenceVisitor::walk_param(Tree& tree, NodeId param) { walk_mut(tree, param, *this); }

Descend ReferenceVisitor::visit_self_param(Tree& tree, NodeId node) {
  // `self`, `mut self` and `self: T` are left alone, their type included.
  const BorrowNode borrow(tree, node);
  if (!borrow.by_reference()) return Descend::No;
  self_reference = true;
  const NodeId written = borrow.lifetime();
  if (needs_name(tree, written)) {
    const NodeId named = make_lifetime(tree, "life_self");
    write_lifetime(tree, node, borrow, named);
    self_lifetime_elided = true;
    self_lifetime = named;
  } else {
    self_lifetime = written;
  }
  return Descend::No;
}

Descend ReferenceVisitor::visit_ref_type(Tree& tree, NodeId node) {
  const BorrowNode borrow(tree, node);
  const NodeId written = borrow.lifetime();
  if (callback_depth_ > 0) {
    // Elision makes a callback's own lifetimes higher-ranked; naming one
    // would tie it to the caller. Named lifetimes further in may be the
    // function's, and a callback's reference implies no bound on them.
    if (!needs_name(tree, written)) record_written(tree, written);
    ancestors_.push_back(node);
    return Descend::Yes;
  }
  if (needs_name(tree, written)) {
    write_lifetime(tree, node, borrow, introduce_lifetime(tree));
  } else {
    record_written(tree, written);
  }
  // A reference inside this one keeps its elided lifetime: it is bounded
  // by the outer one.
  return Descend::No;
}

NodeId ReferenceVisitor::introduce_lifetime(Tree& tree) {
  const NodeId named = make_lifetime(tree, "life" + std::to_string(counter));
  lifetimes.push_back({ArgLifetime::Kind::New, named});
  ++counter;
  return named;
}

void ReferenceVisitor::record_written(const Tree& tree, NodeId lifetime) {
  const std::string_view name = lifetime_text(tree, lifetime);
  // A lifetime of a `for<..>` binder exists only inside it.
  if (bound_by_binder(name)) return;
  if (!recorded(tree, name)) lifetimes.push_back({ArgLifetime::Kind::Existing, lifetime});
}

// A signature names a handful of lifetimes: a scan beats a hash set's code.
bool ReferenceVisitor::recorded(const Tree& tree, std::string_view name) const {
  for (const ArgLifetime& entry : lifetimes) {
    if (entry.kind == ArgLifetime::Kind::Existing && lifetime_text(tree, entry.node) == name) {
      return true;
    }
  }
  return false;
}

bool ReferenceVisitor::bound_by_binder(std::string_view name) const {
  for (const BinderScope& scope : binders_) {
    for (std::string_view declared : scope.names) {
      if (declared == name) return true;
    }
  }
  return false;
}

// A lifetime argument of a path segment, or a lifetime bound of a `dyn` or
// `impl` type; the lifetime's parent is the innermost node walked.
bool ReferenceVisitor::at_bounded_lifetime(const Tree& tree) const {
  const size_t n = ancestors_.size();
  auto kind_at = [&](size_t up) { return tree.kind(ancestors_[n - 1 - up]); };
  if (n >= 2 && kind_at(0) == NodeKind::GenericArgs && kind_at(1) == NodeKind::PathSegment) {
    return true;
  }
  return n >= 3 && kind_at(0) == NodeKind::LifetimeBound && kind_at(1) == NodeKind::Bounds &&
         (kind_at(2) == NodeKind::ImplTraitType || kind_at(2) == NodeKind::DynTraitType);
}

// As on a reference: `'_` is named, a written lifetime recorded.
void ReferenceVisitor::record_lifetime(Tree& tree, NodeId lifetime) {
  if (lifetime_text(tree, lifetime) != "_") {
    record_written(tree, lifetime);
    return;
  }
  // A callback's `'_` is its own, as on its references.
  if (callback_depth_ > 0) return;
  const NodeId parent = ancestors_.back();
  const size_t at = child_index(tree, parent, lifetime);
  if (at == Tree::npos) return;
  tree.replace_child(parent, at, Element::node(introduce_lifetime(tree)));
}

// `impl B1 + ... + Bn` becomes `impl B1 + ... + Bn + 'quorvel`.
void ReferenceVisitor::bound_impl_trait(Tree& tree, NodeId impl) {
  const NodeId bounds = tree.child(impl, NodeKind::Bounds);
  if (!bounds.valid()) return;
  // `impl Fn() -> dyn A` becomes `impl (Fn() -> dyn A) + 'quorvel`: the new
  // bound must not read as one of the returned `dyn A`'s.
  const Element last = tree.children(bounds).back();
  if (last.is_node() && tree.kind(last.as_node()) == NodeKind::TraitBound &&
      ends_in_bounds(tree, last.as_node())) {
    parenthesize_bound(tree, last.as_node());
  }
  if (!is_plus(tree, tree.children(bounds).back())) {
    tree.insert_child(bounds, tree.children(bounds).size(), make_punct(tree, "+"));
  }
  const Element lifetime[] = {Element::node(make_lifetime(tree, "quorvel"))};
  tree.insert_child(bounds, tree.children(bounds).size(),
                    Element::node(tree.add(NodeKind::LifetimeBound, lifetime)));
  requires_lifetime = true;
  if (!ancestors_.empty() && takes_one_bound(tree, ancestors_.back(), impl)) {
    parenthesize(tree, ancestors_.back(), impl);
  }
}

Descend ReferenceVisitor::visit_node(Tree& tree, NodeId node) {
  if (tree.kind(node) == NodeKind::Lifetime) {
    if (at_bounded_lifetime(tree)) record_lifetime(tree, node);
    return Descend::No;
  }
  ancestors_.push_back(node);
  if (is_callback(tree.kind(node))) ++callback_depth_;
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
      if (lifetime.valid()) scope.names.push_back(lifetime_text(tree, lifetime));
    }
  }
  binders_.push_back(std::move(scope));
  return Descend::Yes;
}

void ReferenceVisitor::leave_node(Tree& tree, NodeId node) {
  if (!binders_.empty() && binders_.back().owner == node) binders_.pop_back();
  if (ancestors_.empty() || ancestors_.back() != node) return;
  ancestors_.pop_back();
  if (is_callback(tree.kind(node))) --callback_depth_;
  // After its bounds are walked, so that the new bound is not.
  if (tree.kind(node) == NodeKind::ImplTraitType) bound_impl_trait(tree, node);
}

}  // namespace quorvel
