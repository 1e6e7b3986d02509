// Types.
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

using Marker = Parser::Marker;
using namespace detail;

namespace {

// For the target of a pointer or reference and the result of a function pointer: the inner type
// stops before a `+`, which then can't be absorbed as a further bound.
constexpr TypeOptions kNoPlus{.allow_plus = false};

bool parse_type_leaf(Parser& p, NodeKind kind) {
  const Marker m = p.mark();
  p.bump();
  p.finish(m, kind);
  return true;
}

bool expected_type(Parser& p) {
  if (p.at_lifetime()) return p.error_here("expected type, found lifetime");
  return error_expected(p, "type");
}

// Lookahead only, nothing is consumed. `unsafe` counts only with `fn` or `extern` right after it;
// a missing `fn` after `extern` is left for parse_fn_ptr_type to report.
bool at_fn_front(const Parser& p) {
  if (p.at_ident("unsafe")) return p.at_ident("fn", 1) || p.at_ident("extern", 1);
  return p.at_ident("fn") || p.at_ident("extern");
}

// Judges by the prefix alone: `"C"`, `r"C"` and `r#"C"#` pass, while `b"C"` and `1` don't.
bool is_string_literal(std::string_view text) {
  return !text.empty() && (text[0] == '"' || (text[0] == 'r' && text.size() > 1 &&
                                              (text[1] == '"' || text[1] == '#')));
}

// `extern` [string literal]
bool parse_type_abi(Parser& p) {
  const Marker m = p.mark();
  p.bump();
  // The literal is optional: `extern fn()` gives an Abi node holding just the keyword.
  if (p.at_literal()) {
    if (!is_string_literal(p.peek()->text)) return p.error_here("non-string ABI literal");
    p.bump();
  }
  p.finish(m, NodeKind::Abi);
  return true;
}

// OuterAttr* [(name | `_`) `:`] (Type | `...`)
bool parse_fn_ptr_param(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  // Both entries must match before either is consumed, so a type that merely begins with a name,
  // as in `fn(T)`, is left whole for parse_type.
  if ((p.at_name() || p.at_ident("_")) && at_single_colon(p, 1)) {
    p.bump();
    p.bump();
  }
  if (p.eat_op("...")) {
    p.finish(m, NodeKind::FnPtrVariadic);
    return true;
  }
  if (!parse_type(p)) return false;
  p.finish(m, NodeKind::FnPtrParam);
  return true;
}

// After any `for<..>` binder pushed since `m`.
bool parse_fn_ptr_type(Parser& p, Marker m) {
  p.eat_ident("unsafe");
  if (p.at_ident("extern") && !parse_type_abi(p)) return false;
  if (!p.expect_keyword("fn") || !p.enter(Delim::Paren)) return false;
  while (!p.at_end()) {
    if (!parse_fn_ptr_param(p)) return false;
    // After a trailing comma the loop condition ends the list; without a comma the loop stops and
    // close_group deals with whatever is left.
    if (!p.eat_punct(',')) break;
  }
  if (!close_group(p)) return false;
  if (p.at_op("->")) {
    const Marker ret = p.mark();
    p.bump_op(2);
    // In `fn() -> A + B` the result is just `A`; the `+` stays unread and the enclosing parse_type
    // rejects it if it allows `+` itself.
    if (!parse_type(p, kNoPlus)) return false;
    p.finish(ret, NodeKind::RetType);
  }
  p.finish(m, NodeKind::FnPtrType);
  return true;
}

// `for<..> fn(..)`, or a bare trait object whose first bound has the binder.
bool parse_for_type(Parser& p, TypeOptions options) {
  const Marker m = p.mark();
  if (!parse_for_binder(p)) return false;
  if (at_fn_front(p)) return parse_fn_ptr_type(p, m);
  if (!parse_plain_path(p, PathStyle::Type)) return false;
  // `m` was taken before the binder, so the first bound includes its `for<..>`. finish leaves that
  // bound as the single element at `m`, which lets the same mark wrap all the bounds below. One
  // bound without `+` still becomes a DynTraitType.
  p.finish(m, NodeKind::TraitBound);
  if (!parse_bounds_after_first(p, m, options.allow_plus)) return false;
  p.finish(m, NodeKind::DynTraitType);
  return true;
}

// Looks at direct children only, so a `+` inside a nested node, such as a bound's generic
// arguments, doesn't count.
bool has_plus(const Tree& tree, NodeId bounds) {
  for (const Element& e : tree.children(bounds)) {
    if (e.is_token() && e.len == 1 && tree.token(e)->is_punct('+')) return true;
  }
  return false;
}

// `impl` / `dyn` and bounds. The bounds are read greedily; where `+` is
// not allowed, more than one is an error, as `&dyn A + B` is.
bool parse_bounds_type(Parser& p, TypeOptions options, NodeKind kind, std::string_view none) {
  const Marker m = p.mark();
  // Saved before the keyword is consumed, because both errors below point at `impl` or `dyn` and
  // not at the place where reading stopped.
  const SpanId keyword = p.peek()->span;
  p.bump();
  if (!at_bound_start(p)) return fail_at(p, keyword, none);
  if (!parse_bounds(p)) return false;
  if (!options.allow_plus && has_plus(p.tree(), p.last().as_node())) {
    return fail_at(p, keyword, "ambiguous `+` in a type");
  }
  p.finish(m, kind);
  return true;
}

// A bare trait object: `Trait + Send` without `dyn` (2015).
bool parse_bare_trait_object(Parser& p, TypeOptions options) {
  const Marker m = p.mark();
  if (!parse_bounds(p, options.allow_plus)) return false;
  p.finish(m, NodeKind::DynTraitType);
  return true;
}

bool parse_path_type(Parser& p, TypeOptions options) {
  const Marker m = p.mark();
  // Must be read before the path consumes the `<`. A path like `<T as A>::B` can't be a trait
  // bound, so it stays a PathType and a following `+` is left for parse_type to reject.
  const bool qualified = p.at_punct('<');
  bool macro = false;
  if (!parse_path_or_macro_call(p, PathStyle::Type, macro)) return false;
  if (macro) {
    p.finish(m, NodeKind::MacroType);
    return true;
  }
  // Only a `+` shows that the path is a trait. A lone `Trait` looks the same as a struct name and
  // becomes a PathType.
  if (!qualified && options.allow_plus && p.at_punct('+')) {
    p.finish(m, NodeKind::TraitBound);
    if (!parse_bounds_after_first(p, m, true)) return false;
    p.finish(m, NodeKind::DynTraitType);
    return true;
  }
  p.finish(m, NodeKind::PathType);
  return true;
}

// `()`, `(T,)`, `(T, U)` or `(T)`.
bool parse_tuple_or_paren_type(Parser& p) {
  const Marker m = p.mark();
  p.enter(Delim::Paren);
  uint32_t count = 0;
  bool trailing_comma = false;
  while (!p.at_end()) {
    if (!parse_type(p)) return false;
    ++count;
    // Holds the answer for the last element read, which separates `(T)` (count 1, no comma:
    // ParenType) from `(T,)` (count 1, comma: TupleType). `()` never enters the loop and is a
    // TupleType with count 0.
    trailing_comma = p.eat_punct(',');
    if (!trailing_comma) break;
  }
  if (!close_group(p)) return false;
  p.finish(m, count == 1 && !trailing_comma ? NodeKind::ParenType : NodeKind::TupleType);
  return true;
}

bool parse_ptr_type(Parser& p) {
  const Marker m = p.mark();
  const SpanId star = p.peek()->span;
  p.bump();
  if (!p.eat_ident("const") && !p.eat_ident("mut")) {
    return fail_at(p, star, "expected `mut` or `const` keyword in raw pointer type");
  }
  if (!parse_type(p, kNoPlus)) return false;
  p.finish(m, NodeKind::PtrType);
  return true;
}

bool parse_array_or_slice_type(Parser& p) {
  const Marker m = p.mark();
  p.enter(Delim::Bracket);
  if (!parse_type(p)) return false;
  // The `;` alone decides the kind: `[T; 4]` is an array and `[T]` a slice.
  const bool array = p.eat_punct(';');
  if (array && !parse_expression_trees(p)) return false;
  if (!close_group(p)) return false;
  p.finish(m, array ? NodeKind::ArrayType : NodeKind::SliceType);
  return true;
}

// `&` [Lifetime] [`mut`] Type; of a joint `&&` only the first character.
bool parse_ref_type(Parser& p) {
  const Marker m = p.mark();
  const SpanId ampersand = p.peek()->span;
  // For `&&T` this takes one `&`, and the parse_type call below meets the other, giving a RefType
  // inside a RefType.
  p.bump();
  if (p.at_lifetime() && !parse_lifetime(p)) return false;
  // A lifetime is two entries, the quote and the name, so a `+` after it is at offset 2. `&mut 'a
  // T` is the misplaced lifetime reported here, while in `&mut 'a + Tr` the lifetime is the first
  // bound of a bare trait object and goes on to parse_type.
  if (p.eat_ident("mut") && p.at_lifetime() && !p.at_punct('+', 2)) {
    return fail_at(p, ampersand, "lifetime must precede `mut`");
  }
  if (!parse_type(p, kNoPlus)) return false;
  p.finish(m, NodeKind::RefType);
  return true;
}

// A `$t:ty` fragment.
bool parse_group_type(Parser& p) {
  // The caller's options aren't passed in: the group already sets the limits of the type, so a `+`
  // inside it can't be confused with one outside.
  const Marker m = p.mark();
  if (!p.enter(Delim::None) || !parse_type(p) || !close_group(p)) return false;
  p.finish(m, NodeKind::GroupType);
  return true;
}

bool parse_ident_start_type(Parser& p, TypeOptions options) {
  if (p.at_ident("_")) return parse_type_leaf(p, NodeKind::InferType);
  if (at_fn_front(p)) return parse_fn_ptr_type(p, p.mark());
  if (p.at_ident("for")) return parse_for_type(p, options);
  if (p.at_ident("impl")) {
    return parse_bounds_type(p, options, NodeKind::ImplTraitType,
                             "at least one trait must be specified");
  }
  if (p.at_ident("dyn")) {
    return parse_bounds_type(p, options, NodeKind::DynTraitType,
                             "at least one trait is required for an object type");
  }
  if (at_path_start(p)) return parse_path_type(p, options);
  return expected_type(p);
}

bool parse_punct_start_type(Parser& p, TypeOptions options, char c) {
  switch (c) {
    case '!':
      return parse_type_leaf(p, NodeKind::NeverType);
    case '*':
      return parse_ptr_type(p);
    case '&':
      return parse_ref_type(p);
    case '<':
    case ':':
      if (at_path_start(p)) return parse_path_type(p, options);
      break;
    case '\'':
      // A lifetime can begin a type only as the first of several bounds, as in `'a + Tr`. Alone,
      // it falls through to the "found lifetime" error.
      if (p.at_lifetime() && p.at_punct('+', 2)) return parse_bare_trait_object(p, options);
      break;
    case '?':
      return parse_bare_trait_object(p, options);
    default:
      break;
  }
  return expected_type(p);
}

// The two lookaheads count differently: at_punct steps over the whole parenthesized tree to the
// entry after it, while `position() + 1` indexes the first entry inside.
bool parse_paren_start_type(Parser& p, TypeOptions options) {
  // `(Trait) + Send`: a parenthesized first bound (never a lifetime).
  if (options.allow_plus && p.at_punct('+', 1) && !p.tokens()[p.position() + 1].is_punct('\'')) {
    return parse_bare_trait_object(p, options);
  }
  return parse_tuple_or_paren_type(p);
}

// The type at the position, which is not the end of the scope.
bool parse_type_kind(Parser& p, TypeOptions options) {
  const Token& t = *p.peek();
  switch (t.kind) {
    case TokenKind::Ident:
      return parse_ident_start_type(p, options);
    case TokenKind::Punct:
      return parse_punct_start_type(p, options, t.lead);
    case TokenKind::Open:
      if (t.delim == Delim::None) return parse_group_type(p);
      if (t.delim == Delim::Paren) return parse_paren_start_type(p, options);
      if (t.delim == Delim::Bracket) return parse_array_or_slice_type(p);
      break;
    case TokenKind::Literal:
    case TokenKind::Close:
    case TokenKind::Opaque:
      break;
  }
  return expected_type(p);
}

}  // namespace

// A quick test on the first entries, not a promise that parse_type will succeed: a lone `unsafe`
// or a lifetime without `+` passes here and fails there.
bool at_type_start(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Ident: {
      const std::string_view s = t->text;
      return !is_keyword(s) || is_path_keyword(s) || s == "for" || s == "impl" || s == "fn" ||
             s == "unsafe" || s == "extern" || s == "dyn";
    }
    case TokenKind::Open:
      return t->delim != Delim::Brace;
    case TokenKind::Punct:
      return p.at_punct('!') || p.at_punct('*') || p.at_punct('&') || p.at_punct('?') ||
             p.at_punct('<') || p.at_op("::") || p.at_lifetime();
    default:
      return false;
  }
}

// Nested types recurse through here, so the nest check at the top bounds the depth of them all. On
// success one element for the type has been pushed, which callers reach as `p.last()`.
bool parse_type(Parser& p, TypeOptions options) {
  auto nest = p.nest();
  if (!nest) return false;
  if (p.at_end()) return p.error_here("expected type");
  const SpanId start = p.peek()->error_span();
  if (!parse_type_kind(p, options)) return false;
  // Types that take bounds consumed every `+`; after any other, `+` has
  // nothing to attach to.
  if (options.allow_plus && p.at_punct('+')) {
    // For `&A + B`, parse_ref_type read `A` with kNoPlus and left the `+`. It is caught here, with
    // the error placed at the `&` where the whole type starts.
    return fail_at(p, start, "expected a path on the left-hand side of `+`");
  }
  return true;
}

// Without `->` this succeeds and pushes nothing. Unlike the result of a function pointer type, the
// type here may take `+` bounds.
bool parse_ret_type(Parser& p) {
  if (!p.at_op("->")) return true;
  const Marker m = p.mark();
  p.bump_op(2);
  if (!parse_type(p)) return false;
  p.finish(m, NodeKind::RetType);
  return true;
}

}  // namespace quorvel::syntax
