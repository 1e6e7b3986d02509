// Code written as tokens and read back with the grammar, so the nodes have
// the parser's shape by construction: the tests build their plain-way
// references so. Embedded nodes print with their own tokens and spans.
#pragma once

#include <utility>

#include "syntax/builder.h"
#include "syntax/error.h"
#include "syntax/parser.h"
#include "syntax/tree.h"

namespace quorvel::syntax {

// The printed tokens of an element appended to `buffer`, as the printer
// prints them, groups linked anew.
void print_to_buffer(const Tree& tree, const Element& element, TokenBuffer& buffer);

// The printed tokens of a node (or token element) built into `built`,
// keeping their spans.
TokenBuilder& embed(TokenBuilder& built, const Tree& tree, const Element& element);
inline TokenBuilder& embed(TokenBuilder& built, const Tree& tree, NodeId node) {
  return embed(built, tree, Element::node(node));
}

// A group of `delim` around what `body` builds.
template <typename Body>
TokenBuilder& group(TokenBuilder& built, Delim delim, Body&& body) {
  built.open(delim);
  body(built);
  return built.close();
}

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

template <typename ParseFn>
NodeId read_back_node(Tree& tree, const TokenBuilder& built, ParseFn&& parse) {
  return read_back(tree, built, std::forward<ParseFn>(parse)).as_node();
}

}  // namespace quorvel::syntax
