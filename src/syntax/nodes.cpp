/*
 * Finds the parts of a node by scanning its child list, by kind or by leading token, and gives
 * back a node id or a position in that list. Nothing is cached except the ampersand's position in
 * `BorrowNode`, so positions hold only while the child list keeps its order.
 */
#include "syntax/nodes.h"

namespace quorvel::syntax {

// Attributes and visibility are nodes, so they are skipped but still counted: in `#[x] pub const
// async fn`, `async` is at 3. Stopping at `fn` keeps later tokens from matching.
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

size_t FnNode::position(NodeId child) const { return child_index(*tree_, id_, child); }

BorrowNode::BorrowNode(const Tree& tree, NodeId id) : tree_(&tree), id_(id) {
  const auto children = tree.children(id);
  // A receiver may have attributes before its `&`; a RefType has none, so the scan stays at 0.
  size_t at = 0;
  while (at < children.size() && element_is(tree, children[at], NodeKind::OuterAttr)) ++at;
  const Token* first = at < children.size() ? tree.token(children[at]) : nullptr;
  if (first && first->is_punct('&')) ampersand_ = at;
}

NodeId BorrowNode::lifetime() const {
  // Without an `&`, `lifetime_position()` would add one to npos, so this test has to come first.
  if (!by_reference()) return {};
  const auto children = tree_->children(id_);
  const size_t at = lifetime_position();
  if (at < children.size() && element_is(*tree_, children[at], NodeKind::Lifetime)) {
    return children[at].as_node();
  }
  return {};
}

NodeId paren_args_output(const Tree& tree, NodeId args) {
  const auto children = tree.children(args);
  // `->` and the type are the last two children when the output is written.
  if (children.size() < 2 || !children.back().is_node()) return {};
  const Token* arrow = tree.token(children[children.size() - 2]);
  // The arrow is one element whose first token is `-`, which is enough to tell it from an argument
  // or separator.
  if (!arrow || !arrow->is_punct('-')) return {};
  return children.back().as_node();
}

size_t child_index(const Tree& tree, NodeId parent, NodeId child) {
  const auto children = tree.children(parent);
  for (size_t i = 0; i < children.size(); ++i) {
    // `is_node()` guards `as_node()`, as tokens share the list.
    if (children[i].is_node() && children[i].as_node() == child) return i;
  }
  return Tree::npos;
}

const Token& type_param_ident(const Tree& tree, NodeId param) {
  for (const Element& e : tree.children(param)) {
    // Attributes are nodes, so the first token is the parameter's name.
    if (e.is_token()) return *tree.token(e);
  }
  return *tree.token(tree.children(param).back());  // unreachable for a TypeParam
}

std::string_view lifetime_text(const Tree& tree, NodeId lifetime) {
  return tree.token(tree.children(lifetime).back())->text;
}

// With two inner attributes the result is 3: the brace at 0, the attributes at 1 and 2.
size_t block_rest_start(const Tree& tree, NodeId block) {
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
