// The function item: its signature read in full, its expression positions
// and its body kept as the token trees they are.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "syntax_cases.h"

namespace quorvel {
namespace {

using testing::ErrorCase;
using testing::ShapeCase;

bool fn_item(syntax::Parser& p) { return syntax::parse_fn_item(p); }

TEST(FnItems, Shapes) {
  const ShapeCase cases[] = {
      {"fn f();", "(Fn fn (Name f) (ParamList ( )) ;)"},
      {"pub(crate) const unsafe fn f() {}",
       "(Fn (Visibility pub ( crate )) const unsafe fn (Name f) (ParamList ( )) (Block { }))"},
      {"const async fn f() {}", "(Fn const async fn (Name f) (ParamList ( )) (Block { }))"},
      {"extern fn f() {}", "(Fn (Abi extern) fn (Name f) (ParamList ( )) (Block { }))"},
      {"unsafe extern \"C\" fn f(x: i32, ...) {}",
       "(Fn unsafe (Abi extern \"C\") fn (Name f) (ParamList ( (Param (IdentPat x) : i32) , "
       "(VariadicParam ...) )) (Block { }))"},
      {"fn f<T>(x: T) -> T where T: Copy { x }",
       "(Fn fn (Name f) (GenericParams < (TypeParam T) >) (ParamList ( (Param (IdentPat x) : T) "
       ")) (RetType -> T) (WhereClause where (WherePred T : (Bounds (TraitBound Copy)))) "
       "(Block { <raw> }))"},
      // A bare parameter type no pattern could start, as a 2015 trait
      // method may have it.
      {"fn f(&self, Vec<u8>);",
       "(Fn fn (Name f) (ParamList ( (SelfParam & self) , (Param (PathType (Path (PathSegment "
       "Vec (GenericArgs < u8 >))))) )) ;)"},
      // The body: its inner attributes, then everything else as one run.
      {"fn f() { #![a] #![b = 1] x; #![c] }",
       "(Fn fn (Name f) (ParamList ( )) (Block { (InnerAttr # ! [ a ]) (InnerAttr # ! [ b = "
       "<raw> ]) <raw> }))"},
  };
  testing::expect_shapes(cases, fn_item);
}

// Expression positions are token trees: printed back as written, and
// nothing inside them is a node a walk of the signature could reach.
TEST(FnItems, ExpressionPositionsAreTokenTrees) {
  const ShapeCase cases[] = {
      {"fn f(b: [u8; { let r: &u8 = &0; *r as usize }]) {}",
       "(Fn fn (Name f) (ParamList ( (Param (IdentPat b) : (ArrayType [ u8 ; <raw> ])) )) "
       "(Block { }))"},
      {"fn f(c: [u8; { const fn inner(z: &u8) -> usize { 1 } inner(&0) }]) {}",
       "(Fn fn (Name f) (ParamList ( (Param (IdentPat c) : (ArrayType [ u8 ; <raw> ])) )) "
       "(Block { }))"},
      {"fn f(#[k = 0 as *const &u8] e: &u8) {}",
       "(Fn fn (Name f) (ParamList ( (Param (OuterAttr # [ k = <raw> ]) (IdentPat e) : (RefType "
       "& u8)) )) (Block { }))"},
      {"#[doc = concat!(\"a\", \"b\")] #[unsafe(k = &x)] fn f() {}",
       "(Fn (OuterAttr # [ doc = <raw> ]) (OuterAttr # [ unsafe ( k = <raw> ) ]) fn (Name f) "
       "(ParamList ( )) (Block { }))"},
      {"fn f(x: S<{ &0 }, -1, 'c', true>) {}",
       "(Fn fn (Name f) (ParamList ( (Param (IdentPat x) : (PathType (Path (PathSegment S "
       "(GenericArgs < (ConstArg <raw>) , (ConstArg (Literal - 1)) , (ConstArg 'c') , (ConstArg "
       "true) "
       ">))))) )) (Block { }))"},
      {"fn f<const N: usize = { &0 as *const u8 as usize }, const M: u8 = N>() {}",
       "(Fn fn (Name f) (GenericParams < (ConstParam const N : usize = (ConstArg <raw>)) , "
       "(ConstParam const M : u8 = (ConstArg N)) >) (ParamList ( )) (Block { }))"},
      {"fn f(x: impl Iterator<Item = u8, N = { &1 }>) {}",
       "(Fn fn (Name f) (ParamList ( (Param (IdentPat x) : (ImplTraitType impl (Bounds "
       "(TraitBound (Path (PathSegment Iterator (GenericArgs < (AssocBinding Item = u8) , "
       "(AssocBinding N = (ConstArg <raw>)) >))))))) )) (Block { }))"},
      {"fn f(x: [[u8; N * 2]; M]) -> [&u8; 3] {}",
       "(Fn fn (Name f) (ParamList ( (Param (IdentPat x) : (ArrayType [ (ArrayType [ u8 ; <raw> "
       "]) ; <raw> ])) )) (RetType -> (ArrayType [ (RefType & u8) ; <raw> ])) (Block { }))"},
  };
  testing::expect_shapes(cases, fn_item);
}

// A body is any balanced tokens, what rustc accepts today or later and
// what it will reject itself: each parses and prints back unchanged.
TEST(FnItems, BodiesOfAnyTokens) {
  const char* bodies[] = {
      "{ builtin # offset_of(S, f) }",          "{ x.use }",       "{ let y = ; }",
      "{ #![allow(x)] fn struct { impl } => }", "{ , ; => #[a] }", "{ #![a] x #![b] }",
      "{ 'a: loop { break 'a } + - * / }",
  };
  for (const char* body : bodies) {
    const std::string text = std::string("async fn f(x: &u8) ") + body;
    SCOPED_TRACE(text);
    const testing::Outcome outcome = testing::parse(text, fn_item);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_EQ(outcome.printed, testing::normalize(text));
    EXPECT_NE(outcome.tree.find("<raw> })"), std::string::npos) << outcome.tree;
  }
}

TEST(FnItems, Errors) {
  const ErrorCase cases[] = {
      {"", "unexpected end of input, expected `fn`", "call-site"},
      {"#[a]", "unexpected end of input, expected `fn`", "call-site"},
      {"5", "expected `fn`", "1:1"},
      {"struct S;", "expected `fn`", "1:1"},
      {"fn", "unexpected end of input, expected identifier", "call-site"},
      {"fn f()", "unexpected end of input, expected curly braces", "call-site"},
      {"fn f() x", "expected curly braces", "1:8"},
      {"fn f(x: u8, self) {}", "unexpected method receiver", "1:13"},
      {"fn f(u8) {}", "unexpected end of input, expected `:`", "1:8"},
      // Only the qualifiers of a function that may stand anywhere.
      {"default fn f() {}", "expected `fn`", "1:1"},
      {"safe fn f();", "expected `fn`", "1:1"},
      // An expression position may not be empty.
      {"fn f(x: [u8; ]) {}", "unexpected end of input, expected expression", "1:14"},
      {"#[k = ] fn f() {}", "unexpected end of input, expected expression", "1:7"},
      {"fn f(#[k =] x: u8) {}", "unexpected end of input, expected expression", "1:11"},
      {"fn f() { #![k = ] }", "unexpected end of input, expected expression", "1:17"},
      // Where an unbraced const argument ends.
      {"fn f(x: S<1 + 2>) {}",
       "expressions must be enclosed in braces to be used as const generic arguments", "1:11"},
      {"fn f(x: S<-x>) {}",
       "expressions must be enclosed in braces to be used as const generic arguments", "1:11"},
      // The body ends the item.
      {"fn f() {} x", "unexpected token", "1:11"},
  };
  testing::expect_errors(cases, fn_item);
}

// Fragments of macro_rules (`$vis`, `$abi:literal`) in invisible groups.
TEST(FnItems, InvisibleGroups) {
  const ShapeCase cases[] = {
      {"async extern $<\"C\"$> fn f() {}",
       "(Fn async (Abi extern « \"C\" ») fn (Name f) (ParamList ( )) (Block { }))"},
      {"$<pub$> fn f() {}", "(Fn (Visibility « pub ») fn (Name f) (ParamList ( )) (Block { }))"},
      {"$<$> fn f() {}", "(Fn (Visibility « ») fn (Name f) (ParamList ( )) (Block { }))"},
      {"$<pub(crate)$> async fn f() {}",
       "(Fn (Visibility « pub ( crate ) ») async fn (Name f) (ParamList ( )) (Block { }))"},
  };
  testing::expect_grouped_shapes(cases, fn_item);
}

// A `$b:block` body is read as the block it holds.
TEST(FnItems, BlockFragmentBody) {
  const testing::Outcome outcome = testing::parse_grouped("fn f() $<{ #![a] x }$>", fn_item);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(testing::compact(outcome.tree),
            "(Fn fn (Name f) (ParamList ( )) (Block { (InnerAttr # ! [ a ]) <raw> }))");
  EXPECT_EQ(outcome.printed, "fn f ( ) { # ! [ a ] x }");
}

// Reading an item creates no tokens.
TEST(FnItems, ReadingCreatesNoTokens) {
  auto source = testing::lex("async fn f(&self, Vec<u8>, x: [u8; N]) -> u8 { x }");
  syntax::Tree tree(source->tokens);
  const uint32_t size = source->tokens.size();
  syntax::Element fn;
  ASSERT_FALSE(syntax::parse_whole(tree, 0, source->end, source->call_site, fn_item, fn));
  EXPECT_EQ(source->tokens.size(), size);
}

}  // namespace
}  // namespace quorvel
