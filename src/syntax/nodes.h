// Typed access to the children of the nodes a rewrite reads, by the shapes
// of kinds/*.def (verify.h checks them). A child a shape allows at most once
// is found by its kind; positions say where an absent one would stand.
#pragma once

#include <string_view>

#include "syntax/tree.h"

namespace quorvel::syntax {

// A Fn node: OuterAttr* [Visibility] qualifiers `fn` Name [GenericParams]
// ParamList [RetType] [WhereClause] (Block | `;`).
class FnNode {
 public:
  FnNode(const Tree& tree, NodeId id) : tree_(&tree), id_(id) {}
  NodeId id() const { return id_; }

  NodeId name() const { return tree_->child(id_, NodeKind::Name); }
  NodeId generics() const { return tree_->child(id_, NodeKind::GenericParams); }
  NodeId params() const { return tree_->child(id_, NodeKind::ParamList); }
  NodeId ret() const { return tree_->child(id_, NodeKind::RetType); }
  NodeId where_clause() const { return tree_->child(id_, NodeKind::WhereClause); }
  NodeId block() const { return tree_->child(id_, NodeKind::Block); }  // none for `;`

  // The position of a qualifier keyword (`async`, `const`, `unsafe`, ...)
  // before `fn`, or npos.
  size_t qualifier(std::string_view keyword) const;
  // The position of a child node, or npos.
  size_t position(NodeId child) const;
  // Where generic parameters stand or go: right after the name.
  size_t generics_position() const { return position(name()) + 1; }
  // Where a return type stands or goes: right after the parameters.
  size_t ret_position() const { return position(params()) + 1; }
  // Where a where clause stands or goes: right before the body.
  size_t where_position() const { return tree_->children(id_).size() - 1; }

 private:
  const Tree* tree_;
  NodeId id_;
};

// A RefType (`&` [Lifetime] [`mut`] Type) or a SelfParam (OuterAttr*
// (`&` [Lifetime] [`mut`] `self` | [`mut`] `self` [`:` Type])): the
// reference, if it is one, and its lifetime.
class BorrowNode {
 public:
  BorrowNode(const Tree& tree, NodeId id);
  bool by_reference() const { return ampersand_ != Tree::npos; }
  // The written lifetime, or none.
  NodeId lifetime() const;
  // Where the lifetime stands or goes: right after the `&`.
  size_t lifetime_position() const { return ampersand_ + 1; }

 private:
  const Tree* tree_;
  NodeId id_;
  size_t ampersand_ = Tree::npos;
};

// The output type of a ParenArgs (`(` Type* `)` [`->` Type]), or none.
NodeId paren_args_output(const Tree& tree, NodeId args);

// The position of `child` among the children of `parent`, or npos.
size_t child_index(const Tree& tree, NodeId parent, NodeId child);

// The identifier of a TypeParam (OuterAttr* ident ...).
const Token& type_param_ident(const Tree& tree, NodeId param);
// The name of a Lifetime (`'` ident) without its `'`.
std::string_view lifetime_text(const Tree& tree, NodeId lifetime);
// The children of a Block after its `{` and inner attributes.
size_t block_rest_start(const Tree& tree, NodeId block);
// Whether a node has any child node (a list with elements: `<T>`, `where T: A`).
bool has_child_node(const Tree& tree, NodeId node);
// Whether `e` is a node of `kind` (a token or raw run never is).
bool element_is(const Tree& tree, const Element& e, NodeKind kind);

}  // namespace quorvel::syntax
