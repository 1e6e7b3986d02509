// Patterns: bindings against paths, tuples and parentheses, struct fields,
// alternatives, range forms and the ambiguous ones, error positions, and
// fragments of macros in invisible groups.
#include <gtest/gtest.h>

#include "syntax_cases.h"

namespace quorvel {
namespace {

using syntax::Parser;
using testing::ErrorCase;
using testing::ShapeCase;

// The grammar entry is wrapped to the plain `Parser&` to `bool` form that every table below passes
// to its helper. This one accepts `|` alternatives at the top level.
bool pat(Parser& p) { return syntax::parse_pat(p); }
bool pat_no_alt(Parser& p) { return syntax::parse_pat_no_top_alt(p); }

TEST(Patterns, BindingsAndPaths) {
  // Each row pairs a source pattern with the tree it must print as. A path of one plain segment
  // prints as its bare name, as in `Some`, while a longer one is spelled out as Path and
  // PathSegment. In the last row the joined `&&` becomes two nested RefPat nodes, one for each
  // `&`. A minus sign and its digits make one Literal.
  const ShapeCase cases[] = {
      {"x", "(IdentPat x)"},
      {"mut x", "(IdentPat mut x)"},
      {"ref mut x @ Some(_)", "(IdentPat ref mut x @ (TupleStructPat Some ( (WildPat _) )))"},
      {"x @ 1..=5", "(IdentPat x @ (RangePat (LitPat 1) ..= (LitPat 5)))"},
      {"_", "(WildPat _)"},
      // A name followed by `::`, `(`, `{` or `!` is a path, never a binding.
      {"a::<u8>::C", "(PathPat (Path (PathSegment a :: (GenericArgs < u8 >)) :: (PathSegment C)))"},
      {"Self::A { x }",
       "(StructPat (Path (PathSegment Self) :: (PathSegment A)) { (FieldPat x) })"},
      {"<T as Tr>::C", "(PathPat (QPath (QSelf < T as Tr >) :: (PathSegment C)))"},
      {"<T>::V(x)", "(TupleStructPat (QPath (QSelf < T >) :: (PathSegment V)) ( (IdentPat x) ))"},
      {"a::b!(x)", "(MacroPat (MacroCall (Path (PathSegment a) :: (PathSegment b)) ! <raw>))"},
      {"true", "(LitPat true)"},
      {"b\"s\"", "(LitPat b\"s\")"},
      {"-1", "(LitPat (Literal - 1))"},
      {"box a", "(BoxPat box (IdentPat a))"},
      {"&&mut a", "(RefPat & (RefPat & mut (IdentPat a)))"},
  };
  testing::expect_shapes(cases, pat);
}

TEST(Patterns, Groupings) {
  // The comma separates `(a)`, a ParenPat, from `(a,)`, a TuplePat, but `(..)` is a tuple even
  // without one. Inside struct braces the closing `..` stays a bare token and not a RestPat. A
  // leading `|` is kept in the tree, so `| x` is an OrPat although it has a single alternative.
  // With no name resolution `None` is an IdentPat, like any other lone name.
  const ShapeCase cases[] = {
      {"(a, b)", "(TuplePat ( (IdentPat a) , (IdentPat b) ))"},
      {"(a,)", "(TuplePat ( (IdentPat a) , ))"},
      {"(a)", "(ParenPat ( (IdentPat a) ))"},
      {"()", "(TuplePat ( ))"},
      {"(..)", "(TuplePat ( (RestPat ..) ))"},
      {"[a, .., b]", "(SlicePat [ (IdentPat a) , (RestPat ..) , (IdentPat b) ])"},
      {"[first, rest @ ..]", "(SlicePat [ (IdentPat first) , (IdentPat rest @ (RestPat ..)) ])"},
      {"S { a, ref mut b, c: (d, e), #[cfg(x)] f, 0: g, .. }",
       "(StructPat S { (FieldPat a) , (FieldPat ref mut b) , (FieldPat c : (TuplePat ( (IdentPat "
       "d) , (IdentPat e) ))) , (FieldPat (OuterAttr # [ cfg <raw> ]) f) , (FieldPat 0 : "
       "(IdentPat g)) , .. })"},
      {"S {}", "(StructPat S { })"},
      {"S { 0 }", "(StructPat S { (FieldPat 0) })"},
      {"S { r#type: x }", "(StructPat S { (FieldPat r#type : (IdentPat x)) })"},
      {"Some(1 | 2) | None",
       "(OrPat (TupleStructPat Some ( (OrPat (LitPat 1) | (LitPat 2)) )) | (IdentPat None))"},
      {"| A | B::C",
       "(OrPat | (IdentPat A) | (PathPat (Path (PathSegment B) :: (PathSegment C))))"},
      {"| x", "(OrPat | (IdentPat x))"},
  };
  testing::expect_shapes(cases, pat);
}

TEST(Patterns, Ranges) {
  // Either end may be absent, but `..=` and `...` need an upper one, as the error table shows. A
  // lone name used as a bound is a PathPat: `MIN` here, where `x` by itself is an IdentPat. The
  // sign belongs to the literal, so `-5..=-1` has two signed bounds and no operator between sign
  // and number.
  const ShapeCase cases[] = {
      {"1..=5", "(RangePat (LitPat 1) ..= (LitPat 5))"},
      {"0..1", "(RangePat (LitPat 0) .. (LitPat 1))"},
      {"1..", "(RangePat (LitPat 1) ..)"},
      {"..=5", "(RangePat ..= (LitPat 5))"},
      {"..5", "(RangePat .. (LitPat 5))"},
      {"1...5", "(RangePat (LitPat 1) ... (LitPat 5))"},
      {"'a'..='z'", "(RangePat (LitPat 'a') ..= (LitPat 'z'))"},
      {"-5..=-1", "(RangePat (LitPat (Literal - 5)) ..= (LitPat (Literal - 1)))"},
      {"MIN..=i32::MAX",
       "(RangePat (PathPat MIN) ..= (PathPat (Path (PathSegment i32) :: (PathSegment MAX))))"},
      // Under `&` only the legacy `...` form is unambiguous.
      {"&0...5", "(RefPat & (RangePat (LitPat 0) ... (LitPat 5)))"},
      {"&(0..=5)", "(RefPat & (ParenPat ( (RangePat (LitPat 0) ..= (LitPat 5)) )))"},
  };
  testing::expect_shapes(cases, pat);
}

TEST(Patterns, Errors) {
  // Columns count from 1. An ambiguous range is reported where the range starts, so `&0..=5` gives
  // 1:2, but a missing end is reported at the operator, so `1..=` gives 1:2 as well. `||` is a
  // single token here and does not count as two separators. A misplaced `mut` before a tuple is
  // blamed on `mut` itself, whereas `mut ref a` is blamed on the word after it.
  const ErrorCase cases[] = {
      {"&0..=5", "the range pattern here has ambiguous interpretation", "1:2"},
      {"&..=5", "the range pattern here has ambiguous interpretation", "1:2"},
      {"box 1..5", "the range pattern here has ambiguous interpretation", "1:5"},
      {"...5", "range-to patterns with `...` are not allowed", "1:1"},
      {"(...)", "unexpected `...`", "1:2"},
      {"1..=", "inclusive range with no end", "1:2"},
      {"1...", "inclusive range with no end", "1:2"},
      {"A |", "a trailing `|` is not allowed in an or-pattern", "1:3"},
      {"|", "a trailing `|` is not allowed in an or-pattern", "1:1"},
      {"(A | )", "a trailing `|` is not allowed in an or-pattern", "1:4"},
      {"A || B", "unexpected token `||` in pattern", "1:3"},
      {"fn", "expected identifier, found keyword `fn`", "1:1"},
      {"in", "expected pattern", "1:1"},
      {"-x", "expected pattern", "1:2"},
      {"mut (a, b)", "`mut` must be attached to each individual binding", "1:1"},
      {"mut Foo(a)", "`mut` must be attached to each individual binding", "1:1"},
      {"mut ref a", "expected identifier, found keyword `ref`", "1:5"},
      {"ref Some(a)", "expected identifier, found enum pattern", "1:5"},
      {"&'a b", "unexpected lifetime `'a` in pattern", "1:2"},
      {"S { .., a }", "unexpected token, expected `}`", "1:7"},
      {"S { a b }", "expected `,`", "1:7"},
      {"S { type }", "expected identifier, found keyword `type`", "1:5"},
      {"S { _ }", "expected identifier", "1:5"},
      {"(a b)", "unexpected token, expected `)`", "1:4"},
      {"[a b]", "unexpected token, expected `]`", "1:4"},
      {"const { 1 }", "const blocks cannot be used as patterns", "1:7"},
      {"5..=const { 1 }", "const blocks cannot be used as patterns", "1:11"},
      {"m!x", "expected one of `(`, `[`, or `{`", "1:3"},
  };
  testing::expect_errors(cases, pat);
  // Without top-level alternatives the `|` is left to the caller.
  const ErrorCase no_alt[] = {{"A | B", "unexpected token", "1:3"}};
  // The pattern `A` parses successfully, so the message is the general one for leftover tokens,
  // placed at the `|` in column 3.
  testing::expect_errors(no_alt, pat_no_alt);
}

TEST(Patterns, InvisibleGroups) {
  // In the source text `$<` and `$>` bound an invisible group, and the tree shows its ends as `«`
  // and `»`. The group stays a node of its own, so a range bound can be a GroupPat, and `A | B`
  // inside one remains a single pattern to whatever surrounds it.
  const ShapeCase cases[] = {
      {"Some($<x$>)", "(TupleStructPat Some ( (GroupPat « (IdentPat x) ») ))"},
      {"$<1$>..=$<5$>", "(RangePat (GroupPat « (LitPat 1) ») ..= (GroupPat « (LitPat 5) »))"},
      {"$<A | B$>", "(GroupPat « (OrPat (IdentPat A) | (IdentPat B)) »)"},
  };
  testing::expect_grouped_shapes(cases, pat);
}

}  // namespace
}  // namespace quorvel
