#include "syntax/nodes.h"

namespace quorvel::syntax {

size_t FnNode::qualifier(std::string_view keyword) const {
  const auto children = tree_->children(id_);
  for (size_t i = 0; i < children.size(); ++i) {
    const Token* token = tree_->token(children[i]);
    if (!token) continue;
    if (token->is_ident("fn")) break;
    if (token->is_ident(keyword)) return i;
  }
  return Tree::npos;
}

size_t FnNode::position(NodeId child) const {
  const auto children = tree_->children(id_);
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].is_node() && children[i].as_node() == child) return i;
  }
  return Tree::npos;
}

const Token& type_param_ident(const Tree& tree, NodeId param) {
  for (const Element& e : tree.children(param)) {
    if (e.is_token()) return *tree.token(e);
  }
  return *tree.token(tree.children(param).back());  // unreachable for a TypeParam
}

std::string_view lifetime_text(const Tree& tree, NodeId lifetime) {
  return tree.token(tree.children(lifetime).back())->text;
}

size_t block_statements_start(const Tree& tree, NodeId block) {
  const auto children = tree.children(block);
  size_t at = 1;  // past the `{`
  while (at < children.size() && element_is(tree, children[at], NodeKind::InnerAttr)) ++at;
  return at;
}

bool has_child_node(const Tree& tree, NodeId node) {
  for (const Element& e : tree.children(node)) {
    if (e.is_node()) return true;
  }
  return false;
}

bool element_is(const Tree& tree, const Element& e, NodeKind kind) {
  return e.is_node() && tree.kind(e.as_node()) == kind;
}

}  // namespace quorvel::syntax
