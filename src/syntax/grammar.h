// Entry points of the grammar areas, one file each:
//   parse_attr.cpp      attributes, visibility
//   parse_path.cpp      paths, generic arguments
//   parse_generics.cpp  generic parameters, bounds, where clauses, lifetimes
//   parse_type.cpp      types
//   parse_pat.cpp       patterns
//   parse_item.cpp      a function item: its signature, its body as written
// Expression positions (array lengths, const arguments, attribute values)
// and the body after its inner attributes are token trees, kept as written.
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
// A pattern without top-level alternatives (parameters).
bool parse_pat_no_top_alt(Parser& p);

// --- Items (parse_item.cpp) ---
// A function item (a Fn node) with its outer attributes and visibility:
// qualifiers in the order `const? async? unsafe? (extern "abi")? fn`, the
// receiver rules, a Block or `;` for its body. Read wherever it may stand:
// a parameter may be a bare type no pattern could start (`Vec<u8>`, of a
// 2015 trait method).
bool parse_fn_item(Parser& p);
// A body, a Block node: `{` InnerAttr* and the rest as written `}`; a
// `$b:block` fragment is read as the block it holds.
bool parse_block(Parser& p);

}  // namespace quorvel::syntax
