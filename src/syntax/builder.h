// Created tokens: the builder appends them to the end of the tree's buffer,
// each with the call-site span, and the rewrite assembles its nodes from
// them and the input's nodes; those nodes must match kinds/*.def
// themselves (verify.h checks).
//
// `group`, `embed` and `read_back` instead write code as tokens, embedded
// nodes printed with their own tokens and spans, and read it back with the
// grammar, so the nodes have the parser's shape by construction; the tests
// build their plain-way references so.
#pragma once

#include <string_view>

#include "syntax/error.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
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
  template <typename Body>
  TokenBuilder& group(Delim delim, Body&& body) {
    open(delim);
    body(*this);
    return close();
  }
  // The printed tokens of a node (or token element), keeping their spans.
  TokenBuilder& embed(const Tree& tree, const Element& element);
  TokenBuilder& embed(const Tree& tree, NodeId node) { return embed(tree, Element::node(node)); }

  // The built tokens are entries [begin, end) of the buffer: nothing else
  // may append to it while a builder is in use.
  uint32_t begin() const { return begin_; }
  uint32_t end() const { return buffer_->size(); }
  uint32_t open_groups() const { return open_groups_; }

 private:
  TokenBuffer* buffer_;
  uint32_t begin_;
  SpanId span_;
  uint32_t open_groups_ = 0;
};

// Reads the built tokens back as exactly one construct with `parse` (a
// grammar entry point). Generated code that does not read back is an
// internal fault: it panics with the parser's message.
template <typename ParseFn>
Element read_back(Tree& tree, const TokenBuilder& built, ParseFn&& parse) {
  Element out;
  if (built.open_groups() != 0) panic("generated tokens have an unclosed group");
  if (auto error = parse_whole(tree, built.begin(), built.end(), tree.tokens().call_site(),
                               std::forward<ParseFn>(parse), out)) {
    panic(error->display());
  }
  if (!out.is_node()) panic("generated tokens read back as no syntax node");
  return out;
}

// Created punctuation as one element, spaced as TokenBuilder::punct spaces
// it: the tokens of an operator, or a single separator.
Element make_punct(Tree& tree, std::string_view chars);

// A Lifetime node of created tokens, `'` (joint) and `name`: the node that
// reading `'name` back gives, made without the parse.
NodeId make_lifetime(Tree& tree, std::string_view name);

template <typename ParseFn>
NodeId read_back_node(Tree& tree, const TokenBuilder& built, ParseFn&& parse) {
  return read_back(tree, built, std::forward<ParseFn>(parse)).as_node();
}

}  // namespace quorvel::syntax
