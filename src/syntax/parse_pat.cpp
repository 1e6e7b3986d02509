// Patterns.
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

using Marker = Parser::Marker;
using namespace detail;

namespace {

constexpr std::string_view kTrailingBar = "a trailing `|` is not allowed in an or-pattern";
constexpr std::string_view kMutBinding = "`mut` must be attached to each individual binding";

// What a parsed pattern is, for the range rules.
struct PatShape {
  // This is also set for a Delim::None group, so a fragment can open a range. parse_pattern looks
  // for a range operator only when this is true, which is why nothing continues after a tuple, a
  // slice or a struct pattern.
  bool range_bound = false;   // a literal or path: `..` may follow
  bool range = false;         // a range pattern
  bool legacy_range = false;  // with `...`
};

// Declared ahead because reference, box and `@` patterns recurse into it. allow_range is false
// directly under `&` and `box`, and true elsewhere.
bool parse_pattern(Parser& p, bool allow_range);

bool parse_leaf(Parser& p, NodeKind kind) {
  const Marker m = p.mark();
  p.bump();
  p.finish(m, kind);
  return true;
}

// `|` separating alternatives (not `||`).
bool at_bar(const Parser& p) { return p.at_punct('|') && !p.at_op("||"); }

// Whether the token after a `|` ends the pattern, which makes the `|` a
// trailing one.
bool bar_ends_pattern(const Parser& p) {
  // The position is still on the `|`, so every test looks one tree ahead. A missing next token
  // covers a bar at the end of a group, as in `(A |)`.
  return !p.peek(1) || p.at_op("=>", 1) || p.at_ident("if", 1) || at_single_eq(p, 1) ||
         p.at_punct(';', 1) || at_single_colon(p, 1) || p.at_punct(',', 1);
}

uint32_t range_op_length(const Parser& p) {
  // The three-character operators are tested first because `..` is a prefix of both. Zero means
  // that no range operator stands here.
  if (p.at_op("...") || p.at_op("..=")) return 3;
  return p.at_op("..") ? 2 : 0;
}

// A range's end bound may start n trees ahead.
bool at_range_end_start(const Parser& p, uint32_t n) {
  // A `const` counts only with a brace group after it, so that `0..const { 1 }` reaches the
  // rejection of const blocks instead of being read as the open range `0..`.
  if (p.at_ident("const", n)) return p.at_group(Delim::Brace, n + 1);
  return at_literal_start(p, n) || p.at_punct('-', n) || at_plain_path_start(p, n) ||
         p.at_punct('<', n) || p.at_group(Delim::None, n);
}

// The compiler parses `const { .. }` where a pattern or range bound
// stands, only to reject it.
bool reject_const_block(Parser& p) {
  // Callers have already seen a brace group after `const`, so the token exists. The error points
  // at the block, not at the keyword.
  const Token* block = p.peek(1);
  return fail_at(p, block->error_span(), "const blocks cannot be used as patterns");
}

// A `$p:pat` fragment (or an expression fragment standing for a literal).
bool parse_group_pat(Parser& p) {
  const Marker m = p.mark();
  if (!p.enter(Delim::None) || !parse_pat(p) || !close_group(p)) return false;
  p.finish(m, NodeKind::GroupPat);
  return true;
}

bool parse_literal_pat(Parser& p) {
  const Marker m = p.mark();
  if (!parse_literal(p)) return false;
  p.finish(m, NodeKind::LitPat);
  return true;
}

bool parse_range_bound(Parser& p) {
  if (p.at_ident("const")) return reject_const_block(p);
  if (p.at_group(Delim::None)) return parse_group_pat(p);
  if (!at_path_start(p)) return parse_literal_pat(p);
  const Marker m = p.mark();
  if (!parse_path(p, PathStyle::Expression)) return false;
  p.finish(m, NodeKind::PathPat);
  return true;
}

// The range operator and optional end after a bound pushed since `m`, or
// at the start for `..=X` and `..X`.
bool parse_range(Parser& p, Marker m, PatShape& shape) {
  // The operator's span, its length and the legacy flag are all read before bump_op moves past
  // them. The span is kept for the error about a missing end.
  const SpanId op = p.peek()->span;
  const uint32_t length = range_op_length(p);
  shape.legacy_range = p.at_op("...");
  p.bump_op(length);
  // Only `..` may lack an end: `0..` becomes a RangePat with one bound, while `0..=` and `0...`
  // have length 3 and fail. Finishing from `m` puts a start bound that was already pushed inside
  // the range node, so `1..=5` holds both literals.
  if (at_range_end_start(p, 0)) {
    if (!parse_range_bound(p)) return false;
  } else if (length == 3) {
    return fail_at(p, op, "inclusive range with no end");
  }
  p.finish(m, NodeKind::RangePat);
  shape.range = true;
  return true;
}

// `..`, `..=X`, `..X`; a leading `...` is never valid.
bool parse_dots(Parser& p, PatShape& shape) {
  // This test comes first because `...` also begins with `..`. Looking 3 ahead skips the dots, so
  // `...5` gets the range-to message and a bare `...` the other one.
  if (p.at_op("...")) {
    return p.error_here(at_range_end_start(p, 3) ? "range-to patterns with `...` are not allowed"
                                                 : "unexpected `...`");
  }
  // `..=` goes to parse_range even without an end, so that the missing end is reported there. A
  // plain `..` is a range only if a bound starts two trees ahead: `..5` is a RangePat, while the
  // `..` in `(.., x)` is a RestPat.
  if (p.at_op("..=") || at_range_end_start(p, 2)) return parse_range(p, p.mark(), shape);
  const Marker m = p.mark();
  p.bump_op(2);
  p.finish(m, NodeKind::RestPat);
  return true;
}

// The name and any `@` subpattern after `ref`/`mut` pushed since `m`.
bool parse_binding_rest(Parser& p, Marker m, bool annotated) {
  if (!p.at_name()) return p.expect_name();
  const SpanId name = p.peek()->span;
  p.bump();
  // The subpattern takes ranges but no top-level alternatives, so `x @ A | B` is read as the
  // alternatives `x @ A` and `B`. Parentheses are needed to put both under the binding.
  if (p.eat_punct('@')) {
    if (!parse_pattern(p, true)) return false;
  } else if (annotated && p.at_group(Delim::Paren)) {
    return fail_at(p, name, "expected identifier, found enum pattern");
  }
  p.finish(m, NodeKind::IdentPat);
  return true;
}

bool parse_mut_binding(Parser& p) {
  const Marker m = p.mark();
  const SpanId keyword = p.peek()->span;
  p.bump();
  const Token* next = p.peek();
  // A keyword after `mut` skips the general `mut` message and goes on to parse_binding_rest, which
  // reports it if it cannot be a name.
  const bool keyword_next = next && next->kind == TokenKind::Ident && is_keyword(next->text);
  if (!keyword_next) {
    // Covers `mut Foo(x)`, `mut a::B` and `mut m!()`, where a name follows but does not stand
    // alone. `mut (a, b)` fails the name test instead; all of them are reported at the `mut`
    // keyword.
    const bool path = p.at_group(Delim::Paren, 1) || p.at_group(Delim::Brace, 1) ||
                      p.at_op("::", 1) || at_single_bang(p, 1);
    if (!p.at_name() || path) return fail_at(p, keyword, kMutBinding);
  }
  return parse_binding_rest(p, m, true);
}

bool parse_ref_binding(Parser& p) {
  const Marker m = p.mark();
  p.bump();
  p.eat_ident("mut");
  return parse_binding_rest(p, m, true);
}

// A name binds unless a path, struct, tuple struct, range or macro goes on
// from it.
bool at_binding_name(const Parser& p) {
  if (!p.at_name() || p.at_ident("$crate")) return false;
  // Testing `..` also catches `..=` and `...`, so the `A` in `A..=B` is parsed as a path and can
  // be a range bound. A lone name such as `None` becomes an IdentPat, since nothing here resolves
  // names.
  const bool continues = p.at_group(Delim::Paren, 1) || p.at_group(Delim::Brace, 1) ||
                         p.at_op("::", 1) || at_single_bang(p, 1) || p.at_op("..", 1);
  return !continues;
}

bool parse_ref_pat(Parser& p) {
  const Marker m = p.mark();
  p.bump();  // `&`, one character of `&&`
  if (p.at_lifetime()) {
    return error_here_joined(p, "unexpected lifetime `'", p.peek(1)->text, "` in pattern");
  }
  p.eat_ident("mut");
  // `&&x` comes back through here for the second `&` and gives two nested RefPat nodes. `&0..=5`
  // is refused, but `&(0..=5)` passes because the parentheses go through parse_pat, which allows
  // ranges.
  if (!parse_pattern(p, false)) return false;
  p.finish(m, NodeKind::RefPat);
  return true;
}

// The elements of an entered group, each a pattern with alternatives.
struct PatList {
  uint32_t count = 0;
  bool trailing_comma = false;
  bool only_rest = false;  // a single `..`
};

bool parse_pat_list(Parser& p, PatList& list) {
  while (!p.at_end()) {
    if (!parse_pat(p)) return false;
    ++list.count;
    // Read before the comma is eaten, while the element is still the last thing pushed. A second
    // element makes only_rest false again through the count.
    const NodeId last = p.last().as_node();
    list.only_rest = list.count == 1 && last.valid() && p.tree().kind(last) == NodeKind::RestPat;
    list.trailing_comma = p.eat_punct(',');
    if (!list.trailing_comma) break;
  }
  return close_group(p);
}

bool parse_tuple_or_paren_pat(Parser& p) {
  const Marker m = p.mark();
  PatList list;
  p.enter(Delim::Paren);
  if (!parse_pat_list(p, list)) return false;
  // `(a)` is a ParenPat, while `()`, `(a,)`, `(a, b)` and `(..)` are tuples.
  const bool paren = list.count == 1 && !list.trailing_comma && !list.only_rest;
  p.finish(m, paren ? NodeKind::ParenPat : NodeKind::TuplePat);
  return true;
}

bool parse_slice_pat(Parser& p) {
  const Marker m = p.mark();
  PatList list;
  p.enter(Delim::Bracket);
  if (!parse_pat_list(p, list)) return false;
  p.finish(m, NodeKind::SlicePat);
  return true;
}

bool at_tuple_index(const Parser& p) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Literal) return false;
  // Only plain decimal digits pass: `0` is an index, `0x1` and `1u8` are not.
  for (char c : t->text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// OuterAttr* ( (name | index) `:` Pat | [`box`] [`ref`] [`mut`] name )
bool parse_field_pat(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  // The colon after the name or index separates `x: pat` from the shorthand `x`. Attributes must
  // be consumed first, or the lookahead would start from the wrong token.
  if (at_single_colon(p, 1) && (p.at_any_ident() || at_tuple_index(p))) {
    if (p.at_any_ident() && !p.at_name()) return p.expect_name();
    p.bump();
    p.bump();
    if (!parse_pat(p)) return false;
  } else {
    p.eat_ident("box");
    if (p.eat_ident("ref")) {
      p.eat_ident("mut");
    } else {
      p.eat_ident("mut");
    }
    // An index is accepted here and rejected by the compiler later, with
    // advice on tuple struct patterns.
    if (!p.at_name() && !at_tuple_index(p)) return p.expect_name();
    p.bump();
  }
  p.finish(m, NodeKind::FieldPat);
  return true;
}

// `{` fields [`..`] `}` after a path pushed since `m`.
bool parse_struct_pat(Parser& p, Marker m) {
  p.enter(Delim::Brace);
  while (!p.at_end()) {
    // at_op also matches the start of `...` and `..=`, so the length check keeps those out; they
    // fall through to parse_field_pat and fail as a missing name.
    if (p.at_op("..") && range_op_length(p) == 2) {
      p.bump_op(2);
      break;  // the rest comes last: anything after it is unread
    }
    if (!parse_field_pat(p)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  if (!close_group(p)) return false;
  p.finish(m, NodeKind::StructPat);
  return true;
}

bool parse_tuple_struct_pat(Parser& p, Marker m) {
  PatList list;
  p.enter(Delim::Paren);
  if (!parse_pat_list(p, list)) return false;
  p.finish(m, NodeKind::TupleStructPat);
  return true;
}

bool parse_path_pat(Parser& p, PatShape& shape) {
  const Marker m = p.mark();
  bool macro = false;
  if (!parse_path_or_macro_call(p, PathStyle::Expression, macro)) return false;
  if (macro) {
    p.finish(m, NodeKind::MacroPat);
    return true;
  }
  if (p.at_group(Delim::Brace)) return parse_struct_pat(p, m);
  if (p.at_group(Delim::Paren)) return parse_tuple_struct_pat(p, m);
  // Only a bare path can open a range. The struct, tuple struct and macro forms return earlier and
  // leave range_bound false.
  p.finish(m, NodeKind::PathPat);
  shape.range_bound = true;
  return true;
}

bool expected_pattern(Parser& p) {
  const Token* t = p.peek();
  const bool keyword = t && t->kind == TokenKind::Ident && is_keyword(t->text);
  // Both branches fail and differ only in the message: a keyword is reported as a bad name, except
  // `in`, which gets the plain message, as in `for in xs`.
  if (keyword && t->text != "in") return p.expect_name();
  return p.error_here("expected pattern");
}

bool parse_literal_start_pat(Parser& p, PatShape& shape) {
  shape.range_bound = true;
  return parse_literal_pat(p);
}

bool parse_box_pat(Parser& p) {
  const Marker m = p.mark();
  p.bump();
  if (!parse_pattern(p, false)) return false;
  p.finish(m, NodeKind::BoxPat);
  return true;
}

bool parse_ident_start_pat(Parser& p, PatShape& shape) {
  if (p.at_ident("_")) return parse_leaf(p, NodeKind::WildPat);
  if (p.at_ident("mut")) return parse_mut_binding(p);
  if (p.at_ident("ref")) return parse_ref_binding(p);
  if (p.at_ident("box")) return parse_box_pat(p);
  if (p.at_ident("const") && p.at_group(Delim::Brace, 1)) return reject_const_block(p);
  if (at_literal_start(p)) return parse_literal_start_pat(p, shape);  // `true`, `false`
  // A lone name could also start a path, so the binding test has to come first. `x` binds, while
  // `x::y` and `x(a)` go on to parse_path_pat.
  if (at_binding_name(p)) return parse_binding_rest(p, p.mark(), false);
  if (at_path_start(p)) return parse_path_pat(p, shape);
  return expected_pattern(p);
}

bool parse_punct_start_pat(Parser& p, PatShape& shape, char c) {
  switch (c) {
    case '&':
      return parse_ref_pat(p);
    case '.':
      if (p.at_op("..")) return parse_dots(p, shape);
      break;
    case '-':  // takes a literal only
      if (at_literal_start(p)) return parse_literal_start_pat(p, shape);
      // Stepping over the `-` makes the error point at what follows it, so `-x` is reported at
      // `x`.
      p.bump();
      return p.error_here("expected pattern");
    case '<':
    case ':':
      if (at_path_start(p)) return parse_path_pat(p, shape);
      break;
    default:
      break;
  }
  return expected_pattern(p);
}

// The pattern at the position, which is not the end of the scope.
bool parse_pattern_kind(Parser& p, PatShape& shape) {
  const Token& t = *p.peek();
  switch (t.kind) {
    case TokenKind::Ident:
      return parse_ident_start_pat(p, shape);
    case TokenKind::Literal:
      return parse_literal_start_pat(p, shape);
    case TokenKind::Punct:
      return parse_punct_start_pat(p, shape, t.lead);
    case TokenKind::Open:
      if (t.delim == Delim::None) {
        shape.range_bound = true;
        return parse_group_pat(p);
      }
      if (t.delim == Delim::Paren) return parse_tuple_or_paren_pat(p);
      if (t.delim == Delim::Bracket) return parse_slice_pat(p);
      break;
    case TokenKind::Close:
    case TokenKind::Opaque:
      break;
  }
  return expected_pattern(p);
}

// Without top-level alternatives. Under `&` and `box` a range with `..=`
// or `..` is ambiguous (`&0..=5`), as in the compiler.
bool parse_pattern(Parser& p, bool allow_range) {
  auto nest = p.nest();
  if (!nest) return false;
  if (p.at_end()) return p.error_here("expected pattern");
  // The start span and the marker are taken before anything is consumed: the marker lets
  // parse_range wrap the first bound, and the span places the ambiguity error at the start of the
  // whole range.
  const SpanId start = p.peek()->error_span();
  const Marker m = p.mark();
  PatShape shape;
  if (!parse_pattern_kind(p, shape)) return false;
  if (shape.range_bound && range_op_length(p) != 0 && !parse_range(p, m, shape)) return false;
  // `&0..=5` and `&..5` fail here, while `&0...5` is accepted because the legacy form is exempt.
  if (!allow_range && shape.range && !shape.legacy_range) {
    return fail_at(p, start, "the range pattern here has ambiguous interpretation");
  }
  return true;
}

}  // namespace

// A following `|` is left unread for the caller.
bool parse_pat_no_top_alt(Parser& p) { return parse_pattern(p, true); }

bool parse_pat(Parser& p) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  bool leading_bar = false;
  if (at_bar(p)) {
    if (bar_ends_pattern(p)) return p.error_here(kTrailingBar);
    p.bump();
    leading_bar = true;
  }
  uint32_t alternatives = 0;
  for (;;) {
    if (!parse_pattern(p, true)) return false;
    ++alternatives;
    // at_bar does not match `||`, so without this check `A || B` would end the loop after `A` as
    // if the pattern were complete.
    if (p.at_op("||")) return p.error_here("unexpected token `||` in pattern");
    if (!at_bar(p)) break;
    if (bar_ends_pattern(p)) return p.error_here(kTrailingBar);
    p.bump();
  }
  // A single alternative gets no OrPat wrapper unless a bar leads it: `A` stays as it is, while `|
  // A` becomes an OrPat with one alternative.
  if (leading_bar || alternatives > 1) p.finish(m, NodeKind::OrPat);
  return true;
}

}  // namespace quorvel::syntax
