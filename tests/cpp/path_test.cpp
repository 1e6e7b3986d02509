// Paths in their three styles, qualified paths, generic arguments and the
// splitting of `>>` and `>=`, macro calls in types, attributes, visibility,
// and macro fragments in invisible groups.
#include <gtest/gtest.h>

#include "syntax_cases.h"

namespace quorvel {
namespace {

using syntax::Parser;
using syntax::PathStyle;
using testing::ErrorCase;
using testing::ShapeCase;

// These adapters give every parser the one-argument form that the shape and error helpers take.
// The three path adapters differ only in the PathStyle they fix, so the same kind of text can be
// tried under each style.
bool type_path(Parser& p) { return syntax::parse_path(p, PathStyle::Type); }
bool expr_path(Parser& p) { return syntax::parse_path(p, PathStyle::Expression); }
bool module_path(Parser& p) { return syntax::parse_path(p, PathStyle::Module); }
bool type(Parser& p) { return syntax::parse_type(p); }
bool generic_params(Parser& p) { return syntax::parse_generic_params(p); }
bool outer_attrs(Parser& p) { return syntax::parse_outer_attrs(p); }
bool inner_attrs(Parser& p) { return syntax::parse_inner_attrs(p); }
bool visibility(Parser& p) { return syntax::parse_visibility(p); }
bool bounds(Parser& p) { return syntax::parse_bounds(p); }

TEST(Paths, Segments) {
  // In these dumps a plain one-segment path stands as its bare name, like `u8` or `T`, while a
  // nested type path with more to it is written out as a PathType. A `::` between segments is a
  // child of the path, but one in front of arguments belongs to the segment: compare `a::b` with
  // `Vec::<u8>`.
  const ShapeCase cases[] = {
      {"a::b", "(Path (PathSegment a) :: (PathSegment b))"},
      {"::a", "(Path :: (PathSegment a))"},
      {"crate::a", "(Path (PathSegment crate) :: (PathSegment a))"},
      {"super::super::a", "(Path (PathSegment super) :: (PathSegment super) :: (PathSegment a))"},
      {"Self::A", "(Path (PathSegment Self) :: (PathSegment A))"},
      {"Vec<u8>", "(Path (PathSegment Vec (GenericArgs < u8 >)))"},
      {"Vec::<u8>", "(Path (PathSegment Vec :: (GenericArgs < u8 >)))"},
      {"Fn(A, B) -> R", "(Path (PathSegment Fn (ParenArgs ( A , B ) -> R)))"},
      {"Fn::(A)", "(Path (PathSegment Fn :: (ParenArgs ( A ))))"},
      {"T::method(..)",
       "(Path (PathSegment T) :: (PathSegment method (ReturnTypeNotation ( .. ))))"},
      {"<T as Tr>::X", "(QPath (QSelf < T as Tr >) :: (PathSegment X))"},
      {"<T>::X::Y", "(QPath (QSelf < T >) :: (PathSegment X) :: (PathSegment Y))"},
      {"<[u8]>::len", "(QPath (QSelf < (SliceType [ u8 ]) >) :: (PathSegment len))"},
      // The leading `<<` is two openings.
      {"<<T as A>::B as C>::D",
       "(QPath (QSelf < (PathType (QPath (QSelf < T as A >) :: (PathSegment B))) as C >) :: "
       "(PathSegment D))"},
  };
  testing::expect_shapes(cases, type_path);
  // Generic arguments come after `::` only, in expressions.
  const ShapeCase expression[] = {
      {"Vec::<u8>::new", "(Path (PathSegment Vec :: (GenericArgs < u8 >)) :: (PathSegment new))"},
  };
  // The first `::` sits inside the segment `Vec`, the second separates it from `new`. The other
  // half of the rule, that `a<b>` is not read as arguments here, is checked in the Errors test.
  testing::expect_shapes(expression, expr_path);
}

TEST(Paths, GenericArguments) {
  // A literal, signed or not, is a ConstArg, and a braced block is one too but stays raw. A name
  // followed by `=` is a binding and one followed by `:` a constraint, whose bounds may be empty,
  // as in `Other:`. An empty list is accepted, and a trailing comma is kept in the tree. In
  // `Vec<Vec<u8>>` the `>>` is split: its first half closes the inner list, its second the outer.
  const ShapeCase cases[] = {
      {"T<'a, u8, 3, -1, { N + 1 }, true, 'c'>",
       "(Path (PathSegment T (GenericArgs < 'a , u8 , (ConstArg 3) , (ConstArg (Literal - 1)) , "
       "(ConstArg <raw>) , (ConstArg true) , (ConstArg 'c') >)))"},
      {"Iterator<Item = u8>",
       "(Path (PathSegment Iterator (GenericArgs < (AssocBinding Item = u8) >)))"},
      {"Lend<Item<'a> = &'a u8>",
       "(Path (PathSegment Lend (GenericArgs < (AssocBinding Item (GenericArgs < 'a >) = (RefType "
       "& 'a u8)) >)))"},
      {"Tr<N = 3>", "(Path (PathSegment Tr (GenericArgs < (AssocBinding N = (ConstArg 3)) >)))"},
      {"Tr<Item: Clone + 'a, Other:>",
       "(Path (PathSegment Tr (GenericArgs < (AssocConstraint Item : (Bounds (TraitBound Clone) + "
       "(LifetimeBound 'a))) , (AssocConstraint Other :) >)))"},
      {"Tr<method(..): Send>",
       "(Path (PathSegment Tr (GenericArgs < (AssocConstraint method (ReturnTypeNotation ( .. )) : "
       "(Bounds (TraitBound Send))) >)))"},
      // A lifetime with `+` after it starts a type.
      {"A<'a + Tr>",
       "(Path (PathSegment A (GenericArgs < (DynTraitType (Bounds (LifetimeBound 'a) + (TraitBound "
       "Tr))) >)))"},
      {"Foo<>", "(Path (PathSegment Foo (GenericArgs < >)))"},
      {"Foo<T,>", "(Path (PathSegment Foo (GenericArgs < T , >)))"},
      {"Vec<Vec<u8>>",
       "(Path (PathSegment Vec (GenericArgs < (PathType (Path (PathSegment Vec (GenericArgs < u8 "
       ">)))) >)))"},
  };
  // Each expected string must match the whole dump, so a separator or closing `>` that ends up in
  // the wrong node fails the case.
  testing::expect_shapes(cases, type_path);
  // A `>` joint with `=` or `>=` closes the arguments, the rest stays.
  const ShapeCase closing[] = {
      {"<T: Tr<u8>= u8>",
       "(GenericParams < (TypeParam T : (Bounds (TraitBound (Path (PathSegment Tr (GenericArgs < "
       "u8 >))))) = u8) >)"},
      {"<T: Tr<Vec<u8>>= u8>",
       "(GenericParams < (TypeParam T : (Bounds (TraitBound (Path (PathSegment Tr (GenericArgs < "
       "(PathType (Path (PathSegment Vec (GenericArgs < u8 >)))) >))))) = u8) >)"},
  };
  // Generic parameters are used here because the `=` left behind needs a reader: it starts the
  // default of `T`. In `Tr<Vec<u8>>= u8` the run `>>=` gives one `>` to `Vec`, one to `Tr`, and
  // then `= u8` becomes the default.
  testing::expect_shapes(closing, generic_params);
}

TEST(Paths, Errors) {
  // The last field is where the error must point, as line and column counted from 1, or
  // `call-site` when the input ran out and no token is left to point at. In `a::fn` the keyword is
  // the fourth character, hence 1:4. An unbraced const expression is reported at its start, not at
  // its operator. `A::B` cannot name a binding, so it is read as a type and the `=` at column 10
  // is the fault.
  const ErrorCase type_style[] = {
      {"a::", "unexpected end of input, expected identifier", "call-site"},
      {"a::fn", "expected identifier, found keyword `fn`", "1:4"},
      {"<T as Tr>", "unexpected end of input, expected `::`", "call-site"},
      {"<T Tr>::X", "expected `>`", "1:4"},
      {"Foo<1 + 2>", "expressions must be enclosed in braces to be used as const generic arguments",
       "1:5"},
      {"Foo<-N>", "expressions must be enclosed in braces to be used as const generic arguments",
       "1:5"},
      {"Foo<T U>", "expected `,` or `>`", "1:7"},
      {"Foo<,>", "expected type", "1:5"},
      {"Foo<Item = >", "expected type", "1:12"},
      {"Foo<A::B = C>", "expected `,` or `>`", "1:10"},
      {"Foo<'fn>", "lifetimes cannot use keyword names", "1:5"},
  };
  testing::expect_errors(type_style, type_path);
  // The path ends after `a`, since `<` may be a comparison here; the `<` at column 2 is then left
  // over, and leftover input is an error.
  const ErrorCase expression_style[] = {{"a<b>", "unexpected token", "1:2"}};
  testing::expect_errors(expression_style, expr_path);
  // Module paths take no arguments in either form: after `::` only an identifier will do, and a
  // `(` is left unread. In the last two cases the error is at column 5, the second `::`, so that
  // `::` itself must stay unread for a use tree to take.
  const ErrorCase module_style[] = {
      {"a::<b>", "expected identifier", "1:4"},
      {"a(b)", "unexpected token", "1:2"},
      // A use tree goes on at `::{` and `::*`: the path ends before them.
      {"a::b::{c}", "unexpected token", "1:5"},
      {"a::b::*", "unexpected token", "1:5"},
  };
  testing::expect_errors(module_style, module_path);
}

TEST(Paths, MacroCalls) {
  // The arguments stay raw whichever delimiter holds them, so the dumps of `m!(a)` and `m!{}` are
  // the same.
  const ShapeCase cases[] = {
      {"m!(a)", "(MacroType (MacroCall m ! <raw>))"},
      {"a::b![x]", "(MacroType (MacroCall (Path (PathSegment a) :: (PathSegment b)) ! <raw>))"},
      {"m!{}", "(MacroType (MacroCall m ! <raw>))"},
      // 2015 code calls `try!`.
      {"try!(x)", "(MacroType (MacroCall try ! <raw>))"},
  };
  testing::expect_shapes(cases, type);
  // Once `!` follows the path in a type, a delimiter is required, and the error points at the
  // token found in its place.
  const ErrorCase errors[] = {
      {"m!x", "expected one of `(`, `[`, or `{`", "1:3"},
  };
  testing::expect_errors(errors, type);
}

TEST(Attributes, Forms) {
  // Delimited arguments and the value after `=` are kept raw, but `unsafe( .. )` is opened and its
  // content read as an attribute of its own, so only the value inside it is raw.
  const ShapeCase outer[] = {
      {"#[inline]", "(OuterAttr # [ inline ])"},
      {"#[cfg(x)]", "(OuterAttr # [ cfg <raw> ])"},
      {"#[a::b[x]]", "(OuterAttr # [ (Path (PathSegment a) :: (PathSegment b)) <raw> ])"},
      {"#[a{x}]", "(OuterAttr # [ a <raw> ])"},
      {"#[::a]", "(OuterAttr # [ (Path :: (PathSegment a)) ])"},
      {"#[doc = \"x\"]", "(OuterAttr # [ doc = <raw> ])"},
      // The value is the compiler's to read: `a b` is one.
      {"#[path = concat!(\"a\", \"b\")]", "(OuterAttr # [ path = <raw> ])"},
      {"#[k = a b]", "(OuterAttr # [ k = <raw> ])"},
      {"#[unsafe(k = &x)]", "(OuterAttr # [ unsafe ( k = <raw> ) ])"},
      {"#[unsafe(no_mangle)]", "(OuterAttr # [ unsafe ( no_mangle ) ])"},
  };
  testing::expect_shapes(outer, outer_attrs);
  const ShapeCase inner[] = {{"#![allow(x)]", "(InnerAttr # ! [ allow <raw> ])"}};
  testing::expect_shapes(inner, inner_attrs);
}

TEST(Attributes, Errors) {
  // When input ends inside a delimiter, the error points at the closing one: in `#[a = ]` that is
  // the `]` at column 7. `==` does not count as `=` followed by a value, and `a::<u8>` fails
  // because attribute paths take no generic arguments.
  const ErrorCase cases[] = {
      {"#[a b]", "unexpected token, expected `]`", "1:5"},
      {"#[]", "unexpected end of input, expected identifier", "1:3"},
      {"#[a = ]", "unexpected end of input, expected expression", "1:7"},
      {"#[unsafe(a =)]", "unexpected end of input, expected expression", "1:13"},
      {"#[a == b]", "unexpected token, expected `]`", "1:5"},
      {"#[unsafe]", "unexpected end of input, expected parentheses", "1:9"},
      {"#[unsafe(a) b]", "unexpected token, expected `]`", "1:13"},
      {"#[a::<u8>]", "expected identifier", "1:6"},
      {"#[fn]", "expected identifier, found keyword `fn`", "1:3"},
      // An inner attribute is not an outer one.
      {"#![a]", "unexpected token", "1:1"},
  };
  testing::expect_errors(cases, outer_attrs);
}

TEST(Visibility, Forms) {
  const ShapeCase cases[] = {
      {"pub", "(Visibility pub)"},
      {"pub(crate)", "(Visibility pub ( crate ))"},
      {"pub(self)", "(Visibility pub ( self ))"},
      {"pub(super)", "(Visibility pub ( super ))"},
      {"pub(in a::b)", "(Visibility pub ( in (Path (PathSegment a) :: (PathSegment b)) ))"},
  };
  testing::expect_shapes(cases, visibility);
  // What follows the parentheses decides. With `fn` after it, `(a)` is a faulty restriction and is
  // reported at `a`, column 5. With nothing after it, `pub` alone is taken and the `(` at column 5
  // is left over.
  const ErrorCase errors[] = {
      {"pub(in)", "unexpected end of input, expected identifier", "1:7"},
      {"pub(a) fn", "incorrect visibility restriction", "1:5"},
      {"pub(crate::a) x", "incorrect visibility restriction", "1:5"},
      // Followed by nothing, `(..)` is a tuple field's type, not a restriction.
      {"pub (u8)", "unexpected token", "1:5"},
  };
  testing::expect_errors(errors, visibility);
}

TEST(Paths, InvisibleGroups) {
  // `$<` and `$>` mark the ends of an invisible group, shown as « and » in the dump. In
  // `Vec<$<u8$>>` the `$>` ends the group and the last `>` closes the arguments. A type fragment
  // becomes a GroupType, a literal one a raw ConstArg.
  const ShapeCase types[] = {
      {"Vec<$<u8$>>", "(PathType (Path (PathSegment Vec (GenericArgs < (GroupType « u8 ») >))))"},
      {"Foo<$<3$>>", "(PathType (Path (PathSegment Foo (GenericArgs < (ConstArg <raw>) >))))"},
  };
  testing::expect_grouped_shapes(types, type);
  const ShapeCase paths[] = {
      {"$<Tr$> + Send", "(Bounds (TraitBound (Path « Tr »)) + (TraitBound Send))"},
  };
  testing::expect_grouped_shapes(paths, bounds);
  // The group may hold the whole content or only the path, with `=` or the arguments outside it;
  // the place of » in the dump tells the two apart.
  const ShapeCase attrs[] = {
      {"#[$<inline$>]", "(OuterAttr # [ « inline » ])"},
      {"#[$<doc = \"x\"$>]", "(OuterAttr # [ « doc = <raw> » ])"},
      {"#[$<doc$> = \"x\"]", "(OuterAttr # [ « doc » = <raw> ])"},
      {"#[$<a::b$>(x)]", "(OuterAttr # [ « (Path (PathSegment a) :: (PathSegment b)) » <raw> ])"},
  };
  testing::expect_grouped_shapes(attrs, outer_attrs);
  // An empty group still gives a Visibility node, holding just its two markers.
  const ShapeCase vis[] = {
      {"$<$>", "(Visibility « »)"},
      {"$<pub(crate)$>", "(Visibility « pub ( crate ) »)"},
      {"pub(in $<a::b$>)",
       "(Visibility pub ( in (Path « (Path (PathSegment a) :: (PathSegment b)) ») ))"},
  };
  testing::expect_grouped_shapes(vis, visibility);
  // An item fragment starting with `pub` is not a visibility: nothing is
  // taken, the group is left to the item parser.
  const auto item_fragment = testing::parse_grouped("$<pub fn f() {}$>", [](Parser& p) {
    // Success alone does not show that a visibility was found, since having none is also a
    // success; the unchanged count shows that nothing was added.
    const uint32_t before = p.pushed();
    if (!syntax::parse_visibility(p) || p.pushed() != before) return false;
    // Takes the untouched group as one element, so that no input is left over.
    p.bump();
    return true;
  });
  EXPECT_TRUE(item_fragment.ok) << item_fragment.error;
}

}  // namespace
}  // namespace quorvel
