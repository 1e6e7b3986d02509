/*
 * Keeps each node as a small record pointing at its run in the element vector. Edits repoint or
 * overwrite behind that record, so a NodeId stays valid through them. Spans from children() do
 * not: whatever appends elements can move the vector under them, so fetch the span again after
 * adding a node or editing. Lookups scan direct children in order and take the first match.
 */
#include "syntax/tree.h"

#include <string>

namespace quorvel::syntax {

namespace {
// Generated from the same list as NodeKind, so a kind's value is its index here.
constexpr std::string_view kNames[] = {
#define QV_NODE(name, ...) #name,
#include "syntax/kinds/all.def"
#undef QV_NODE
};
}  // namespace

std::string_view node_kind_name(NodeKind kind) { return kNames[static_cast<size_t>(kind)]; }

Tree::Tree(TokenBuffer& tokens) : tokens_(&tokens) {
  nodes_.reserve(tokens.size() + 64);
  // Widened to size_t first, so doubling a large token count does not wrap at 32 bits.
  elements_.reserve(2 * size_t{tokens.size()} + 160);
}

std::span<const Element> Tree::children(NodeId id) const {
  const Node& n = nodes_[id.index];
  return {elements_.data() + n.first, n.count};
}

uint32_t Tree::grow_elements(size_t count) {
  const auto first = static_cast<uint32_t>(elements_.size());
  elements_.resize(first + count);
  return first;
}

// `children` must not point into elements_: unlike set_children(), this reads the span after
// growing, which may have moved the vector.
NodeId Tree::add(NodeKind kind, std::span<const Element> children) {
  const auto count = static_cast<uint32_t>(children.size());
  const uint32_t first = grow_elements(count);
  for (uint32_t i = 0; i < count; ++i) elements_[first + i] = children[i];
  nodes_.push_back({kind, first, count});
  return NodeId{static_cast<uint32_t>(nodes_.size() - 1)};
}

void Tree::set_children(NodeId id, std::span<const Element> children) {
  // The span may point into elements_, which growing can move: copy first.
  const std::vector<Element> copy(children.begin(), children.end());
  const auto count = static_cast<uint32_t>(copy.size());
  const uint32_t first = grow_elements(count);
  for (uint32_t i = 0; i < count; ++i) elements_[first + i] = copy[i];
  nodes_[id.index].first = first;
  nodes_[id.index].count = count;
}

// The two edits below copy the old run by index: growing may move it.
void Tree::insert_child(NodeId id, size_t position, Element child) {
  const Node old = nodes_[id.index];
  const uint32_t first = grow_elements(old.count + 1);
  // `from` stands still on the step that places `child`: inserting X at 1 into A, B gives A, X, B.
  // A position equal to the old count appends; a larger one would read past the old run.
  for (uint32_t i = 0, from = old.first; i <= old.count; ++i) {
    elements_[first + i] = i == position ? child : elements_[from++];
  }
  nodes_[id.index] = {old.kind, first, old.count + 1};
}

// `position` must be below the child count: the new run has one slot fewer, and it is skipping
// that child that makes the rest fit.
void Tree::remove_child(NodeId id, size_t position) {
  const Node old = nodes_[id.index];
  const uint32_t first = grow_elements(old.count - 1);
  for (uint32_t i = 0, to = first; i < old.count; ++i) {
    if (i != position) elements_[to++] = elements_[old.first + i];
  }
  nodes_[id.index] = {old.kind, first, old.count - 1};
}

// Overwrites in place: the count is unchanged, so no new run is needed and nothing moves.
void Tree::replace_child(NodeId id, size_t position, Element child) {
  const Node& n = nodes_[id.index];
  elements_[n.first + position] = child;
}

NodeId Tree::child(NodeId id, NodeKind k) const {
  for (const Element& e : children(id)) {
    if (e.is_node() && kind(e.as_node()) == k) return e.as_node();
  }
  // No match gives a default NodeId, whose valid() is false; check it before using it as an index.
  return {};
}

size_t Tree::child_position(NodeId id, NodeKind k) const {
  auto list = children(id);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_node() && kind(list[i].as_node()) == k) return i;
  }
  return npos;
}

}  // namespace quorvel::syntax
