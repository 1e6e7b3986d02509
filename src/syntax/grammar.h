// Entry points of the grammar areas, one file each:
//   parse_attr.cpp      attributes, visibility
//   parse_path.cpp      paths, generic arguments
//   parse_generics.cpp  generic parameters, bounds, where clauses, lifetimes
//   parse_type.cpp      types
//   parse_pat.cpp       patterns
//   parse_expr.cpp      expressions
//   parse_stmt.cpp      blocks and statements
//   parse_item.cpp      items, function signatures
// Each function parses one construct at the current position of the parser,
// pushes it as one child element and returns true, or records the first
// error and returns false. Node shapes are listed in kinds/*.def.
#pragma once

#include "syntax/parser.h"

namespace quorvel::syntax {

// --- Attributes and visibility (parse_attr.cpp) ---
// Zero or more outer attributes `#[...]`, each an OuterAttr node.
bool parse_outer_attrs(Parser& p);
// Zero or more inner attributes `#![...]`, each an InnerAttr node.
bool parse_inner_attrs(Parser& p);
bool at_outer_attr(const Parser& p);
bool at_inner_attr(const Parser& p);
// An optional Visibility node; pushes nothing when there is none.
bool parse_visibility(Parser& p);

// --- Paths (parse_path.cpp) ---
enum class PathStyle {
  Type,        // generic args with or without `::` (`Vec<u8>`, `Fn(A) -> B`)
  Expression,  // generic args only after `::` (`Vec::<u8>::new`)
  Module,      // no generic args (`a::b` in visibility, use-like places)
};
// A Path node, or a QPath node when it starts with `<`.
bool parse_path(Parser& p, PathStyle style);
bool at_path_start(const Parser& p);
// A GenericArgs node at `<` (the caller has eaten any `::`).
bool parse_generic_args(Parser& p);

// --- Generics (parse_generics.cpp) ---
// An optional GenericParams node at `<`.
bool parse_generic_params(Parser& p);
// An optional WhereClause node at `where`.
bool parse_where_clause(Parser& p);
// An optional ForBinder node at `for <`.
bool parse_for_binder(Parser& p);
// A Bounds node: bound (`+` bound)*; `allow_plus` false stops at the first.
bool parse_bounds(Parser& p, bool allow_plus = true);
// A single generic parameter (LifetimeParam, TypeParam or ConstParam).
bool parse_generic_param(Parser& p);
// A single WherePred node.
bool parse_where_predicate(Parser& p);

// --- Types (parse_type.cpp) ---
struct TypeOptions {
  bool allow_plus = true;  // `dyn A + B` / `impl A + B` at the top
};
bool parse_type(Parser& p, TypeOptions options = {});
// An optional RetType node at `->`.
bool parse_ret_type(Parser& p);
bool at_type_start(const Parser& p);

// --- Patterns (parse_pat.cpp) ---
// A pattern with top-level alternatives `a | b` (OrPat when there are several).
bool parse_pat(Parser& p);
// A pattern without top-level alternatives (parameters, closures).
bool parse_pat_no_top_alt(Parser& p);

// --- Expressions (parse_expr.cpp) ---
struct ExprOptions {
  bool no_struct = false;  // conditions and scrutinees: no struct literal `S { .. }`
  bool statement = false;  // at the start of a statement: block-like forms end the statement
};
bool parse_expr(Parser& p, ExprOptions options = {});
// An expression that may be a `let` chain operand (`if let` / `while let`).
bool parse_condition(Parser& p);
bool at_expr_start(const Parser& p);
// A MacroCall node: path `!` group (the caller is at the path).
bool parse_macro_call(Parser& p, PathStyle style);

// --- Blocks and statements (parse_stmt.cpp) ---
// A Block node: `{` InnerAttr* Stmt* `}`.
bool parse_block(Parser& p);
// The statements of a block, up to the end of the current scope.
bool parse_block_statements(Parser& p);

// --- Items (parse_item.cpp) ---
// An item with its outer attributes (Fn, Struct, Impl, ...). `attrs_marker`
// is where already parsed outer attributes start, when the caller parsed
// them to decide between an item and a statement.
bool parse_item(Parser& p);
bool parse_item_after_attrs(Parser& p, Parser::Marker attrs_marker);
// Whether the tokens at the position (after outer attributes) start an item;
// a look-ahead that leaves the parser as it was.
bool at_item_start(Parser& p);
// Where a function item stands: it decides the qualifiers and parameter
// forms the item may take.
enum class FnPlace : uint8_t {
  Module,  // or a block
  Trait,   // bare parameter types (2015)
  Impl,    // `default fn`
  Extern,  // `safe fn`
  // Taken out of its place: a module's forms, and the bare parameter types
  // of a 2015 trait method that no pattern could start (`Vec<u8>`).
  Unknown,
};
// A function item (a Fn node) with its outer attributes and visibility:
// qualifiers in the order `const? async? unsafe? (extern "abi")? fn`, the
// receiver rules, a block or `;` for its body.
bool parse_fn_item_at(Parser& p, FnPlace place);
bool parse_fn_item(Parser& p);  // in a module

}  // namespace quorvel::syntax
