// A mutable walk over a syntax tree with replaceable handlers.
//
// The walk is pre-order and in source order: a node is handed to its
// handler when it is reached, then its child nodes are walked left to right.
// Tokens and raw runs are never looked at, so a macro call is walked by its
// path only, and the token trees of expression positions (`#[path = value]`,
// `[T; N]`, `{N}` arguments) and of a body not at all. In a function with a
// where clause, the clause is walked right after the generic parameters
// (where they stand or would stand), so that the constraints on the
// parameters are met together with them.
//
// The walk keeps its own stack: arbitrarily deep trees cost no call stack.
#pragma once

#include "syntax/tree.h"

namespace quorvel::syntax {

enum class Descend : bool { No = false, Yes = true };

class VisitMut {
 public:
  virtual ~VisitMut() = default;

  // Handlers, one per node kind (named in kinds/*.def: visit_fn,
  // visit_ref_type, visit_self_param, ...): called when the walk reaches a
  // node of their kind. A handler may rewrite that node in place (its
  // children are read after it returns) and tells the walk whether to
  // descend into it. Each one's default is visit_node.
#define QV_NODE(name, hook, ...) virtual Descend visit_##hook(Tree& tree, NodeId node);
#include "syntax/kinds/all.def"
#undef QV_NODE

  // What a kind's handler does unless overridden: descend.
  virtual Descend visit_node(Tree& tree, NodeId node);

  // Called once the walk is done with a node it reached, after its
  // children, or right after its handler when it did not descend.
  virtual void leave_node(Tree& tree, NodeId node);
};

// Walks `root` and everything below it.
void walk_mut(Tree& tree, NodeId root, VisitMut& visitor);

}  // namespace quorvel::syntax
