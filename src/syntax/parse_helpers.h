// Small rules shared by the grammar files: token tests that look past the
// current position, error paths, group closing, lifetimes, literals, bounds,
// `<..>` lists and macro calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "syntax/grammar.h"

namespace quorvel::syntax::detail {

// `:` that is not the start of `::`.
bool at_single_colon(const Parser& p, uint32_t n = 0);
// `=` that is not the start of `==` or `=>`.
bool at_single_eq(const Parser& p, uint32_t n = 0);
// `!` that is not the start of `!=`.
bool at_single_bang(const Parser& p, uint32_t n = 0);
// `<` opening generic arguments: not `<=` or `<<=`.
bool at_args_open(const Parser& p, uint32_t n = 0);

// --- Error paths ---
// Out of line, so that no call site builds a message or an Error.
// Fails with `text` at `span`.
bool fail_at(Parser& p, SpanId span, std::string_view text);
// Fails at the position (Parser::error_here) with the message `a` `b` `c`.
bool error_here_joined(Parser& p, std::string_view a, std::string_view b, std::string_view c);
// "expected WHAT, found keyword `k`" at a keyword, "expected WHAT" elsewhere.
bool error_expected(Parser& p, std::string_view what);

// `self`, `Self`, `super`, `crate`: keywords that are path segments.
bool is_path_keyword(std::string_view text);
// An identifier that can be a path segment: a name, `self`, `Self`,
// `super`, `crate` or `$crate`.
bool at_segment_ident(const Parser& p, uint32_t n = 0);
// `::` or a segment identifier (no qualified path, no invisible group).
bool at_plain_path_start(const Parser& p, uint32_t n = 0);
// A path without a qualified self type.
bool parse_plain_path(Parser& p, PathStyle style);

// An expression position (an array length, an attribute's value): the
// rest of the scope as one raw run, which must not be empty.
bool parse_expression_trees(Parser& p);

// A node of `kind` holding the current tree alone (`_`, `!`, an invisible
// group kept as written).
bool parse_leaf(Parser& p, NodeKind kind);

// Where an ABI stands; the two read the literal after `extern` apart.
enum class AbiPosition : uint8_t {
  Item,       // an ABI string, bare or as `$abi:literal` in an invisible
              // group; another literal is left for the `fn` that follows
  FnPointer,  // a bare literal, which must be a string
};
// An Abi node: `extern` and the literal its position takes.
bool parse_abi(Parser& p, AbiPosition position);

// Leaves the current group; an unread token is an error right away
// (Parser::expect_scope_end).
bool close_group(Parser& p);

// A Lifetime node; keyword names other than `'static` are rejected.
bool parse_lifetime(Parser& p);

// A literal, `-` literal, `true` or `false` n trees ahead.
bool at_literal_start(const Parser& p, uint32_t n = 0);
// A Literal node: [`-`] literal, or `true` / `false`.
bool parse_literal(Parser& p);

// The first token inside the invisible group(s) at the position.
const Token& first_inner_token(const Parser& p);

// `!` and the delimited group after a path pushed since `m`; wraps them in
// a MacroCall node.
bool finish_macro_call(Parser& p, Parser::Marker m);
// A path and, when `!` follows an unqualified one, the rest of a macro call:
// pushes the path, or a MacroCall node holding it (`macro` set).
bool parse_path_or_macro_call(Parser& p, PathStyle style, bool& macro);

// `<` (element `,`)* [element] `>`, pushed into the caller's node; the `>`
// alone even when `>`, `=` or `>=` follows it.
bool parse_angle_list(Parser& p, bool (*parse_element)(Parser&));
// The list alone as a node of `kind` (`<T, U>`), one level deeper.
bool parse_angle_node(Parser& p, NodeKind kind, bool (*parse_element)(Parser&));

// A ConstArg node: a block, a literal or `-` literal, and with `allow_name`
// a one-identifier path. An unbraced value must end the argument.
bool at_const_arg_start(const Parser& p);
bool parse_const_arg(Parser& p, bool allow_name);

bool at_bound_start(const Parser& p);
// Where bounds may stand (after `:` or `+`): a bound, or a type or keyword
// to reject as one, the way the compiler reads on.
bool at_bound_or_misplaced(const Parser& p);
// The bounds after a first bound pushed since `m`: (`+` bound)* [`+`],
// wrapped with the first one in a Bounds node.
bool parse_bounds_after_first(Parser& p, Parser::Marker m, bool allow_plus);

}  // namespace quorvel::syntax::detail
