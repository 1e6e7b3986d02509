// Paths, qualified paths and generic arguments, and the small token rules
// the grammar files share.
#include <string>

#include "syntax/keywords.h"
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

using Marker = Parser::Marker;

namespace detail {

// Reports at a saved span instead of the current position, for errors that show up after the
// offending tokens have been consumed.
bool fail_at(Parser& p, SpanId span, std::string_view text) {
  return p.fail(error_at_span(span, join({text})));
}

bool error_here_joined(Parser& p, std::string_view a, std::string_view b, std::string_view c) {
  return p.error_here(join({a, b, c}));
}

// Keywords are Ident tokens too, so the message says when one was found: at `let` this gives
// "expected type, found keyword `let`". At the end of the scope `peek` is null and the short form
// is used.
bool error_expected(Parser& p, std::string_view what) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Ident && is_keyword(t->text)) {
    return p.error_here(join({"expected ", what, ", found keyword `", t->text, "`"}));
  }
  return p.error_here(join({"expected ", what}));
}

// Tells the `:` of `Name: Bound` from the first half of `::`, because punctuation is stored one
// character per token. The offset `n` counts a whole delimited group as one entry.
bool at_single_colon(const Parser& p, uint32_t n) {
  return p.at_punct(':', n) && !p.at_op("::", n);
}

bool at_single_eq(const Parser& p, uint32_t n) {
  return p.at_punct('=', n) && !p.at_op("==", n) && !p.at_op("=>", n);
}

bool at_single_bang(const Parser& p, uint32_t n) { return p.at_punct('!', n) && !p.at_op("!=", n); }

// `<<` is deliberately let through: in `Vec<<T as A>::B>` the first `<` opens the list and the
// second starts a qualified path. `<=` and `<<=` are operators and do not open a list.
bool at_args_open(const Parser& p, uint32_t n) {
  return p.at_punct('<', n) && !p.at_op("<=", n) && !p.at_op("<<=", n);
}

bool is_path_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->path;
}

bool at_segment_ident(const Parser& p, uint32_t n) {
  const Token* t = p.peek(n);
  if (!t || t->kind != TokenKind::Ident) return false;
  if (t->text == "$crate") return true;
  const Keyword* keyword = find_keyword(t->text);
  return keyword ? keyword->path : t->text != "_";
}

bool at_plain_path_start(const Parser& p, uint32_t n) {
  return p.at_op("::", n) || at_segment_ident(p, n);
}

bool parse_expression_trees(Parser& p) {
  if (p.at_end()) return p.error_here("expected expression");
  p.bump_rest();
  return true;
}

bool parse_leaf(Parser& p, NodeKind kind) {
  const Marker m = p.mark();
  p.bump();
  p.finish(m, kind);
  return true;
}

// The scope must be used up before it is left. Loops that stop at a missing comma rely on this
// check to report whatever remains in the group.
bool close_group(Parser& p) {
  if (!p.expect_scope_end()) return false;
  p.exit();
  return true;
}

// A lifetime is two tokens, `'` and a name, so the name is at offset 1. `static` is a keyword but
// a valid lifetime, hence the exception. When there is no lifetime, `expect_lifetime` reports it.
bool parse_lifetime(Parser& p) {
  if (p.at_lifetime()) {
    const std::string_view name = p.peek(1)->text;
    if (is_keyword(name) && name != "static") {
      return p.error_here("lifetimes cannot use keyword names");
    }
  }
  return p.expect_lifetime();
}

bool at_literal_start(const Parser& p, uint32_t n) {
  if (p.at_literal(n) || p.at_ident("true", n) || p.at_ident("false", n)) return true;
  return p.at_punct('-', n) && p.at_literal(n + 1);
}

// The mark is taken before the sign, so `-1` becomes a single Literal node. A sign must be
// followed by a real literal, which makes `-true` an error although `true` alone is accepted.
bool parse_literal(Parser& p) {
  const Marker m = p.mark();
  if (p.eat_punct('-') && !p.at_literal()) return p.error_here("expected literal");
  if (!p.at_literal() && !p.at_ident("true") && !p.at_ident("false")) {
    return p.error_here("expected literal");
  }
  p.bump();
  p.finish(m, NodeKind::Literal);
  return true;
}

// Reads the token buffer directly and leaves the parser's position and scope alone. Nested
// invisible groups are skipped by stepping past their opening entries; an empty group yields its
// closing token.
const Token& first_inner_token(const Parser& p) {
  uint32_t i = p.position();
  while (p.tokens()[i].is_open(Delim::None)) ++i;
  return p.tokens()[i];
}

// The caller stands at `!` with the path already pushed since `m`, so MacroCall wraps path, `!`
// and group. The second `bump` takes the whole group as it is, without parsing its contents.
bool finish_macro_call(Parser& p, Marker m) {
  p.bump();  // `!`
  if (!p.at_group(Delim::Paren) && !p.at_group(Delim::Bracket) && !p.at_group(Delim::Brace)) {
    return p.error_here("expected one of `(`, `[`, or `{`");
  }
  p.bump();
  p.finish(m, NodeKind::MacroCall);
  return true;
}

bool parse_path_or_macro_call(Parser& p, PathStyle style, bool& macro) {
  const Marker m = p.mark();
  // Must be read before the path is consumed. A qualified path cannot name a macro, so after
  // `<T>::m` a `!` is left unread. `macro` is written only once the path has parsed, so callers
  // initialize it.
  const bool qualified = p.at_punct('<');
  if (!parse_path(p, style)) return false;
  macro = !qualified && at_single_bang(p);
  return !macro || finish_macro_call(p, m);
}

// The closing test at the top of the loop accepts both `<>` and a trailing comma as in `<A,>`.
// Just one `>` is consumed at the end, so in `Vec<Vec<T>>` the inner list takes the first half of
// `>>` and the outer list the second.
bool parse_angle_list(Parser& p, bool (*parse_element)(Parser&)) {
  if (!p.expect_punct('<')) return false;
  while (!p.at_punct('>')) {
    if (!parse_element(p)) return false;
    if (p.eat_punct(',')) continue;
    if (!p.at_punct('>')) return p.error_here("expected `,` or `>`");
  }
  p.bump();
  return true;
}

bool parse_angle_node(Parser& p, NodeKind kind, bool (*parse_element)(Parser&)) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (!parse_angle_list(p, parse_element)) return false;
  p.finish(m, kind);
  return true;
}

// A bare `-` is enough here, unlike in at_literal_start. That sends `-N` to parse_const_arg, whose
// message asks for braces, instead of to the type parser.
bool at_const_arg_start(const Parser& p) {
  return p.at_group(Delim::Brace) || p.at_literal() || p.at_punct('-') || p.at_ident("true") ||
         p.at_ident("false");
}

namespace {

constexpr std::string_view kUnbracedConst =
    "expressions must be enclosed in braces to be used as const generic arguments";

// What may follow an unbraced const argument: the next argument or the end
// of the list.
bool at_arg_end(const Parser& p) { return p.at_end() || p.at_punct(',') || p.at_punct('>'); }

}  // namespace

bool parse_const_arg(Parser& p, bool allow_name) {
  const Marker m = p.mark();
  if (p.at_group(Delim::Brace)) {
    p.bump();  // a block the compiler reads, kept as written
    p.finish(m, NodeKind::ConstArg);
    return true;
  }
  const Token* start = p.peek();
  const SpanId at = start ? start->error_span() : 0;
  if (at_literal_start(p)) {
    if (!parse_literal(p)) return false;
  } else if (allow_name && p.at_name()) {
    p.bump();  // a one-identifier path, the only one an unbraced value may be
  } else {
    return p.error_here(kUnbracedConst);
  }
  if (!at_arg_end(p)) return fail_at(p, at, kUnbracedConst);
  p.finish(m, NodeKind::ConstArg);
  return true;
}

}  // namespace detail

using namespace detail;

namespace {

bool parse_segment(Parser& p, PathStyle style);

// `Fn(A, B) -> R` sugar, or `(..)` return-type notation.
bool parse_paren_args(Parser& p) {
  const Marker m = p.mark();
  if (!p.enter(Delim::Paren)) return false;
  // `..` counts as return-type notation only when nothing follows it in the group, which is what
  // the null `peek(2)` checks. The scope can therefore be left without a further end check.
  if (p.at_op("..") && !p.peek(2)) {
    p.bump_op(2);
    p.exit();
    p.finish(m, NodeKind::ReturnTypeNotation);
    return true;
  }
  while (!p.at_end()) {
    if (!parse_type(p)) return false;
    if (!p.eat_punct(',')) break;
  }
  if (!close_group(p)) return false;
  if (p.at_op("->")) {
    p.bump_op(2);
    // The return type stops before `+`, so in `Fn(A) -> B + Send` the `+ Send` stays unread for
    // the bound list around it.
    if (!parse_type(p, TypeOptions{.allow_plus = false})) return false;
  }
  p.finish(m, NodeKind::ParenArgs);
  return true;
}

// Generic arguments follow a segment without `::` only in types; `::<`
// and `::(` start them everywhere but in module paths.
bool at_segment_args(const Parser& p, PathStyle style) {
  if (style == PathStyle::Type && (at_args_open(p) || p.at_group(Delim::Paren))) return true;
  // Offset 2 looks past both colons. In `a::<T>` the arguments belong to `a`; in `a::b` the answer
  // is false and `::` is left for parse_segments to use as a separator.
  return style != PathStyle::Module && p.at_op("::") &&
         (at_args_open(p, 2) || p.at_group(Delim::Paren, 2));
}

bool parse_segment(Parser& p, PathStyle style) {
  const Marker m = p.mark();
  if (!at_segment_ident(p)) return p.expect_name();
  p.bump();
  if (at_segment_args(p, style)) {
    // Optional, because in types both `Vec<T>` and `Vec::<T>` reach this point.
    p.eat_op("::");
    const bool ok = p.at_punct('<') ? parse_generic_args(p) : parse_paren_args(p);
    if (!ok) return false;
  }
  p.finish(m, NodeKind::PathSegment);
  return true;
}

// `::` followed by `{` or `*` ends the path: a use tree goes on from there.
bool at_import_coupler(const Parser& p) {
  return p.at_op("::") && (p.at_group(Delim::Brace, 2) || p.at_punct('*', 2));
}

bool parse_segments(Parser& p, PathStyle style) {
  for (;;) {
    if (!parse_segment(p, style)) return false;
    // The `::` before a use group or glob stays unread: for `a::b::{c}` this returns after `b`
    // with `::{c}` ahead. After an ordinary `::` another segment is required, so `a::` fails.
    if (!p.at_op("::") || at_import_coupler(p)) return true;
    p.bump_op(2);
  }
}

// `<` Type [`as` Path] `>` `::` segments.
bool parse_qualified_path(Parser& p, PathStyle style) {
  const Marker m = p.mark();
  p.bump();  // `<`, alone even when it is the first of `<<`
  if (!parse_type(p)) return false;
  if (p.eat_ident("as") && !parse_plain_path(p, PathStyle::Type)) return false;
  if (!p.at_punct('>')) return p.error_here("expected `>`");
  p.bump();
  p.finish(m, NodeKind::QSelf);
  // `<T>` alone is not a path; at least one segment must follow. QPath reuses the mark of QSelf,
  // which makes QSelf its first child.
  if (!p.expect_op("::") || !parse_segments(p, style)) return false;
  p.finish(m, NodeKind::QPath);
  return true;
}

// A path fragment from a macro (`$p:path`) in an invisible group. It is
// whole: `$p::x` is an error (the compiler asks for `<$p>::x`).
bool parse_group_path(Parser& p) {
  // A path group may hold another path group, and that recursion passes through neither parse_type
  // nor parse_generic_args, so it needs its own `nest` guard.
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (!p.enter(Delim::None) || !parse_path(p, PathStyle::Type) || !close_group(p)) return false;
  p.finish(m, NodeKind::Path);
  return true;
}

// The argument is a one-segment path type, `Name` or `Name<..>`: the
// segment's children become the binding's own.
NodeId single_segment(const Tree& tree, const Element& arg) {
  // An invalid id means the type cannot be a binding name. `a::B` fails on the child count, and
  // `<T>::B` has a QPath where a Path is looked for.
  const NodeId type = arg.as_node();
  if (!type.valid() || tree.kind(type) != NodeKind::PathType) return {};
  const NodeId path = tree.child(type, NodeKind::Path);
  if (!path.valid()) return {};
  auto children = tree.children(path);
  if (children.size() != 1 || !children[0].is_node()) return {};
  const NodeId segment = children[0].as_node();
  return tree.kind(segment) == NodeKind::PathSegment ? segment : NodeId{};
}

// `Name [args] = term` or `Name [args]: bounds` after the `Name [args]`
// part, parsed as a type since `m`; the segment's children take the type's
// place.
bool finish_assoc_item(Parser& p, Marker m) {
  const NodeId segment = single_segment(p.tree(), p.last());
  // Nothing has been consumed, so parse_angle_list finds the `=` or `:` where it expects `,` or
  // `>`.
  if (!segment.valid()) return true;  // the caller reports the `=` or `:`
  const auto parts = p.tree().children(segment);
  // This has to precede the `bump` of `=` or `:` to keep source order. For `Item<T> = u8` the
  // PathType is replaced by `Item`, GenericArgs is pushed after it, and then `=` and `u8` follow.
  p.replace_since(m, parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) p.push(parts[i]);
  const bool binding = p.at_punct('=');
  p.bump();
  if (binding) {
    // `N = 3` gives a ConstArg, while `N = M` is parsed as a type because a name could be either.
    const bool ok = at_const_arg_start(p) ? parse_const_arg(p, false) : parse_type(p);
    if (!ok) return false;
  } else if (at_bound_or_misplaced(p) && !parse_bounds(p)) {
    return false;
  }
  p.finish(m, binding ? NodeKind::AssocBinding : NodeKind::AssocConstraint);
  return true;
}

// An expression fragment (`$e:expr`, `$l:literal`, `$b:block`) as a const
// argument; any other invisible group is taken as a type.
bool group_holds_const(const Parser& p) {
  const Token& t = first_inner_token(p);
  return t.kind == TokenKind::Literal || t.is_punct('-') || t.is_open(Delim::Brace) ||
         t.is_ident("true") || t.is_ident("false");
}

bool parse_generic_arg(Parser& p) {
  if (p.at_lifetime() && !p.at_punct('+', 2)) return parse_lifetime(p);
  if (at_const_arg_start(p)) return parse_const_arg(p, false);
  if (p.at_group(Delim::None) && group_holds_const(p)) {
    return parse_leaf(p, NodeKind::ConstArg);  // kept as written, as a braced value is
  }
  const Marker m = p.mark();
  if (!parse_type(p)) return false;
  if (at_single_eq(p) || at_single_colon(p)) return finish_assoc_item(p, m);
  return true;
}

}  // namespace

// The mark precedes the optional leading `::`, so the Path node covers it. An invisible group is
// taken as the complete path, with no segments added after it.
bool detail::parse_plain_path(Parser& p, PathStyle style) {
  if (p.at_group(Delim::None)) return parse_group_path(p);
  const Marker m = p.mark();
  p.eat_op("::");
  if (!parse_segments(p, style)) return false;
  p.finish(m, NodeKind::Path);
  return true;
}

bool parse_path(Parser& p, PathStyle style) {
  if (p.at_punct('<')) return parse_qualified_path(p, style);
  return parse_plain_path(p, style);
}

bool at_path_start(const Parser& p) { return p.at_punct('<') || at_plain_path_start(p); }

bool parse_generic_args(Parser& p) {
  return parse_angle_node(p, NodeKind::GenericArgs, parse_generic_arg);
}

}  // namespace quorvel::syntax
