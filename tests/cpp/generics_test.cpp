// Generic parameters, bounds and their modifiers, `for<..>` binders and
// where clauses, with the compiler's errors for misplaced parts.
#include <gtest/gtest.h>

#include "syntax_cases.h"

namespace quorvel {
namespace {

using syntax::Parser;
using testing::ErrorCase;
using testing::ShapeCase;

// Checks the grammar functions for generics by running short source strings through them and
// comparing either the printed tree or the error message with its position. Each wrapper fixes one
// grammar function to the form `bool(Parser&)`, so a test can pass it as the entry point to
// `expect_shapes`, `expect_errors` or `parse`. The entry point decides where reading starts:
// `params` needs the angle brackets and `where_clause` the keyword, while `param` and `predicate`
// take a bare element.
bool params(Parser& p) { return syntax::parse_generic_params(p); }
bool param(Parser& p) { return syntax::parse_generic_param(p); }
bool where_clause(Parser& p) { return syntax::parse_where_clause(p); }
bool predicate(Parser& p) { return syntax::parse_where_predicate(p); }
bool bounds(Parser& p) { return syntax::parse_bounds(p); }
// Passing `false` makes the parser stop after the first bound, so a following `+` is left unread;
// `bounds` keeps the default and reads the whole list.
bool one_bound(Parser& p) { return syntax::parse_bounds(p, false); }
bool binder(Parser& p) { return syntax::parse_for_binder(p); }

TEST(Generics, Parameters) {
  // Each entry pairs a source with its exact tree text, so spacing and parentheses count. A colon
  // without bounds stays in the node, as in `(LifetimeParam 'a :)`, and so does a trailing comma.
  // In `<T = Vec<u8>>` the first `>` closes the `GenericArgs` and the second the `GenericParams`.
  // A negative default is one literal, `(Literal - 1)`, whereas a braced one is printed as
  // `<raw>`.
  const ShapeCase cases[] = {
      {"<'a, 'b: 'a + 'c, T: Clone + ?Sized = u8, const N: usize = 3>",
       "(GenericParams < (LifetimeParam 'a) , (LifetimeParam 'b : 'a + 'c) , (TypeParam T : "
       "(Bounds (TraitBound Clone) + (TraitBound ? Sized)) = u8) , (ConstParam const N : usize = "
       "(ConstArg 3)) >)"},
      {"<'a:, T:,>", "(GenericParams < (LifetimeParam 'a :) , (TypeParam T :) , >)"},
      {"<#[may_dangle] 'a, #[cfg(x)] T>",
       "(GenericParams < (LifetimeParam (OuterAttr # [ may_dangle ]) 'a) , (TypeParam (OuterAttr "
       "# [ cfg <raw> ]) T) >)"},
      {"<T = Vec<u8>>",
       "(GenericParams < (TypeParam T = (PathType (Path (PathSegment Vec (GenericArgs < u8 >))))) "
       ">)"},
      {"<const N: usize = { 1 + 2 }, const M: i8 = -1, const L: usize = X>",
       "(GenericParams < (ConstParam const N : usize = (ConstArg <raw>)) "
       ", (ConstParam const M : i8 = (ConstArg (Literal - 1))) , (ConstParam const L : usize = "
       "(ConstArg X)) >)"},
  };
  testing::expect_shapes(cases, params);
  const ShapeCase single[] = {
      {"#[a] T: Clone = u8",
       "(TypeParam (OuterAttr # [ a ]) T : (Bounds (TraitBound Clone)) = u8)"},
  };
  testing::expect_shapes(single, param);
  // An empty list is kept in the tree (the printer leaves it out).
  const auto empty = testing::parse("<>", params);
  // Stops the test here with the parser's message when parsing fails, so the tree is compared only
  // after a successful parse.
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.tree, "(GenericParams < >)");
}

TEST(Generics, Bounds) {
  // A bare name prints directly, as in `(TraitBound Clone)`, but generic arguments, call-style
  // arguments or several segments bring in a `Path` node. A trailing `+` is accepted and kept, and
  // parentheses stay inside their `TraitBound`.
  const ShapeCase cases[] = {
      {"'a + Tr<X> + ?Sized +",
       "(Bounds (LifetimeBound 'a) + (TraitBound (Path (PathSegment Tr (GenericArgs < X >)))) + "
       "(TraitBound ? Sized) +)"},
      {"(Clone) + (?Sized)", "(Bounds (TraitBound ( Clone )) + (TraitBound ( ? Sized )))"},
      {"for<'a> Fn(&'a u8)",
       "(Bounds (TraitBound (ForBinder for (GenericParams < (LifetimeParam 'a) >)) (Path "
       "(PathSegment Fn (ParenArgs ( (RefType & 'a u8) ))))))"},
      {"~const A + const B + async Fn()",
       "(Bounds (TraitBound ~ const A) + (TraitBound const B) + (TraitBound async (Path "
       "(PathSegment Fn (ParenArgs ( ))))))"},
      {"use<'a, T, Self> + Sized",
       "(Bounds (UseBound use < 'a , T , Self >) + (TraitBound Sized))"},
      {"::std::fmt::Debug",
       "(Bounds (TraitBound (Path :: (PathSegment std) :: (PathSegment fmt) :: (PathSegment "
       "Debug))))"},
  };
  testing::expect_shapes(cases, bounds);
  // `A` is read as the single bound, so the error falls on the leftover `+` in column 3.
  const ErrorCase single[] = {{"A + B", "unexpected token", "1:3"}};
  testing::expect_errors(single, one_bound);
}

TEST(Generics, WhereClauses) {
  // Lifetime predicates list their bounds directly, while type predicates wrap them in `Bounds`. A
  // leading `for<'a>` becomes a child of `WherePred`, not of the `TraitBound` as it does inside a
  // bound list. `where T:` shows that the bounds may be empty as long as the colon is there.
  const ShapeCase cases[] = {
      {"where T: A + B, 'a: 'b + 'c, for<'a> F: Fn(&'a u8), Vec<T>: Clone, <T as Tr>::X: Y,",
       "(WhereClause where (WherePred T : (Bounds (TraitBound A) + (TraitBound B))) , (WherePred "
       "'a : 'b + 'c) , (WherePred (ForBinder for (GenericParams < (LifetimeParam 'a) >)) F : "
       "(Bounds (TraitBound (Path (PathSegment Fn (ParenArgs ( (RefType & 'a u8) ))))))) , "
       "(WherePred (PathType (Path (PathSegment Vec (GenericArgs < T >)))) : (Bounds (TraitBound "
       "Clone))) , (WherePred (PathType (QPath (QSelf < T as Tr >) :: (PathSegment X))) : (Bounds "
       "(TraitBound Y))) ,)"},
      {"where T:", "(WhereClause where (WherePred T :))"},
      // The binder belongs to the predicate; the type is a plain fn pointer.
      {"where for<'a> fn(&'a u8): Copy",
       "(WhereClause where (WherePred (ForBinder for (GenericParams < (LifetimeParam 'a) >)) "
       "(FnPtrType fn ( (FnPtrParam (RefType & 'a u8)) )) : (Bounds (TraitBound Copy))))"},
      {"where #[cfg(x)] T: Copy",
       "(WhereClause where (WherePred (OuterAttr # [ cfg <raw> ]) T : (Bounds (TraitBound "
       "Copy))))"},
  };
  testing::expect_shapes(cases, where_clause);
  const ShapeCase single[] = {
      {"T: Send + 'x", "(WherePred T : (Bounds (TraitBound Send) + (LifetimeBound 'x)))"},
  };
  testing::expect_shapes(single, predicate);
  // Without predicates the clause is kept in the tree (and printed as nothing).
  const auto empty = testing::parse("where", where_clause);
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.tree, "(WhereClause where)");
}

TEST(Generics, Errors) {
  // Positions are line and column counted from 1: in `<T U>` the `U` is at 1:4. An unbraced const
  // expression is reported at its start, so `1 + 2` gives column 19 and not that of the `+`. A
  // misplaced binder is reported at its `<`, not at `for`. In `A + + B` the first `+` counts as a
  // trailing one, which ends the bounds and leaves the second, at 1:9, where `,` or `>` must
  // follow.
  const ErrorCase param_lists[] = {
      {"<T U>", "expected `,` or `>`", "1:4"},
      {"<1>", "expected identifier", "1:2"},
      {"<fn>", "expected identifier, found keyword `fn`", "1:2"},
      {"<'a = 'b>", "unexpected default lifetime parameter", "1:5"},
      {"<const N>", "expected `:`", "1:9"},
      {"<const N: usize = 1 + 2>",
       "expressions must be enclosed in braces to be used as const generic arguments", "1:19"},
      {"<const N: usize = a::b>",
       "expressions must be enclosed in braces to be used as const generic arguments", "1:19"},
      {"<T: ?for<'a> Sized>", "`for<...>` binder should be placed before trait bound modifiers",
       "1:9"},
      {"<T: for<'a> for<'b> Tr>", "`for<...>` binder should be placed before trait bound modifiers",
       "1:16"},
      {"<T: for<'a> ?Sized>", "`for<...>` binder not allowed with `?` trait polarity modifier",
       "1:13"},
      {"<T: ~const ?Sized>", "`?` trait not allowed with `const` or `async` modifiers", "1:12"},
      {"<T: &A>", "expected a trait, found type", "1:5"},
      {"<T: ('a)>", "parenthesized lifetime bounds are not supported", "1:5"},
      {"<T: A + + B>", "expected `,` or `>`", "1:9"},
      {"<T: impl A>", "expected a trait, found type", "1:5"},
  };
  testing::expect_errors(param_lists, params);
  // A duplicate clause is reported at the token after the second `where`, here `U` at 1:18. When
  // the input runs out there is no token to point at, so the expected position is `call-site`.
  const ErrorCase clauses[] = {
      {"where T = u8", "expected `:`", "1:9"},
      {"where #[cfg(x)]", "attribute without where predicates", "1:7"},
      {"where T: A where U: B", "cannot define duplicate `where` clauses on an item", "1:18"},
      {"where 'a", "unexpected end of input, expected `:`", "call-site"},
  };
  testing::expect_errors(clauses, where_clause);
  const ErrorCase binders[] = {{"for 'a", "expected `<`", "1:5"}};
  testing::expect_errors(binders, binder);
}

}  // namespace
}  // namespace quorvel
