// The printer's walk, shared by the printer and the tests' printing into a
// token buffer: each token of an element in order, with the spacing it
// prints with, and each block offered whole first. Iterative: tree depth
// does not consume stack.
#pragma once

#include <span>
#include <vector>

#include "syntax/tree.h"

namespace quorvel::syntax::printing {

// The spacing a token of an element prints with.
inline Spacing printed_spacing(const Token& t, const Element& e, uint32_t i) {
  if (e.kind == Element::Kind::Raw) return t.spacing;
  return i + 1 < e.len || t.is_punct('\'') ? Spacing::Joint : Spacing::Alone;
}

enum class GroupTest : uint8_t {
  Whole,     // prints as the buffer's group its braces open
  NotInput,  // its braces are not the buffer's own (created, or copies)
  Changed,   // tokens between its braces print otherwise
};

// Token sink shared by the print targets. `emit_group(block)` may take a
// block whole; otherwise it says whether blocks inside it are worth trying
// (not when this one was walked and found changed: each token is tested at
// most once).
template <typename Emit, typename EmitGroup>
void walk(const Tree& tree, const Element& root, Emit&& emit, EmitGroup&& emit_group) {
  const TokenBuffer& tokens = tree.tokens();
  auto leaf = [&](const Element& e) {
    for (uint32_t i = 0; i < e.len; ++i) {
      const Token& t = tokens[e.index + i];
      emit(t, printed_spacing(t, e, i));
    }
  };
  if (!root.is_node()) {
    leaf(root);
    return;
  }
  struct Frame {
    std::span<const Element> rest;
    bool whole_blocks;  // no enclosing block failed the whole-group test
  };
  std::vector<Frame> stack;
  stack.reserve(64);
  auto enter = [&](NodeId node, bool whole_blocks) {
    if (whole_blocks && tree.kind(node) == NodeKind::Block) {
      const GroupTest test = emit_group(node);
      if (test == GroupTest::Whole) return;
      whole_blocks = test == GroupTest::NotInput;
    }
    stack.push_back({tree.children(node), whole_blocks});
  };
  enter(root.as_node(), true);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.rest.empty()) {
      stack.pop_back();
      continue;
    }
    const Element e = f.rest.front();
    f.rest = f.rest.subspan(1);
    if (e.is_node()) {
      enter(e.as_node(), f.whole_blocks);
    } else {
      leaf(e);
    }
  }
}

}  // namespace quorvel::syntax::printing
