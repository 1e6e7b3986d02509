// Attributes and visibility.
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

using Marker = Parser::Marker;
using namespace detail;

namespace {

bool at_delimited_args(const Parser& p) {
  return p.at_group(Delim::Paren) || p.at_group(Delim::Bracket) || p.at_group(Delim::Brace);
}

// Nothing, a delimited group kept raw, or `=` and the rest of the scope
// kept raw: an expression the compiler reads, never a place for the
// function's lifetimes.
bool parse_meta_args(Parser& p) {
  if (at_delimited_args(p)) {
    p.bump();
    return true;
  }
  if (!at_single_eq(p)) return true;
  p.bump();
  return parse_expression_trees(p);
}

bool parse_meta_item(Parser& p) {
  return parse_plain_path(p, PathStyle::Module) && parse_meta_args(p);
}

// `path args`, `unsafe(path args)`, or a `$m:meta` fragment in an
// invisible group (a `$p:path` one may take its arguments after it).
bool parse_meta(Parser& p) {
  if (p.at_group(Delim::None)) {
    auto nest = p.nest();
    if (!nest) return false;
    if (!p.enter(Delim::None) || !parse_meta(p) || !close_group(p)) return false;
    return parse_meta_args(p);
  }
  if (!p.eat_ident("unsafe")) return parse_meta_item(p);
  return p.enter(Delim::Paren) && parse_meta_item(p) && close_group(p);
}

bool parse_attr(Parser& p, bool inner) {
  const Marker m = p.mark();
  p.bump();             // `#`
  if (inner) p.bump();  // `!`
  if (!p.enter(Delim::Bracket) || !parse_meta(p) || !close_group(p)) return false;
  p.finish(m, inner ? NodeKind::InnerAttr : NodeKind::OuterAttr);
  return true;
}

// `pub` and its restriction: `(` `in` path `)` or exactly `crate`, `self`
// or `super`. Any other `(..)` is a type when a `,` or the end of the
// tuple struct's fields follows it, as in `struct S(pub (u8, u8));`, and
// an incorrect restriction otherwise.
bool parse_pub(Parser& p) {
  p.bump();  // `pub`
  if (!p.at_group(Delim::Paren)) return true;
  const bool field_type = !p.peek(1) || p.at_punct(',', 1);
  const Parser::State before = p.save();
  p.enter(Delim::Paren);
  if (p.eat_ident("in")) return parse_plain_path(p, PathStyle::Module) && close_group(p);
  const bool scope = p.at_ident("crate") || p.at_ident("self") || p.at_ident("super");
  if (scope && !p.peek(1)) {
    p.bump();
    p.exit();
    return true;
  }
  if (!field_type) return p.error_here("incorrect visibility restriction");
  p.restore(before);
  return true;
}

// A `$vis:vis` fragment: an invisible group holding nothing, or `pub` and
// at most one group after it (an `$i:item` starting with `pub` is not one).
bool at_group_visibility(const Parser& p) {
  if (!p.at_group(Delim::None)) return false;
  const TokenBuffer& tokens = p.tokens();
  const uint32_t close = tokens[p.position()].partner;
  uint32_t i = p.position() + 1;
  if (i == close) return true;
  if (!tokens[i].is_ident("pub")) return false;
  ++i;
  if (tokens[i].is_open(Delim::Paren)) i = tokens[i].partner + 1;
  return i == close;
}

}  // namespace

bool at_outer_attr(const Parser& p) { return p.at_punct('#') && p.at_group(Delim::Bracket, 1); }

bool at_inner_attr(const Parser& p) {
  return p.at_punct('#') && p.at_punct('!', 1) && p.at_group(Delim::Bracket, 2);
}

bool parse_outer_attrs(Parser& p) {
  while (at_outer_attr(p)) {
    if (!parse_attr(p, false)) return false;
  }
  return true;
}

bool parse_inner_attrs(Parser& p) {
  while (at_inner_attr(p)) {
    if (!parse_attr(p, true)) return false;
  }
  return true;
}

bool parse_visibility(Parser& p) {
  const Marker m = p.mark();
  if (at_group_visibility(p)) {
    p.enter(Delim::None);
    if (p.at_ident("pub") && !parse_pub(p)) return false;
    if (!close_group(p)) return false;
  } else if (p.at_ident("pub")) {
    if (!parse_pub(p)) return false;
  } else {
    return true;
  }
  p.finish(m, NodeKind::Visibility);
  return true;
}

}  // namespace quorvel::syntax
