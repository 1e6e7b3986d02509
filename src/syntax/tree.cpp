#include "syntax/tree.h"

#include <string>

namespace quorvel::syntax {

namespace {
constexpr std::string_view kNames[] = {
#define QV_NODE(name, ...) #name,
#include "syntax/kinds/all.def"
#undef QV_NODE
};
}  // namespace

std::string_view node_kind_name(NodeKind kind) { return kNames[static_cast<size_t>(kind)]; }

std::span<const Element> Tree::children(NodeId id) const {
  const Node& n = nodes_[id.index];
  return {elements_.data() + n.first, n.count};
}

NodeId Tree::add(NodeKind kind, std::span<const Element> children) {
  const auto first = static_cast<uint32_t>(elements_.size());
  const auto count = static_cast<uint32_t>(children.size());
  if (elements_.capacity() - first < count) elements_.reserve(2 * elements_.capacity() + count);
  for (const Element& e : children) elements_.push_back(e);
  nodes_.push_back({kind, first, count});
  return NodeId{static_cast<uint32_t>(nodes_.size() - 1)};
}

void Tree::set_children(NodeId id, std::span<const Element> children) {
  // The span may point into elements_, which the insert can move: copy first.
  std::vector<Element> copy(children.begin(), children.end());
  Node& n = nodes_[id.index];
  n.first = static_cast<uint32_t>(elements_.size());
  n.count = static_cast<uint32_t>(copy.size());
  elements_.insert(elements_.end(), copy.begin(), copy.end());
}

void Tree::insert_child(NodeId id, size_t position, Element child) {
  auto old = children(id);
  std::vector<Element> list(old.begin(), old.end());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), child);
  set_children(id, list);
}

void Tree::remove_child(NodeId id, size_t position) {
  auto old = children(id);
  std::vector<Element> list(old.begin(), old.end());
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  set_children(id, list);
}

void Tree::replace_child(NodeId id, size_t position, Element child) {
  const Node& n = nodes_[id.index];
  elements_[n.first + position] = child;
}

NodeId Tree::child(NodeId id, NodeKind k) const {
  for (const Element& e : children(id)) {
    if (e.is_node() && kind(e.as_node()) == k) return e.as_node();
  }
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
