#include "syntax/printer.h"

#include <vector>

namespace quorvel::syntax {

namespace {

// The spacing a token of an element prints with.
Spacing printed_spacing(const Token& t, const Element& e, uint32_t i) {
  if (e.kind == Element::Kind::Raw) return t.spacing;
  return i + 1 < e.len || t.is_punct('\'') ? Spacing::Joint : Spacing::Alone;
}

enum class GroupTest : uint8_t {
  Whole,     // prints as the buffer's group its braces open
  NotInput,  // its braces are not the buffer's own (created, or copies)
  Changed,   // tokens between its braces print otherwise
};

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

// Token sink shared by both print targets. `emit_group(block)` may take a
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

}  // namespace

void print(const Tree& tree, const Element& element, OutputStream& out) {
  walk(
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

void print_to_buffer(const Tree& tree, const Element& element, TokenBuffer& buffer) {
  // Collect first: appending to the buffer may move the tokens being read.
  std::vector<Token> printed;
  walk(
      tree, element,
      [&](const Token& t, Spacing spacing) {
        Token copy = t;
        if (copy.kind == TokenKind::Punct) copy.spacing = spacing;
        printed.push_back(copy);
      },
      [](NodeId) { return GroupTest::Changed; });
  std::vector<uint32_t> opens;
  for (Token& t : printed) {
    if (t.kind == TokenKind::Open) {
      uint32_t index = buffer.push(t);
      opens.push_back(index);
    } else if (t.kind == TokenKind::Close) {
      uint32_t open = opens.back();
      opens.pop_back();
      t.partner = open;
      t.span = buffer[open].span_close;
      uint32_t index = buffer.push(t);
      buffer[open].partner = index;
    } else {
      buffer.push(t);
    }
  }
}

}  // namespace quorvel::syntax
