// Expressions.
//
// Precedence climbing over the token tree. A binary operator wraps the left
// operand in place (finish() from the operand's marker), so a long
// left-associative chain is a loop, not a recursion. Prefix operators,
// right-associative assignments, ranges and nesting recurse; each cycle
// passes one depth-budget check (parse_assoc, parse_prefix_operand or
// parse_block), so the budget counts nesting levels.
#include "syntax/parse_expr.h"

#include <string_view>

#include "syntax/grammar.h"
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

namespace {

using Marker = Parser::Marker;

// Restrictions in force where an expression is parsed.
struct Ctx {
  bool no_struct = false;  // a path followed by `{` is not a struct literal
  bool statement = false;  // block-like expressions end here (statement start)
  bool allow_let = false;  // `let` is an operand (conditions and guards)

  // The operand of an operator: no longer at the start of a statement.
  Ctx operand() const { return {no_struct, false, allow_let}; }
};

// Binding strength, weakest first.
enum class Prec : uint8_t {
  Min,
  Assign,
  Range,
  Or,
  And,
  Compare,
  BitOr,
  BitXor,
  BitAnd,
  Shift,
  Sum,
  Product,
  Cast,
};

Prec tighter(Prec prec) { return static_cast<Prec>(static_cast<uint8_t>(prec) + 1); }

enum class OpClass : uint8_t {
  None,            // no binary operator here: the expression ends
  Binary,          // left-associative
  Compare,         // non-associative
  Assign,          // `=` and compound assignments, right-associative
  Range,           // `..`
  RangeInclusive,  // `..=`
  Cast,            // `as`
  Dots,            // `...`, not an expression operator
};

struct BinaryOp {
  OpClass cls = OpClass::None;
  Prec prec = Prec::Min;
  uint32_t len = 0;  // punct tokens
};

bool is_joint_punct(const Token* t) {
  return t && t->kind == TokenKind::Punct && t->spacing == Spacing::Joint;
}

// The character of the punct n trees ahead when the one before it is joint.
char joint_char(const Parser& p, uint32_t n) {
  if (!is_joint_punct(p.peek(n - 1))) return '\0';
  const Token* t = p.peek(n);
  return t && t->kind == TokenKind::Punct ? t->text[0] : '\0';
}

BinaryOp op(OpClass cls, Prec prec, uint32_t len) { return {cls, prec, len}; }

// `c` alone, or `c=` as a compound assignment.
BinaryOp arith_op(char next, Prec prec) {
  return next == '=' ? op(OpClass::Assign, Prec::Assign, 2) : op(OpClass::Binary, prec, 1);
}

// `<` `<=` `<<` `<<=`, and the same with `>`.
BinaryOp angle_op(char c, char next, char third) {
  if (next == c) {
    return third == '=' ? op(OpClass::Assign, Prec::Assign, 3)
                        : op(OpClass::Binary, Prec::Shift, 2);
  }
  return op(OpClass::Compare, Prec::Compare, next == '=' ? 2 : 1);
}

// The binary operator at the position, longest match first.
BinaryOp peek_binary_op(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return {};
  if (t->kind == TokenKind::Ident)
    return t->text == "as" ? op(OpClass::Cast, Prec::Cast, 1) : BinaryOp{};
  if (t->kind != TokenKind::Punct) return {};
  const char next = joint_char(p, 1);
  switch (t->text[0]) {
    case '=':
      if (next == '=') return op(OpClass::Compare, Prec::Compare, 2);
      if (next == '>') return {};  // `=>` ends a match arm's pattern or guard
      return op(OpClass::Assign, Prec::Assign, 1);
    case '!':
      return next == '=' ? op(OpClass::Compare, Prec::Compare, 2) : BinaryOp{};
    case '<':
    case '>':
      return angle_op(t->text[0], next, next ? joint_char(p, 2) : '\0');
    case '&':
      if (next == '&') return op(OpClass::Binary, Prec::And, 2);
      return arith_op(next, Prec::BitAnd);
    case '|':
      if (next == '|') return op(OpClass::Binary, Prec::Or, 2);
      return arith_op(next, Prec::BitOr);
    case '-':
      if (next == '>') return {};
      return arith_op(next, Prec::Sum);
    case '+':
      return arith_op(next, Prec::Sum);
    case '*':
    case '/':
    case '%':
      return arith_op(next, Prec::Product);
    case '^':
      return arith_op(next, Prec::BitXor);
    case '.': {
      if (next != '.') return {};
      const char third = joint_char(p, 2);
      if (third == '.') return op(OpClass::Dots, Prec::Range, 3);
      if (third == '=') return op(OpClass::RangeInclusive, Prec::Range, 3);
      return op(OpClass::Range, Prec::Range, 2);
    }
    default:
      return {};
  }
}

bool at_range_op(const Parser& p) { return p.at_op(".."); }

// A `.` that is a field or method access, not part of `..`.
bool at_dot(const Parser& p) { return p.at_punct('.') && !p.at_op(".."); }

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A tuple index: `0`; or `0.1`, which the lexer made one float literal of
// two indices (`x.0.1`) and which stays one token so it prints back intact.
bool is_tuple_index(std::string_view text, bool allow_pair) {
  if (is_digits(text)) return true;
  const size_t dot = text.find('.');
  return allow_pair && dot != std::string_view::npos && is_digits(text.substr(0, dot)) &&
         is_digits(text.substr(dot + 1));
}

// Keywords that begin an expression.
enum class ExprKeyword : uint8_t {
  None,
  Async,
  Become,
  Break,
  Const,
  Continue,
  False,
  For,
  If,
  Let,
  Loop,
  Match,
  Move,
  Return,
  Static,
  True,
  Unsafe,
  While,
  Yield,
};

ExprKeyword expr_keyword(std::string_view text) {
  struct Entry {
    std::string_view text;
    ExprKeyword keyword;
  };
  static constexpr Entry kKeywords[] = {
      {"async", ExprKeyword::Async},       {"become", ExprKeyword::Become},
      {"break", ExprKeyword::Break},       {"const", ExprKeyword::Const},
      {"continue", ExprKeyword::Continue}, {"false", ExprKeyword::False},
      {"for", ExprKeyword::For},           {"if", ExprKeyword::If},
      {"let", ExprKeyword::Let},           {"loop", ExprKeyword::Loop},
      {"match", ExprKeyword::Match},       {"move", ExprKeyword::Move},
      {"return", ExprKeyword::Return},     {"static", ExprKeyword::Static},
      {"true", ExprKeyword::True},         {"unsafe", ExprKeyword::Unsafe},
      {"while", ExprKeyword::While},       {"yield", ExprKeyword::Yield},
  };
  for (const Entry& k : kKeywords) {
    if (k.text == text) return k.keyword;
  }
  return ExprKeyword::None;
}

bool error_expected_expression(Parser& p) { return detail::error_expected(p, "expression"); }

bool parse_assoc(Parser& p, Ctx ctx, Prec min);
bool parse_assoc_after_attrs(Parser& p, Marker m, Ctx ctx, Prec min);
bool parse_prefix(Parser& p, Marker m, Ctx ctx);
bool parse_postfix_rest(Parser& p, Marker m, Ctx ctx);
bool parse_primary(Parser& p, Marker m, Ctx ctx);

bool parse_plain_expr(Parser& p) { return parse_assoc(p, Ctx{}, Prec::Min); }

// --- Ranges ---

// Whether a range operator has a right operand: `{` after `..` in a
// condition is the body (`for i in 0.. {}`).
bool at_range_end_start(const Parser& p, Ctx ctx) {
  if (ctx.no_struct && p.at_group(Delim::Brace)) return false;
  return at_expr_start(p);
}

// The operator and the optional end of a range whose start, if any, was
// pushed since `m`. Nothing binding looser may follow a range.
bool parse_range_rest(Parser& p, Marker m, Ctx ctx, BinaryOp range) {
  if (range.cls == OpClass::Dots) return p.error_here("unexpected token: `...`");
  const SpanId op_span = p.peek()->span;
  p.bump_op(range.len);
  if (at_range_end_start(p, ctx)) {
    if (!parse_assoc(p, ctx.operand(), tighter(Prec::Range))) return false;
  } else if (range.cls == OpClass::RangeInclusive) {
    return detail::fail_at(p, op_span, "inclusive range with no end");
  }
  p.finish(m, NodeKind::RangeExpr);
  return true;
}

bool parse_prefix_range(Parser& p, Marker m, Ctx ctx) {
  return parse_range_rest(p, m, ctx, peek_binary_op(p));
}

// --- Binary operators ---

// The type after `as`. In `x as u8 < y` the `<` opens generic arguments, as
// it does for the compiler; when they fail to parse, the error says so at
// the `<` instead of somewhere inside them.
bool parse_cast_type(Parser& p) {
  const Parser::State before = p.save();
  if (parse_type(p, TypeOptions{.allow_plus = false})) return true;
  p.restore(before);
  if (parse_path(p, PathStyle::Module) && p.at_punct('<')) {
    const std::string_view name = p.tokens()[p.position() - 1].text;
    if (p.at_op("<<")) {
      return detail::error_here_joined(
          p, "`<<` is interpreted as a start of generic arguments for `", name, "`, not a shift");
    }
    return detail::error_here_joined(p, "`<` is interpreted as a start of generic arguments for `",
                                     name, "`, not a comparison");
  }
  p.restore(before);
  return parse_type(p, TypeOptions{.allow_plus = false});
}

// Continues the operand pushed since `m` with operators binding at least
// as tightly as `min`.
bool parse_binary_rest(Parser& p, Marker m, Ctx ctx, Prec min) {
  if (ctx.statement && expr_detail::is_block_like(p.tree(), p.last())) return true;
  bool lhs_is_comparison = false;
  for (;;) {
    const BinaryOp bin = peek_binary_op(p);
    if (bin.cls == OpClass::None || bin.prec < min) return true;
    switch (bin.cls) {
      case OpClass::Cast:
        p.bump();
        if (!parse_cast_type(p)) return false;
        p.finish(m, NodeKind::CastExpr);
        lhs_is_comparison = false;
        continue;
      case OpClass::Range:
      case OpClass::RangeInclusive:
      case OpClass::Dots:
        return parse_range_rest(p, m, ctx, bin);
      case OpClass::Assign:
        p.bump_op(bin.len);
        if (!parse_assoc(p, ctx.operand(), Prec::Assign)) return false;
        p.finish(m, NodeKind::AssignExpr);
        lhs_is_comparison = false;
        continue;
      case OpClass::Compare:
        if (lhs_is_comparison) return p.error_here("comparison operators cannot be chained");
        [[fallthrough]];
      case OpClass::Binary:
        p.bump_op(bin.len);
        if (!parse_assoc(p, ctx.operand(), tighter(bin.prec))) return false;
        p.finish(m, NodeKind::BinaryExpr);
        lhs_is_comparison = bin.cls == OpClass::Compare;
        continue;
      case OpClass::None:
        return true;
    }
  }
}

bool parse_assoc_after_attrs(Parser& p, Marker m, Ctx ctx, Prec min) {
  if (at_range_op(p)) return parse_prefix_range(p, m, ctx);
  if (!parse_prefix(p, m, ctx)) return false;
  return parse_binary_rest(p, m, ctx, min);
}

bool parse_assoc(Parser& p, Ctx ctx, Prec min) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (at_outer_attr(p) && !parse_outer_attrs(p)) return false;
  return parse_assoc_after_attrs(p, m, ctx, min);
}

// --- Prefix operators ---

bool parse_prefix_operand(Parser& p, Ctx ctx) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (at_outer_attr(p) && !parse_outer_attrs(p)) return false;
  return parse_prefix(p, m, ctx.operand());
}

// `&` [`mut` | `raw` (`const` | `mut`)] operand; `&&x` is two borrows, so
// only one `&` is taken.
bool parse_borrow(Parser& p, Marker m, Ctx ctx) {
  p.bump();
  if (p.at_ident("raw") && (p.at_ident("const", 1) || p.at_ident("mut", 1))) {
    p.bump();
    p.bump();
  } else {
    p.eat_ident("mut");
  }
  if (!parse_prefix_operand(p, ctx)) return false;
  p.finish(m, NodeKind::RefExpr);
  return true;
}

bool parse_prefix(Parser& p, Marker m, Ctx ctx) {
  if (p.at_punct('!') || p.at_punct('-') || p.at_punct('*')) {
    p.bump();
    if (!parse_prefix_operand(p, ctx)) return false;
    p.finish(m, NodeKind::UnaryExpr);
    return true;
  }
  if (p.at_punct('&')) return parse_borrow(p, m, ctx);
  if (!parse_primary(p, m, ctx)) return false;
  return parse_postfix_rest(p, m, ctx);
}

// --- Postfix operators ---

// `(` (Expr `,`)* `)` as an ArgList node.
bool parse_arg_list(Parser& p) {
  const Marker m = p.mark();
  if (!p.enter(Delim::Paren)) return false;
  while (!p.at_end()) {
    if (!parse_plain_expr(p)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  p.exit();
  p.finish(m, NodeKind::ArgList);
  return true;
}

// `name` [`::` GenericArgs] ArgList after the `.`.
bool parse_method_call(Parser& p, Marker m) {
  const Marker segment = p.mark();
  p.bump();
  const bool turbofish = p.at_op("::");
  if (turbofish) {
    p.bump_op(2);
    if (!p.at_punct('<')) return p.error_here("expected `<`");
    if (!parse_generic_args(p)) return false;
  }
  p.finish(segment, NodeKind::PathSegment);
  if (!parse_arg_list(p)) return false;
  p.finish(m, NodeKind::MethodCallExpr);
  return true;
}

// What follows a `.`: `await`, a method call, a named field or a tuple index.
bool parse_dot_suffix(Parser& p, Marker m) {
  p.bump();
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Literal && is_tuple_index(t->text, true)) {
    p.bump();
    p.finish(m, NodeKind::FieldExpr);
    return true;
  }
  if (p.at_ident("await")) {
    p.bump();
    p.finish(m, NodeKind::AwaitExpr);
    return true;
  }
  if (!p.at_name()) return p.expect_name();  // fails with the reason
  if (p.at_group(Delim::Paren, 1) || p.at_op("::", 1)) return parse_method_call(p, m);
  p.bump();
  p.finish(m, NodeKind::FieldExpr);
  return true;
}

bool parse_index(Parser& p, Marker m) {
  if (!p.enter(Delim::Bracket) || !parse_plain_expr(p) || !p.expect_scope_end()) return false;
  p.exit();
  p.finish(m, NodeKind::IndexExpr);
  return true;
}

bool parse_postfix_rest(Parser& p, Marker m, Ctx ctx) {
  for (;;) {
    if (p.at_punct('?')) {
      p.bump();
      p.finish(m, NodeKind::TryExpr);
      continue;
    }
    if (at_dot(p)) {
      if (!parse_dot_suffix(p, m)) return false;
      continue;
    }
    // A statement's block-like expression takes only `.` and `?`:
    // `match x {} (a)` is two statements.
    if (ctx.statement && expr_detail::is_block_like(p.tree(), p.last())) return true;
    if (p.at_group(Delim::Paren)) {
      if (!parse_arg_list(p)) return false;
      p.finish(m, NodeKind::CallExpr);
      continue;
    }
    if (p.at_group(Delim::Bracket)) {
      if (!parse_index(p, m)) return false;
      continue;
    }
    return true;
  }
}

// --- Blocks and block-like expressions ---

bool parse_block_expr(Parser& p) {
  const Marker m = p.mark();
  if (!parse_block(p)) return false;
  p.finish(m, NodeKind::BlockExpr);
  return true;
}

// A block after `qualifiers` keyword tokens (`unsafe`, `async move`, ...).
bool parse_qualified_block(Parser& p, Marker m, uint32_t qualifiers) {
  for (uint32_t i = 0; i < qualifiers; ++i) p.bump();
  if (!parse_block(p)) return false;
  p.finish(m, NodeKind::BlockExpr);
  return true;
}

bool parse_cond(Parser& p) {
  return parse_assoc(p, Ctx{.no_struct = true, .allow_let = true}, Prec::Min);
}

bool parse_scrutinee(Parser& p) { return parse_assoc(p, Ctx{.no_struct = true}, Prec::Min); }

// `if` chains are built iteratively: each `else if` opens an IfExpr that is
// closed, innermost first, once the chain ends. Every `if` but the last
// pushes four children (`if`, condition, block, `else`), so the k-th nested
// IfExpr starts 4k children after the first `if`.
bool parse_if(Parser& p, Marker m) {
  const Marker first = p.mark();
  uint32_t nested = 0;
  for (;;) {
    p.bump();  // `if`
    if (!parse_cond(p) || !parse_block_expr(p)) return false;
    if (!p.at_ident("else")) break;
    p.bump();
    if (!p.at_ident("if")) {
      if (!parse_block_expr(p)) return false;
      break;
    }
    ++nested;
  }
  for (uint32_t k = nested; k > 0; --k) p.finish(first + 4 * k, NodeKind::IfExpr);
  p.finish(m, NodeKind::IfExpr);
  return true;
}

bool parse_while(Parser& p, Marker m) {
  p.bump();
  if (!parse_cond(p) || !parse_block_expr(p)) return false;
  p.finish(m, NodeKind::WhileExpr);
  return true;
}

bool parse_loop(Parser& p, Marker m) {
  p.bump();
  if (!parse_block_expr(p)) return false;
  p.finish(m, NodeKind::LoopExpr);
  return true;
}

bool parse_for(Parser& p, Marker m) {
  p.bump();
  if (!parse_pat(p) || !p.expect_keyword("in") || !parse_scrutinee(p) || !parse_block_expr(p)) {
    return false;
  }
  p.finish(m, NodeKind::ForExpr);
  return true;
}

bool parse_match_arm(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_pat(p)) return false;
  if (p.eat_ident("if") && !parse_assoc(p, Ctx{.allow_let = true}, Prec::Min)) return false;
  if (!p.expect_op("=>")) return false;
  // The body ends like a statement: a block-like body needs no comma.
  if (!parse_assoc(p, Ctx{.statement = true}, Prec::Min)) return false;
  const bool block_like = expr_detail::is_block_like(p.tree(), p.last());
  if (!p.at_end()) {
    if (block_like) {
      p.eat_punct(',');
    } else if (!p.expect_punct(',')) {
      return false;
    }
  }
  p.finish(m, NodeKind::MatchArm);
  return true;
}

bool parse_match(Parser& p, Marker m) {
  p.bump();
  if (!parse_scrutinee(p) || !p.enter(Delim::Brace) || !parse_inner_attrs(p)) return false;
  while (!p.at_end()) {
    if (!parse_match_arm(p)) return false;
  }
  p.exit();
  p.finish(m, NodeKind::MatchExpr);
  return true;
}

// After a label: a loop or a block.
bool parse_labeled(Parser& p, Marker m) {
  const Marker label = p.mark();
  if (!p.expect_lifetime() || !p.expect_punct(':')) return false;
  p.finish(label, NodeKind::Label);
  if (p.at_ident("loop")) return parse_loop(p, m);
  if (p.at_ident("while")) return parse_while(p, m);
  if (p.at_ident("for")) return parse_for(p, m);
  if (p.at_group(Delim::Brace)) return parse_qualified_block(p, m, 0);
  return p.error_here("expected `while`, `for`, `loop` or `{` after a label");
}

// --- Closures ---

bool parse_closure_param(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_pat_no_top_alt(p)) return false;
  if (p.at_punct(':') && !p.at_op("::")) {
    p.bump();
    if (!parse_type(p)) return false;
  }
  p.finish(m, NodeKind::ClosureParam);
  return true;
}

bool parse_closure_params(Parser& p) {
  const Marker m = p.mark();
  if (!p.eat_op("||")) {
    if (!p.expect_punct('|')) return false;
    while (!p.at_punct('|')) {
      if (!parse_closure_param(p)) return false;
      if (p.at_punct('|')) break;
      if (!p.expect_punct(',')) return false;
    }
    p.bump();
  }
  p.finish(m, NodeKind::ClosureParams);
  return true;
}

// [ForBinder] [`const`] [`static`] [`async`] [`move`] params [RetType] body.
bool parse_closure(Parser& p, Marker m, Ctx ctx) {
  if (p.at_ident("for") && !parse_for_binder(p)) return false;
  for (std::string_view qualifier : {"const", "static", "async", "move"}) p.eat_ident(qualifier);
  if (!parse_closure_params(p)) return false;
  if (p.at_op("->")) {
    // With a return type the body must be a block.
    if (!parse_ret_type(p) || !parse_block_expr(p)) return false;
  } else if (!parse_assoc(p, Ctx{.no_struct = ctx.no_struct}, Prec::Min)) {
    return false;
  }
  p.finish(m, NodeKind::ClosureExpr);
  return true;
}

bool at_closure_bar(const Parser& p, uint32_t n) { return p.at_punct('|', n); }

// --- Jumps ---

bool parse_optional_value(Parser& p) { return !at_expr_start(p) || parse_plain_expr(p); }

bool parse_return_like(Parser& p, Marker m, NodeKind kind) {
  p.bump();
  if (!parse_optional_value(p)) return false;
  p.finish(m, kind);
  return true;
}

// `break` [label] [value]; `break 'a: loop {}` has no label of its own but
// a labeled value.
bool parse_break(Parser& p, Marker m, Ctx ctx) {
  p.bump();
  const bool labeled_value = p.at_lifetime() && p.at_punct(':', 2) && !p.at_op("::", 2);
  if (p.at_lifetime() && !labeled_value && !p.expect_lifetime()) return false;
  if (!(ctx.no_struct && p.at_group(Delim::Brace)) && !parse_optional_value(p)) return false;
  p.finish(m, NodeKind::BreakExpr);
  return true;
}

bool parse_continue(Parser& p, Marker m) {
  p.bump();
  if (p.at_lifetime() && !p.expect_lifetime()) return false;
  p.finish(m, NodeKind::ContinueExpr);
  return true;
}

bool parse_become(Parser& p, Marker m) {
  p.bump();
  if (!parse_plain_expr(p)) return false;
  p.finish(m, NodeKind::BecomeExpr);
  return true;
}

// `let` Pat `=` scrutinee, where the scrutinee stops before `&&` and `||`.
bool parse_let(Parser& p, Marker m, Ctx ctx) {
  p.bump();
  if (!parse_pat(p) || !p.expect_punct('=')) return false;
  if (!parse_assoc(p, Ctx{.no_struct = ctx.no_struct}, Prec::Compare)) return false;
  p.finish(m, NodeKind::LetExpr);
  return true;
}

// --- Groups: parentheses, arrays, invisible groups ---

// Elements after the first, up to the end of the group: (`,` Expr)* [`,`].
bool parse_rest_of_list(Parser& p) {
  while (!p.at_end()) {
    if (!p.expect_punct(',')) return false;
    if (p.at_end()) break;
    if (!parse_plain_expr(p)) return false;
  }
  return true;
}

// `()`, `(e)`, `(e,)`, `(a, b)`.
bool parse_paren(Parser& p, Marker m) {
  p.enter(Delim::Paren);
  NodeKind kind = NodeKind::TupleExpr;
  if (!p.at_end()) {
    if (!parse_plain_expr(p)) return false;
    if (p.at_end()) {
      kind = NodeKind::ParenExpr;
    } else if (!parse_rest_of_list(p)) {
      return false;
    }
  }
  p.exit();
  p.finish(m, kind);
  return true;
}

// `[]`, `[a, b]`, `[e; n]`.
bool parse_array(Parser& p, Marker m) {
  p.enter(Delim::Bracket);
  if (!p.at_end()) {
    if (!parse_plain_expr(p)) return false;
    if (p.eat_punct(';')) {
      if (!parse_plain_expr(p) || !p.expect_scope_end()) return false;
    } else if (!parse_rest_of_list(p)) {
      return false;
    }
  }
  p.exit();
  p.finish(m, NodeKind::ArrayExpr);
  return true;
}

// An invisible group from a macro fragment (`$e:expr`, `$b:block`, ...).
bool parse_group_expr(Parser& p, Marker m) {
  p.enter(Delim::None);
  if (!parse_plain_expr(p) || !p.expect_scope_end()) return false;
  p.exit();
  p.finish(m, NodeKind::GroupExpr);
  return true;
}

// --- Paths, macro calls and struct literals ---

// `!` and a delimited group: a macro call's arguments after its path.
bool at_bang_then_group(const Parser& p) {
  return p.at_punct('!') && (p.at_group(Delim::Paren, 1) || p.at_group(Delim::Bracket, 1) ||
                             p.at_group(Delim::Brace, 1));
}

// OuterAttr* (ident | tuple index) [`:` Expr].
bool parse_field_init(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  const Token* t = p.peek();
  const bool index = t && t->kind == TokenKind::Literal && is_tuple_index(t->text, false);
  if (!index && !p.at_name()) return p.expect_name();  // fails with the reason
  p.bump();
  if (p.at_punct(':') && !p.at_op("::")) {
    p.bump();
    if (!parse_plain_expr(p)) return false;
  } else if (index) {
    return p.error_here("expected `:`");
  }
  p.finish(m, NodeKind::FieldInit);
  return true;
}

// `{` (FieldInit `,`)* [`..` [Expr]] `}` after the path.
bool parse_struct_body(Parser& p, Marker m) {
  p.enter(Delim::Brace);
  while (!p.at_end()) {
    if (p.at_op("..") && !p.at_op("..=") && !p.at_op("...")) {
      p.bump_op(2);
      if (!p.at_end() && (!parse_plain_expr(p) || !p.expect_scope_end())) return false;
      break;
    }
    if (!parse_field_init(p)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  p.exit();
  p.finish(m, NodeKind::StructExpr);
  return true;
}

// A path, a macro call or a struct literal. Unlike in types and patterns,
// `!` after any path must start a macro call, whose path is unqualified.
bool parse_path_start(Parser& p, Marker m, Ctx ctx) {
  const Marker path = p.mark();
  const bool qualified = p.at_punct('<');
  const SpanId start = qualified ? p.peek()->span : 0;
  if (!parse_path(p, PathStyle::Expression)) return false;
  if (p.at_punct('!') && !p.at_op("!=")) {
    if (!at_bang_then_group(p)) {
      p.bump();
      return p.error_here("expected `(`, `[` or `{`");
    }
    if (qualified) return detail::fail_at(p, start, "expected identifier");
    detail::finish_macro_call(p, path);
    p.finish(m, NodeKind::MacroExpr);
    return true;
  }
  if (!ctx.no_struct && p.at_group(Delim::Brace)) return parse_struct_body(p, m);
  p.finish(m, NodeKind::PathExpr);
  return true;
}

// --- Primary expressions ---

bool parse_leaf(Parser& p, Marker m, NodeKind kind) {
  p.bump();
  p.finish(m, kind);
  return true;
}

bool parse_async(Parser& p, Marker m, Ctx ctx) {
  if (p.at_group(Delim::Brace, 1)) return parse_qualified_block(p, m, 1);
  if (p.at_ident("move", 1) && p.at_group(Delim::Brace, 2)) return parse_qualified_block(p, m, 2);
  return parse_closure(p, m, ctx);
}

// `const` starts a block or a closure.
bool parse_const(Parser& p, Marker m, Ctx ctx) {
  if (p.at_group(Delim::Brace, 1)) return parse_qualified_block(p, m, 1);
  return parse_closure(p, m, ctx);
}

// An expression introduced by a keyword.
bool parse_keyword_expr(Parser& p, Marker m, Ctx ctx, ExprKeyword keyword) {
  switch (keyword) {
    case ExprKeyword::True:
    case ExprKeyword::False:
      return parse_leaf(p, m, NodeKind::LitExpr);
    case ExprKeyword::If:
      return parse_if(p, m);
    case ExprKeyword::Match:
      return parse_match(p, m);
    case ExprKeyword::Loop:
      return parse_loop(p, m);
    case ExprKeyword::While:
      return parse_while(p, m);
    case ExprKeyword::For:
      return p.at_punct('<', 1) ? parse_closure(p, m, ctx) : parse_for(p, m);
    case ExprKeyword::Unsafe:
      return parse_qualified_block(p, m, 1);
    case ExprKeyword::Async:
      return parse_async(p, m, ctx);
    case ExprKeyword::Const:
      return parse_const(p, m, ctx);
    case ExprKeyword::Move:
    case ExprKeyword::Static:
      return parse_closure(p, m, ctx);
    case ExprKeyword::Return:
      return parse_return_like(p, m, NodeKind::ReturnExpr);
    case ExprKeyword::Yield:
      return parse_return_like(p, m, NodeKind::YieldExpr);
    case ExprKeyword::Break:
      return parse_break(p, m, ctx);
    case ExprKeyword::Continue:
      return parse_continue(p, m);
    case ExprKeyword::Become:
      return parse_become(p, m);
    case ExprKeyword::Let:
      // An operand only in conditions.
      if (ctx.allow_let) return parse_let(p, m, ctx);
      return p.error_here("expected expression, found `let` statement");
    case ExprKeyword::None:
      break;
  }
  return error_expected_expression(p);
}

bool parse_ident_start(Parser& p, Marker m, Ctx ctx, std::string_view text) {
  if (text == "_") return parse_leaf(p, m, NodeKind::UnderscoreExpr);
  if (!is_keyword(text) || detail::is_path_keyword(text)) return parse_path_start(p, m, ctx);
  return parse_keyword_expr(p, m, ctx, expr_keyword(text));
}

bool group_holds_path(Parser& p) {
  const Parser::State before = p.save();
  const bool path = parse_path(p, PathStyle::Expression);
  p.restore(before);
  return path;
}

bool parse_group_start(Parser& p, Marker m, Ctx ctx, Delim delim) {
  switch (delim) {
    case Delim::Paren:
      return parse_paren(p, m);
    case Delim::Bracket:
      return parse_array(p, m);
    case Delim::Brace:
      return parse_qualified_block(p, m, 0);
    case Delim::None:
      // `$p:path` may go on as a struct literal or a macro call.
      if (group_holds_path(p)) return parse_path_start(p, m, ctx);
      return parse_group_expr(p, m);
  }
  return false;
}

bool parse_punct_start(Parser& p, Marker m, Ctx ctx) {
  if (p.at_lifetime()) return parse_labeled(p, m);
  if (at_closure_bar(p, 0)) return parse_closure(p, m, ctx);
  if (at_range_op(p)) return parse_prefix_range(p, m, ctx);
  if (p.at_punct('<') || p.at_op("::")) return parse_path_start(p, m, ctx);
  return error_expected_expression(p);
}

// One operand without prefix or postfix operators; its outer attributes,
// if any, were pushed since `m`.
bool parse_primary(Parser& p, Marker m, Ctx ctx) {
  const Token* t = p.peek();
  if (!t) return error_expected_expression(p);
  switch (t->kind) {
    case TokenKind::Literal:
      return parse_leaf(p, m, NodeKind::LitExpr);
    case TokenKind::Open:
      return parse_group_start(p, m, ctx, t->delim);
    case TokenKind::Ident:
      return parse_ident_start(p, m, ctx, t->text);
    case TokenKind::Punct:
      return parse_punct_start(p, m, ctx);
    case TokenKind::Close:
    case TokenKind::Opaque:
      break;
  }
  return error_expected_expression(p);
}

// BlockExpr qualifiers other than a label: `async` makes a future, which is
// an ordinary operand rather than a statement-ending block.
bool block_expr_is_async(const Tree& tree, NodeId node) {
  for (const Element& e : tree.children(node)) {
    if (e.is_node()) {
      const NodeKind kind = tree.kind(e.as_node());
      if (kind == NodeKind::OuterAttr || kind == NodeKind::Label) continue;
      return false;
    }
    const Token* t = tree.token(e);
    return t && t->is_ident("async");
  }
  return false;
}

// The expression inside a GroupExpr: its only child node.
NodeId group_inner(const Tree& tree, NodeId node) {
  for (const Element& e : tree.children(node)) {
    if (e.is_node() && tree.kind(e.as_node()) != NodeKind::OuterAttr) return e.as_node();
  }
  return NodeId{};
}

}  // namespace

namespace expr_detail {

bool is_block_like(const Tree& tree, Element e) {
  NodeId node = e.as_node();
  while (node.valid()) {
    switch (tree.kind(node)) {
      case NodeKind::IfExpr:
      case NodeKind::MatchExpr:
      case NodeKind::WhileExpr:
      case NodeKind::LoopExpr:
      case NodeKind::ForExpr:
        return true;
      case NodeKind::BlockExpr:
        return !block_expr_is_async(tree, node);
      case NodeKind::GroupExpr:
        node = group_inner(tree, node);
        continue;
      default:
        return false;
    }
  }
  return false;
}

bool parse_expr_after_attrs(Parser& p, Parser::Marker m, ExprOptions options) {
  return parse_assoc_after_attrs(p, m, Ctx{options.no_struct, options.statement, false}, Prec::Min);
}

bool parse_expr_rest(Parser& p, Parser::Marker m, ExprOptions options) {
  const Ctx ctx{options.no_struct, options.statement, false};
  return parse_postfix_rest(p, m, ctx) && parse_binary_rest(p, m, ctx, Prec::Min);
}

}  // namespace expr_detail

bool parse_expr(Parser& p, ExprOptions options) {
  return parse_assoc(p, Ctx{options.no_struct, options.statement, false}, Prec::Min);
}

bool parse_condition(Parser& p) { return parse_cond(p); }

bool at_expr_start(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Literal:
    case TokenKind::Open:
      return true;
    case TokenKind::Close:
    case TokenKind::Opaque:
      return false;
    case TokenKind::Ident:
      return (!is_keyword(t->text) && t->text != "_") || detail::is_path_keyword(t->text) ||
             expr_keyword(t->text) != ExprKeyword::None;
    case TokenKind::Punct:
      switch (t->text[0]) {
        case '!':
        case '-':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
          return true;
        case '\'':
          return p.at_lifetime();
        case '.':
          return at_range_op(p);
        case ':':
          return p.at_op("::");
        default:
          return false;
      }
  }
  return false;
}

}  // namespace quorvel::syntax
