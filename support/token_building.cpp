/*
 * Prints a tree element into a token buffer, first collecting copies of the tokens and then
 * pushing them. Partner indexes of the source do not hold in the buffer, so a stack of pushed
 * Opens links the groups again.
 */
#include "token_building.h"

#include <vector>

#include "syntax/print_walk.h"

namespace quorvel::syntax {

void print_to_buffer(const Tree& tree, const Element& element, TokenBuffer& buffer) {
  // Collect first: appending to the buffer may move the tokens being read.
  std::vector<Token> printed;
  printing::walk(
      tree, element,
      [&](const Token& t, Spacing spacing) {
        Token copy = t;
        if (copy.kind == TokenKind::Punct) copy.spacing = spacing;
        printed.push_back(copy);
      },
      [](NodeId) { return printing::GroupTest::Changed; });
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
      // The Open was pushed before its Close had an index, so its partner is filled in here.
      buffer[open].partner = index;
    } else {
      buffer.push(t);
    }
  }
}

TokenBuilder& embed(TokenBuilder& built, const Tree& tree, const Element& element) {
  print_to_buffer(tree, element, built.buffer());
  return built;
}

}  // namespace quorvel::syntax
