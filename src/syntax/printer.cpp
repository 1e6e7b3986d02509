#include "syntax/printer.h"

#include <vector>

#include "syntax/print_walk.h"

namespace quorvel::syntax {

namespace {

using printing::GroupTest;
using printing::printed_spacing;

// Whether `block` prints as the group its braces open, exactly as the
// buffer holds it: the buffer's own tokens (no copies) from its `{` to its
// `}`, in order, none with another spacing. Such a block goes to the
// stream whole, unprinted; its consumer decides what to make of it.
GroupTest test_input_group(const Tree& tree, NodeId block) {
  const TokenBuffer& tokens = tree.tokens();
  auto top = tree.children(block);
  if (top.empty() || !top.front().is_token()) return GroupTest::NotInput;
  const uint32_t open = top.front().index;
  const Token& brace = tokens[open];
  if (brace.kind != TokenKind::Open || brace.origin != open) return GroupTest::NotInput;
  uint32_t expected = open;
  std::vector<std::span<const Element>> stack{top};
  while (!stack.empty()) {
    std::span<const Element>& rest = stack.back();
    if (rest.empty()) {
      stack.pop_back();
      continue;
    }
    const Element e = rest.front();
    rest = rest.subspan(1);
    if (e.is_node()) {
      stack.push_back(tree.children(e.as_node()));
      continue;
    }
    for (uint32_t i = 0; i < e.len; ++i) {
      const uint32_t index = e.index + i;
      if (index != expected) return GroupTest::Changed;
      const Token& t = tokens[index];
      if (t.origin != index) return GroupTest::Changed;
      if (t.kind == TokenKind::Punct && printed_spacing(t, e, i) != t.spacing) {
        return GroupTest::Changed;
      }
      ++expected;
    }
  }
  return expected == brace.partner + 1 ? GroupTest::Whole : GroupTest::Changed;
}

}  // namespace

void print(const Tree& tree, const Element& element, OutputStream& out) {
  printing::walk(
      tree, element, [&](const Token& t, Spacing spacing) { out.token(t, spacing); },
      [&](NodeId block) {
        if (!out.reuses_input_groups()) return GroupTest::Changed;
        const GroupTest test = test_input_group(tree, block);
        if (test == GroupTest::Whole)
          out.input_group(tree.tokens()[tree.children(block).front().index]);
        return test;
      });
}

void print(const Tree& tree, NodeId node, OutputStream& out) {
  print(tree, Element::node(node), out);
}

}  // namespace quorvel::syntax
