// The syntax tree: a lossless concrete tree over a TokenBuffer.
//
// Nodes live in one vector and are named by NodeId; each node's children
// are a contiguous run in a shared element vector. A child is a node, a
// token (one entry, or the entries of one multi-character operator such as
// `::`), or a raw run of entries kept verbatim (macro arguments, attribute
// arguments). Editing a node writes its new child list at the end of the
// element vector; the old run is simply abandoned. Nothing owns pointers,
// so deep trees cost nothing to destroy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace quorvel::syntax {

enum class NodeKind : uint16_t {
#define QV_NODE(name, ...) name,
#include "syntax/kinds/all.def"
#undef QV_NODE
};

std::string_view node_kind_name(NodeKind kind);

struct NodeId {
  uint32_t index = kNoIndex;
  bool valid() const { return index != kNoIndex; }
  friend bool operator==(NodeId, NodeId) = default;
};

struct Element {
  enum class Kind : uint8_t {
    Node,   // index: NodeId
    Token,  // index: first entry; len: entries (>1 only for operators)
    Raw,    // index: first entry; len: entries, printed verbatim
  };
  Kind kind = Kind::Node;
  uint32_t index = kNoIndex;
  uint32_t len = 0;

  static Element node(NodeId id) { return {Kind::Node, id.index, 0}; }
  static Element token(uint32_t index, uint32_t len = 1) { return {Kind::Token, index, len}; }
  static Element raw(uint32_t index, uint32_t len) { return {Kind::Raw, index, len}; }
  bool is_node() const { return kind == Kind::Node; }
  bool is_token() const { return kind == Kind::Token; }
  NodeId as_node() const { return is_node() ? NodeId{index} : NodeId{}; }
};

class Tree {
 public:
  // Room for about one node and two elements per token, and for the few
  // dozen nodes a rewrite of a signature adds, so parsing and rewriting a
  // whole item do not keep moving the vectors.
  explicit Tree(TokenBuffer& tokens);

  TokenBuffer& tokens() const { return *tokens_; }
  NodeKind kind(NodeId id) const { return nodes_[id.index].kind; }
  std::span<const Element> children(NodeId id) const;

  // Every node the parser and the rewrite make comes through here.
  NodeId add(NodeKind kind, std::span<const Element> children);
  void set_children(NodeId id, std::span<const Element> children);
  void insert_child(NodeId id, size_t position, Element child);
  void remove_child(NodeId id, size_t position);
  void replace_child(NodeId id, size_t position, Element child);

  // Lookups over direct children.
  NodeId child(NodeId id, NodeKind kind) const;           // first child node of kind
  size_t child_position(NodeId id, NodeKind kind) const;  // or npos
  const Token* token(const Element& e) const {
    return e.is_token() ? &(*tokens_)[e.index] : nullptr;
  }
  static constexpr size_t npos = static_cast<size_t>(-1);

  uint32_t node_count() const { return static_cast<uint32_t>(nodes_.size()); }

 private:
  struct Node {
    NodeKind kind;
    uint32_t first;
    uint32_t count;
  };
  // Appends `count` elements for a node's new run, the one place the
  // element vector grows; returns the run's first index.
  uint32_t grow_elements(size_t count);

  TokenBuffer* tokens_;
  std::vector<Node> nodes_;
  std::vector<Element> elements_;
};

// The text of an element's tokens: an operator's characters joined, an
// ident's or literal's text; empty for nodes and raw runs. Inline: only
// the shape checker and the tests' tree dump call it, so a macro built
// without the checker holds none of it.
inline std::string element_text(const Tree& tree, const Element& e) {
  if (!e.is_token()) return {};
  const Token& t = tree.tokens()[e.index];
  if (t.kind == TokenKind::Open) return std::string(open_text(t.delim));
  if (t.kind == TokenKind::Close) return std::string(close_text(t.delim));
  if (t.kind == TokenKind::Opaque) return "…";
  std::string text;
  for (uint32_t i = 0; i < e.len; ++i) text += tree.tokens()[e.index + i].text;
  return text;
}

}  // namespace quorvel::syntax
