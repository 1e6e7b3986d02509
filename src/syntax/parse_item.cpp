// A function item: its signature, and its body as written.
#include <string_view>

#include "syntax/grammar.h"
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

namespace {

using Marker = Parser::Marker;

// Accepts `"C"`, `r"C"` and `r#"C"#`. Prefixed forms such as `b"C"` fail on their first character,
// as do numbers.
bool is_string_literal(const Token& t) {
  if (t.kind != TokenKind::Literal) return false;
  const std::string_view text = t.text;
  return text.starts_with('"') || text.starts_with("r\"") || text.starts_with("r#");
}

// An ABI string; `$abi:literal` arrives as an invisible group around it.
bool is_abi_string(const Parser& p, const Token* t) {
  if (!t) return false;
  if (t->is_open(Delim::None)) {
    // `t` is only a pointer, so its index is found by going to the closing token and back. The
    // group must hold exactly one token: with the opening at 10, the literal is at 11 and the
    // closing at 12.
    const uint32_t open = p.tokens()[t->partner].partner;
    return t->partner == open + 2 && is_string_literal(p.tokens()[open + 1]);
  }
  return is_string_literal(*t);
}

// The string is optional: plain `extern` gives an Abi node holding just the keyword.
bool parse_abi(Parser& p) {
  const Marker m = p.mark();
  if (!p.expect_keyword("extern")) return false;
  if (is_abi_string(p, p.peek())) {
    if (p.at_group(Delim::None)) {
      // The group is entered so that the string inside is pushed, and not the group as one raw
      // tree.
      p.enter(Delim::None);
      p.bump();
      p.exit();
    } else {
      p.bump();
    }
  }
  p.finish(m, NodeKind::Abi);
  return true;
}

bool parse_fn_qualifiers(Parser& p) {
  p.eat_ident("const");
  p.eat_ident("async");
  p.eat_ident("unsafe");
  if (p.at_ident("extern") && !parse_abi(p)) return false;
  return p.expect_keyword("fn");
}

// Tells parse_param_list what was read: receivers have a fixed place, and a variadic parameter
// ends the list.
enum class ParamShape : uint8_t { Receiver, Typed, Variadic };

struct ParsedParam {
  ParamShape shape = ParamShape::Typed;
  SpanId self_span = 0;  // a receiver's `self`
};

// `&`? lifetime? `mut`? `self`, where `self` does not start a path.
bool at_receiver(const Parser& p) {
  // `n` is the offset of the next tree to test. In `&'a mut self`, `&` is at 0, the lifetime fills
  // 1 and 2, `mut` is at 3 and `self` at 4.
  uint32_t n = 0;
  if (p.at_punct('&')) {
    n = 1;
    if (p.at_lifetime(n)) n += 2;
  }
  if (p.at_ident("mut", n)) ++n;
  return p.at_ident("self", n) && !p.at_op("::", n + 1);
}

// A receiver takes an explicit type only in its by-value form.
bool parse_receiver(Parser& p, Marker m, SpanId& self_span) {
  const bool by_reference = p.eat_punct('&');
  if (by_reference && p.at_lifetime() && !detail::parse_lifetime(p)) return false;
  p.eat_ident("mut");
  // Saved before the bump, since ReceiverPlacement judges the position later and reports at this
  // `self`.
  self_span = p.peek()->span;
  p.bump();
  // For `&self: T` the colon is left unread, and the parameter list then fails where it expects a
  // comma.
  if (!by_reference && p.eat_punct(':') && !parse_type(p)) return false;
  p.finish(m, NodeKind::SelfParam);
  return true;
}

// `...` with its comma when one follows; anything after that is left for
// the leftover rule.
bool finish_variadic(Parser& p, Marker m) {
  p.bump_op(3);
  if (!p.at_end() && !p.expect_punct(',')) return false;
  p.finish(m, NodeKind::VariadicParam);
  return true;
}

// A function taken out of its place may be a 2015 trait method, whose
// parameters may be bare types; only those no pattern could start
// (`Vec<u8>`) are read as such.
bool parse_param(Parser& p, ParsedParam& out) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  if (p.at_op("...")) {
    out.shape = ParamShape::Variadic;
    return finish_variadic(p, m);
  }
  if (at_receiver(p)) {
    out.shape = ParamShape::Receiver;
    return parse_receiver(p, m, out.self_span);
  }
  out.shape = ParamShape::Typed;
  if (p.at_name() && p.at_punct('<', 1)) {
    if (!parse_type(p)) return false;
    p.finish(m, NodeKind::Param);
    return true;
  }
  const Parser::State pattern_start = p.save();
  if (!parse_pat_no_top_alt(p)) return false;
  if (p.at_punct('|') && !p.at_op("||")) {
    p.restore(pattern_start);
    return p.error_here("function parameters require top-level or-patterns in parentheses");
  }
  if (!p.expect_punct(':')) return false;
  if (p.at_op("...")) {
    out.shape = ParamShape::Variadic;
    return finish_variadic(p, m);
  }
  if (!parse_type(p)) return false;
  p.finish(m, NodeKind::Param);
  return true;
}

// A receiver comes first and only once; the second-receiver check wins.
struct ReceiverPlacement {
  bool seen_receiver = false;
  bool seen_typed = false;

  // Called for each parameter in order, except a variadic one, which ends the list first. For
  // `(self, x: u8, self)` both flags are set at the last `self`, and it is reported as a second
  // receiver.
  bool check(Parser& p, const ParsedParam& param) {
    if (param.shape != ParamShape::Receiver) {
      seen_typed = true;
      return true;
    }
    if (seen_receiver) {
      return p.fail(error_at_span(param.self_span, "unexpected second method receiver"));
    }
    if (seen_typed) return p.fail(error_at_span(param.self_span, "unexpected method receiver"));
    seen_receiver = true;
    return true;
  }
};

bool parse_param_list(Parser& p) {
  const Marker m = p.mark();
  if (!p.enter(Delim::Paren)) return false;
  ReceiverPlacement placement;
  while (!p.at_end()) {
    ParsedParam param;
    if (!parse_param(p, param)) return false;
    if (param.shape == ParamShape::Variadic) break;
    if (!placement.check(p, param)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  p.exit();
  p.finish(m, NodeKind::ParamList);
  return true;
}

// A `$b:block` fragment: the block inside, without the group.
bool parse_block_in_group(Parser& p) {
  const Marker m = p.mark();
  p.enter(Delim::None);
  if (!parse_block(p) || !p.expect_scope_end()) return false;
  const Element block = p.last();
  p.exit();
  p.replace_since(m, block);
  return true;
}

// A missing body is accepted in every context, not only in traits and extern blocks.
bool parse_fn_body(Parser& p) { return p.eat_punct(';') || parse_block(p); }

}  // namespace

// The compiler has read the body, and its statements are nothing the
// signature's rewrite needs.
bool parse_block(Parser& p) {
  auto nest = p.nest();
  if (!nest) return false;
  if (p.at_group(Delim::None)) return parse_block_in_group(p);
  const Marker m = p.mark();
  if (!p.enter(Delim::Brace) || !parse_inner_attrs(p)) return false;
  p.bump_rest();
  p.exit();
  p.finish(m, NodeKind::Block);
  return true;
}

bool parse_fn_item(Parser& p) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_visibility(p) || !parse_fn_qualifiers(p) ||
      !p.expect_name() || !parse_generic_params(p) || !parse_param_list(p) || !parse_ret_type(p) ||
      !parse_where_clause(p) || !parse_fn_body(p)) {
    return false;
  }
  p.finish(m, NodeKind::Fn);
  return true;
}

}  // namespace quorvel::syntax
