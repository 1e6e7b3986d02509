// A mutable walk over a syntax tree with replaceable handlers.
//
// The walk is pre-order and in source order: a node is handed to its
// handler when it is reached, then its child nodes are walked left to right.
// Tokens and raw runs are never looked at, so a macro call is walked by its
// path only and the arguments of `#[path(..)]` not at all, while the value
// of `#[path = value]` is an expression node and is walked. In an item with
// a where clause, the clause is walked right after the generic parameters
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

  // Handlers: called when the walk reaches a node of their kind. A handler
  // may rewrite that node in place (its children are read after it
  // returns) and tells the walk whether to descend into it.
  virtual Descend visit_self_param(Tree& tree, NodeId node);
  virtual Descend visit_ref_type(Tree& tree, NodeId node);
  // Every other kind of node.
  virtual Descend visit_node(Tree& tree, NodeId node);

  // Called once the walk is done with a node it reached, after its
  // children, or right after its handler when it did not descend.
  virtual void leave_node(Tree& tree, NodeId node);
};

// Walks `root` and everything below it.
void walk_mut(Tree& tree, NodeId root, VisitMut& visitor);

}  // namespace quorvel::syntax
