// Blocks and statements.
//
// A statement is a `let`, an item, a macro call, `;`, or an expression.
// An expression statement needs `;` unless it is block-like (`if`, `match`,
// loops, blocks); the last expression of a block without `;` is the block's
// value and stays a bare expression child of the Block.
#include "syntax/grammar.h"
#include "syntax/parse_expr.h"
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

namespace {

using Marker = Parser::Marker;

bool parse_stmt(Parser& p, bool in_group);

// The buffer index of the last token an element prints, or kNoIndex.
uint32_t last_token(const Tree& tree, Element e) {
  while (e.is_node()) {
    auto children = tree.children(e.as_node());
    if (children.empty()) return kNoIndex;
    e = children.back();
  }
  return e.len ? e.index + e.len - 1 : kNoIndex;
}

// `let ... = a && b else {}` reads as a condition; rustc rejects it. The
// operator, or empty.
std::string_view lazy_boolean_operator(const Tree& tree, Element init) {
  if (!init.is_node() || tree.kind(init.as_node()) != NodeKind::BinaryExpr) return {};
  for (const Element& e : tree.children(init.as_node())) {
    if (!e.is_token()) continue;
    if (e.len != 2) return {};
    const Token& first = tree.tokens()[e.index];
    if (!tree.tokens()[e.index + 1].is_punct(first.lead)) return {};
    if (first.is_punct('&')) return "&&";
    if (first.is_punct('|')) return "||";
    return {};
  }
  return {};
}

// The initializer of a let-else may not end in `}`: `else` would read as
// part of an `if`.
bool check_let_else_initializer(Parser& p, Element init) {
  const Tree& tree = p.tree();
  const std::string_view lazy = lazy_boolean_operator(tree, init);
  if (!lazy.empty()) {
    return detail::error_here_joined(p, "a `", lazy,
                                     "` expression cannot be directly assigned in `let...else`");
  }
  const uint32_t last = last_token(tree, init);
  if (last == kNoIndex) return true;
  const Token& t = tree.tokens()[last];
  if (t.kind == TokenKind::Close && t.delim == Delim::Brace) {
    return detail::fail_at(
        p, t.span, "right curly brace `}` before `else` in a `let...else` statement not allowed");
  }
  return true;
}

// OuterAttr* `let` Pat [`:` Type] [`=` Expr [`else` Block]] `;`; the
// attributes were pushed since `m`. In an invisible group (`$s:stmt`) the
// `;` is outside the group.
bool parse_let_stmt(Parser& p, Marker m, bool in_group) {
  p.bump();
  const Token* pat_start = p.peek();
  const SpanId pat_span = pat_start ? pat_start->error_span() : 0;
  if (!parse_pat(p)) return false;
  if (p.last().is_node() && p.tree().kind(p.last().as_node()) == NodeKind::OrPat) {
    return detail::fail_at(p, pat_span, "top-level or-patterns are not allowed in `let` bindings");
  }
  if (p.eat_punct(':') && !parse_type(p)) return false;
  if (p.eat_punct('=')) {
    if (!parse_expr(p)) return false;
    if (p.at_ident("else")) {
      if (!check_let_else_initializer(p, p.last())) return false;
      p.bump();
      if (!parse_block(p)) return false;
    }
  }
  if (!p.eat_punct(';') && !(in_group && p.at_end())) return p.error_here("expected `;`");
  p.finish(m, NodeKind::LetStmt);
  return true;
}

// After an expression statement's expression: `;`, the end of the block
// (the block's value), or nothing for a block-like expression.
bool finish_expr_stmt(Parser& p, Marker m) {
  if (p.eat_punct(';')) {
    p.finish(m, NodeKind::ExprStmt);
    return true;
  }
  if (p.at_end()) return true;
  if (!expr_detail::is_block_like(p.tree(), p.last())) return p.error_here("expected `;`");
  p.finish(m, NodeKind::ExprStmt);
  return true;
}

bool parse_expr_stmt(Parser& p, Marker m) {
  return expr_detail::parse_expr_after_attrs(p, m, ExprOptions{.statement = true}) &&
         finish_expr_stmt(p, m);
}

// Identifiers a macro path may hold; `if !(x) {}` is not a macro call.
bool is_macro_path_ident(const Token& t) {
  if (t.kind != TokenKind::Ident) return false;
  return !is_keyword(t.text) || detail::is_path_keyword(t.text);
}

// `a::b!(..)` ahead: a simple path (macro paths take no generic
// arguments), then `!` and a delimited group. The path's tokens are leaves,
// so the trees ahead are consecutive entries: one pass, however long the
// path.
bool macro_call_ahead(const Parser& p) {
  const TokenBuffer& tokens = p.tokens();
  const uint32_t end = p.scope_end();
  uint32_t i = p.position();
  if (p.op_at_entry(i, "::")) i += 2;
  for (;;) {
    if (i >= end || !is_macro_path_ident(tokens[i])) return false;
    ++i;
    if (!p.op_at_entry(i, "::")) break;
    i += 2;
  }
  // `!=` is no macro call: a `=` is not a group.
  if (!p.op_at_entry(i, "!") || i + 1 >= end) return false;
  const Token& group = tokens[i + 1];
  return group.is_open(Delim::Paren) || group.is_open(Delim::Bracket) ||
         group.is_open(Delim::Brace);
}

bool macro_is_braced(const Tree& tree, Element call) {
  if (!call.is_node()) return false;
  auto children = tree.children(call.as_node());
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (it->kind == Element::Kind::Raw) return tree.tokens()[it->index].is_open(Delim::Brace);
  }
  return false;
}

// A macro call is a statement when braced (unless `.` or `?` continues it)
// or followed by `;`; otherwise it starts an expression: `m!().x();`,
// `m!{}.len()`, or the block's value `{ m!() }`.
bool parse_macro_stmt(Parser& p, Marker m) {
  if (!parse_macro_call(p, PathStyle::Expression)) return false;
  const bool braced = macro_is_braced(p.tree(), p.last());
  const bool continues = p.at_punct('?') || (p.at_punct('.') && !p.at_op(".."));
  if ((braced && !continues) || p.at_punct(';')) {
    p.eat_punct(';');
    p.finish(m, NodeKind::MacroStmt);
    return true;
  }
  p.finish(m, NodeKind::MacroExpr);
  return expr_detail::parse_expr_rest(p, m, ExprOptions{}) && finish_expr_stmt(p, m);
}

// Whether the invisible group at the position holds a `let` statement
// (`$s:stmt`); items are recognized by at_item_start, expressions as such.
bool group_holds_let(Parser& p) {
  const Parser::State before = p.save();
  while (p.at_group(Delim::None)) p.enter(Delim::None);
  const bool result = (!at_outer_attr(p) || parse_outer_attrs(p)) && p.at_ident("let");
  p.restore(before);
  return result;
}

bool parse_group_stmt(Parser& p, Marker m) {
  auto nest = p.nest();
  if (!nest) return false;
  p.enter(Delim::None);
  if (!parse_stmt(p, true) || !p.expect_scope_end()) return false;
  p.exit();
  p.eat_punct(';');
  p.finish(m, NodeKind::GroupStmt);
  return true;
}

bool parse_stmt(Parser& p, bool in_group) {
  const Marker m = p.mark();
  if (p.at_punct(';')) {
    p.bump();
    p.finish(m, NodeKind::EmptyStmt);
    return true;
  }
  if (at_outer_attr(p)) {
    if (!parse_outer_attrs(p)) return false;
    if (p.at_end() || p.at_punct(';')) {
      return p.error_here("expected statement after outer attribute");
    }
  }
  if (p.at_ident("let")) return parse_let_stmt(p, m, in_group);
  if (at_item_start(p)) {
    if (!parse_item_after_attrs(p, m)) return false;
    p.finish(m, NodeKind::ItemStmt);
    return true;
  }
  if (p.at_group(Delim::None) && group_holds_let(p)) return parse_group_stmt(p, m);
  if (macro_call_ahead(p)) return parse_macro_stmt(p, m);
  return parse_expr_stmt(p, m);
}

// `$body:block` arrives as an invisible group around the braces. Callers
// want the Block node itself, so the invisible delimiters are dropped: a
// block needs no grouping to keep its meaning.
bool parse_block_in_group(Parser& p) {
  const Parser::Marker m = p.mark();
  p.enter(Delim::None);
  if (!parse_block(p) || !p.expect_scope_end()) return false;
  const Element block = p.last();
  p.exit();
  p.replace_since(m, block);
  return true;
}

}  // namespace

bool parse_block(Parser& p) {
  auto nest = p.nest();
  if (!nest) return false;
  if (p.at_group(Delim::None)) return parse_block_in_group(p);
  const Marker m = p.mark();
  if (!p.enter(Delim::Brace) || !parse_inner_attrs(p) || !parse_block_statements(p)) return false;
  p.exit();
  p.finish(m, NodeKind::Block);
  return true;
}

bool parse_block_statements(Parser& p) {
  while (!p.at_end()) {
    // The statements the host kept: one element, the last of the block.
    if (p.peek()->kind == TokenKind::Opaque) {
      p.bump();
      return true;
    }
    if (!parse_stmt(p, false)) return false;
  }
  return true;
}

}  // namespace quorvel::syntax
