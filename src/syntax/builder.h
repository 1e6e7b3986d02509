// Created tokens: the builder appends them to the end of the tree's buffer,
// each with the call-site span, and the rewrite assembles its nodes from
// them and the input's nodes; those nodes must match kinds/*.def
// themselves (verify.h checks). The tests' way of writing code as tokens
// and reading it back with the grammar is support/token_building.h.
#pragma once

#include <string_view>

#include "syntax/error.h"
#include "syntax/tree.h"

namespace quorvel::syntax {

class TokenBuilder {
 public:
  explicit TokenBuilder(TokenBuffer& buffer);
  TokenBuilder(const TokenBuilder&) = delete;
  TokenBuilder& operator=(const TokenBuilder&) = delete;

  TokenBuilder& ident(std::string_view text);
  // Punctuation of one or more characters: every character joint but the
  // last, so `::` and `->` read back as one operator.
  TokenBuilder& punct(std::string_view chars);
  // `'` (joint) and the identifier; `name` is written without the `'`.
  TokenBuilder& lifetime(std::string_view name);
  TokenBuilder& open(Delim delim);
  TokenBuilder& close();

  // The built tokens are entries [begin, end) of the buffer: nothing else
  // may append to it while a builder is in use.
  uint32_t begin() const { return begin_; }
  uint32_t end() const { return buffer_->size(); }
  uint32_t open_groups() const { return open_groups_; }
  TokenBuffer& buffer() const { return *buffer_; }

 private:
  TokenBuffer* buffer_;
  uint32_t begin_;
  SpanId span_;
  uint32_t open_groups_ = 0;
};

// Created punctuation as one element, spaced as TokenBuilder::punct spaces
// it: the tokens of an operator, or a single separator.
Element make_punct(Tree& tree, std::string_view chars);

// A Lifetime node of created tokens, `'` (joint) and `name`: the node that
// reading `'name` back gives, made without the parse.
NodeId make_lifetime(Tree& tree, std::string_view name);

}  // namespace quorvel::syntax
