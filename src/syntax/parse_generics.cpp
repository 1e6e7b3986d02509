// Generic parameters, `for<..>` binders, bounds and where clauses.
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

using Marker = Parser::Marker;
using namespace detail;

namespace {

// `'a + 'b`, possibly empty, possibly with a trailing `+`.
bool parse_lifetime_bounds(Parser& p) {
  // The list ends at a lifetime with no `+` after it, or at a `+` with no lifetime after it, so
  // `'a + 'b +` is read whole. The lifetimes go into the caller's node, with none for the list.
  while (p.at_lifetime()) {
    if (!parse_lifetime(p)) return false;
    if (!p.eat_punct('+')) break;
  }
  return true;
}

bool parse_lifetime_param(Parser& p, Marker m) {
  if (!parse_lifetime(p)) return false;
  if (at_single_colon(p)) {
    p.bump();
    if (!parse_lifetime_bounds(p)) return false;
  }
  // Only `= 'x` gets this message. Any other `=` stays unread for the list parser to deal with.
  if (at_single_eq(p) && p.at_lifetime(1)) {
    return p.error_here("unexpected default lifetime parameter");
  }
  p.finish(m, NodeKind::LifetimeParam);
  return true;
}

// The caller has checked that a name stands here, since the first bump takes whatever comes. The
// attributes pushed since `m` end up in the node.
bool parse_type_param(Parser& p, Marker m) {
  p.bump();  // the name
  if (at_single_colon(p)) {
    p.bump();
    // `T:` may have no bound at all, as in `T: = u8`, while parse_bounds insists on one; hence the
    // look ahead.
    if (at_bound_or_misplaced(p) && !parse_bounds(p)) return false;
  }
  if (at_single_eq(p)) {
    p.bump();
    if (!parse_type(p)) return false;
  }
  p.finish(m, NodeKind::TypeParam);
  return true;
}

bool parse_const_param(Parser& p, Marker m) {
  p.bump();  // `const`
  // Called for its error: no name stands here.
  if (!p.at_name()) return p.expect_name();
  p.bump();
  if (!at_single_colon(p)) return p.error_here("expected `:`");
  p.bump();
  if (!parse_type(p)) return false;
  if (at_single_eq(p)) {
    p.bump();
    // `true` lets the default be a single identifier, as in `const N: usize = M`.
    if (!parse_const_arg(p, true)) return false;
  }
  p.finish(m, NodeKind::ConstParam);
  return true;
}

// `for<..>` before a trait bound may only come first; the compiler points
// at its parameter list.
bool reject_late_binder(Parser& p) {
  if (!p.at_ident("for")) return true;
  // When nothing follows `for`, there is no list to point at and the error falls back to `for`
  // itself.
  const Token* list = p.peek(1);
  const SpanId at = list ? list->span : p.peek()->span;
  return fail_at(p, at, "`for<...>` binder should be placed before trait bound modifiers");
}

// [`~` `const` | `const`] [`async`] [`?`]
bool parse_bound_modifiers(Parser& p, bool binder) {
  bool qualified = false;
  if (p.eat_punct('~')) {
    if (!p.expect_keyword("const")) return false;
    qualified = true;
  } else if (p.eat_ident("const")) {
    qualified = true;
  }
  // In `async::Tr` the word would be the head of a path, so it is no modifier there.
  if (p.at_ident("async") && !p.at_op("::", 1)) {
    p.bump();
    qualified = true;
  }
  if (!p.at_punct('?')) return true;
  // This check comes first, so `for<'a> const ?Tr` is reported for its binder and not for its
  // `const`.
  if (binder) return p.error_here("`for<...>` binder not allowed with `?` trait polarity modifier");
  if (qualified) return p.error_here("`?` trait not allowed with `const` or `async` modifiers");
  p.bump();
  return true;
}

// [`(`] [ForBinder] modifiers Path [`)`]
bool parse_trait_bound(Parser& p) {
  const Marker m = p.mark();
  const bool parens = p.at_group(Delim::Paren);
  if (parens) {
    // The span of `(` has to be saved before entering, because afterwards the position is inside
    // the group.
    const SpanId open = p.peek()->span_open;
    p.enter(Delim::Paren);
    if (p.at_lifetime()) {
      return fail_at(p, open, "parenthesized lifetime bounds are not supported");
    }
  }
  // Must be read before parse_for_binder, which consumes the `for`. The late-binder check runs
  // after the modifiers: in `?for<'a> Tr` the `?` is eaten first and then the `for` is rejected.
  const bool binder = p.at_ident("for");
  if (!parse_for_binder(p) || !parse_bound_modifiers(p, binder) || !reject_late_binder(p)) {
    return false;
  }
  // Catches bounds such as `&T`, which start a type but no path. An invisible group is let
  // through, as it may hold a path; whatever starts no type either is left to parse_plain_path to
  // report.
  if (!at_plain_path_start(p) && !p.at_group(Delim::None) && at_type_start(p)) {
    return p.error_here("expected a trait, found type");
  }
  if (!parse_plain_path(p, PathStyle::Type)) return false;
  if (parens && !close_group(p)) return false;
  p.finish(m, NodeKind::TraitBound);
  return true;
}

// What `use<..>` captures: a lifetime, a type parameter or `Self`.
bool parse_captured(Parser& p) {
  if (p.at_lifetime()) return parse_lifetime(p);
  if (!p.at_name() && !p.at_ident("Self")) return p.error_here("expected `>`");
  p.bump();
  return true;
}

// `use<'a, T, Self>`
bool parse_use_bound(Parser& p) {
  const Marker m = p.mark();
  p.bump();  // `use`
  if (!parse_angle_list(p, parse_captured)) return false;
  p.finish(m, NodeKind::UseBound);
  return true;
}

// A lifetime here gets a LifetimeBound node around its Lifetime node, unlike in
// parse_lifetime_bounds, which pushes the bare lifetimes.
bool parse_bound(Parser& p) {
  if (p.at_lifetime()) {
    const Marker m = p.mark();
    if (!parse_lifetime(p)) return false;
    p.finish(m, NodeKind::LifetimeBound);
    return true;
  }
  if (p.at_ident("use")) return parse_use_bound(p);
  return parse_trait_bound(p);
}

// A lifetime spans two trees, so offset 2 is what follows it. `'a: 'b` is a lifetime predicate,
// but in `'a + Tr: X` the lifetime begins a type and the predicate is a type predicate.
bool at_lifetime_predicate(const Parser& p) { return p.at_lifetime() && !p.at_punct('+', 2); }

bool expect_colon(Parser& p) {
  if (!at_single_colon(p)) return p.error_here("expected `:`");
  p.bump();
  return true;
}

// After the predicate's attributes, pushed since `m`.
bool parse_where_predicate_after(Parser& p, Marker m) {
  if (at_lifetime_predicate(p)) {
    if (!parse_lifetime(p) || !expect_colon(p) || !parse_lifetime_bounds(p)) return false;
  } else {
    if (!parse_for_binder(p) || !parse_type(p) || !expect_colon(p)) return false;
    // As for type parameters, nothing needs to follow the colon: `where T:,` is a complete
    // predicate.
    if (at_bound_or_misplaced(p) && !parse_bounds(p)) return false;
  }
  p.finish(m, NodeKind::WherePred);
  return true;
}

}  // namespace

namespace detail {

// Where bounds may stand (after `:` or `+`), like the compiler: anything
// that may start a bound or a type, or a keyword other than `where`, is
// taken (and rejected if it is not a bound); anything else means no bound.
bool at_bound_or_misplaced(const Parser& p) {
  if (at_bound_start(p) || at_type_start(p)) return true;
  const Token* t = p.peek();
  // `where` is left out so that a trailing `+` can precede a clause: in `trait A: B + where Self:
  // C` the bounds stop before `where`.
  return t && t->kind == TokenKind::Ident && is_keyword(t->text) && t->text != "where";
}

bool at_bound_start(const Parser& p) {
  return at_plain_path_start(p) || p.at_group(Delim::None) || p.at_lifetime() || p.at_punct('?') ||
         p.at_punct('~') || p.at_group(Delim::Paren) || p.at_ident("for") || p.at_ident("const") ||
         p.at_ident("async") || p.at_ident("use");
}

// Even a single bound is wrapped in a Bounds node. With `allow_plus` false a following `+` stays
// unread for the caller; otherwise a trailing one is consumed, as in `A + B +`.
bool parse_bounds_after_first(Parser& p, Marker m, bool allow_plus) {
  while (allow_plus && p.at_punct('+')) {
    p.bump();
    if (!at_bound_or_misplaced(p)) break;
    if (!parse_bound(p)) return false;
  }
  p.finish(m, NodeKind::Bounds);
  return true;
}

}  // namespace detail

// The marker is taken before the attributes so that they become children of whichever parameter
// node is finished.
bool parse_generic_param(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  if (p.at_lifetime()) return parse_lifetime_param(p, m);
  if (p.at_ident("const")) return parse_const_param(p, m);
  if (p.at_name()) return parse_type_param(p, m);
  return p.expect_name();
}

bool parse_generic_params(Parser& p) {
  if (!p.at_punct('<')) return true;
  return parse_angle_node(p, NodeKind::GenericParams, parse_generic_param);
}

bool parse_for_binder(Parser& p) {
  if (!p.at_ident("for")) return true;
  const Marker m = p.mark();
  p.bump();
  // Checked here because parse_generic_params would accept a missing list, and a bare `for` would
  // pass.
  if (!p.at_punct('<')) return p.error_here("expected `<`");
  if (!parse_generic_params(p)) return false;
  p.finish(m, NodeKind::ForBinder);
  return true;
}

// Needs at least one bound; callers that allow none check for that first.
bool parse_bounds(Parser& p, bool allow_plus) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (!parse_bound(p)) return false;
  return parse_bounds_after_first(p, m, allow_plus);
}

bool parse_where_predicate(Parser& p) {
  const Marker m = p.mark();
  return parse_outer_attrs(p) && parse_where_predicate_after(p, m);
}

bool parse_where_clause(Parser& p) {
  if (!p.at_ident("where")) return true;
  const Marker m = p.mark();
  p.bump();
  for (;;) {
    const Marker predicate = p.mark();
    // Kept from before the attributes, so the error below points at the first of them.
    const Token* first = p.peek();
    if (!parse_outer_attrs(p)) return false;
    if (!at_lifetime_predicate(p) && !at_type_start(p)) {
      // More elements than at the marker means attributes were read with no predicate after them.
      // Otherwise this is the normal end: an empty clause, or a trailing comma as in `where T: A,
      // {`.
      if (p.pushed() > predicate) {
        return fail_at(p, first->span, "attribute without where predicates");
      }
      break;
    }
    if (!parse_where_predicate_after(p, predicate)) return false;
    const bool comma = p.eat_punct(',');
    // Tested after the optional comma, so `where T: A where` and `where T: A, where` are both
    // caught. The bump puts the error at the token after the second `where`.
    if (p.at_ident("where")) {
      p.bump();
      return p.error_here("cannot define duplicate `where` clauses on an item");
    }
    if (!comma) break;
  }
  p.finish(m, NodeKind::WhereClause);
  return true;
}

}  // namespace quorvel::syntax
