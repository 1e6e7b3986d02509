// Blocks and statements: where a statement ends, let-else, items and macro
// calls in blocks, the block's value, error positions.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "syntax/grammar.h"
#include "syntax/host.h"
#include "syntax_cases.h"

namespace quorvel {
namespace {

using testing::repeat;

using syntax::Parser;

bool block(Parser& p) { return syntax::parse_block(p); }

using testing::ShapeCase;

TEST(Statements, WhereStatementsEnd) {
  const ShapeCase cases[] = {
      {"{}", "(Block { })"},
      {"{ ; ; }", "(Block { (EmptyStmt ;) (EmptyStmt ;) })"},
      {"{ x = 1; y }", "(Block { (ExprStmt (AssignExpr x = 1) ;) y })"},
      // A block-like expression ends its statement; `*x = 1` is the next.
      {"{ if c {} *x = 1; }",
       "(Block { (ExprStmt (IfExpr if c (BlockExpr (Block { })))) (ExprStmt (AssignExpr (UnaryExpr "
       "* x) = 1) ;) })"},
      {"{ match x {} - 1 }", "(Block { (ExprStmt (MatchExpr match x { })) (UnaryExpr - 1) })"},
      {"{ {} (a) }", "(Block { (ExprStmt (BlockExpr (Block { }))) (ParenExpr ( a )) })"},
      {"{ loop {} [1] }",
       "(Block { (ExprStmt (LoopExpr loop (BlockExpr (Block { })))) (ArrayExpr [ 1 ]) })"},
      {"{ 'a: while x {} y }",
       "(Block { (ExprStmt (WhileExpr (Label (Lifetime ' a) :) while x (BlockExpr (Block { "
       "})))) y })"},
      // `.` and `?` continue it.
      {"{ match x {}.len() }",
       "(Block { (MethodCallExpr (MatchExpr match x { }) . (PathSegment len) (ArgList ( ))) })"},
      {"{ unsafe { f() }? ; }",
       "(Block { (ExprStmt (TryExpr (BlockExpr unsafe (Block { (CallExpr f (ArgList ( ))) })) ?) "
       ";) })"},
      {"{ if a {} else {}; }",
       "(Block { (ExprStmt (IfExpr if a (BlockExpr (Block { })) else (BlockExpr (Block { }))) ;) "
       "})"},
      // An async block is an ordinary operand.
      {"{ async {} - 1 }", "(Block { (BinaryExpr (BlockExpr async (Block { })) - 1) })"},
      // Inside an operand, block-like expressions continue: `x = match..`.
      {"{ x = match y {} - 1; }",
       "(Block { (ExprStmt (AssignExpr x = (BinaryExpr (MatchExpr match y { }) - 1)) ;) })"},
      // The block's value may be block-like.
      {"{ if a { 1 } else { 2 } }",
       "(Block { (IfExpr if a (BlockExpr (Block { 1 })) else (BlockExpr (Block { 2 }))) })"},
      {"{ #![allow(x)] 1 }", "(Block { #![..] 1 })"},
  };
  testing::expect_shapes(cases, block, testing::compact_stmt);
}

TEST(Statements, LetMacrosItemsAttributes) {
  const ShapeCase cases[] = {
      {"{ let x; }", "(Block { (LetStmt let x ;) })"},
      {"{ let x: u8 = 1; }", "(Block { (LetStmt let x : u8 = 1 ;) })"},
      {"{ let Some(x) = y else { return }; }",
       "(Block { (LetStmt let (TupleStructPat ..) = y else (Block { "
       "(ReturnExpr return) }) ;) })"},
      {"{ let x = f(if a {} else {}) else { return }; }",
       "(Block { (LetStmt let x = (CallExpr f (ArgList ( (IfExpr if a (BlockExpr (Block { })) else "
       "(BlockExpr (Block { }))) ))) else (Block { (ReturnExpr return) }) ;) })"},
      // Macro calls: braced ones end the statement unless `.` or `?` follows.
      {"{ m!{} - 1 }", "(Block { (MacroStmt m!) (UnaryExpr - 1) })"},
      {"{ m!{} .x(); }",
       "(Block { (ExprStmt (MethodCallExpr (MacroExpr m!) . (PathSegment x) (ArgList ( ))) ;) })"},
      {"{ m!(); n![] }", "(Block { (MacroStmt m! ;) (MacroExpr n!) })"},
      {"{ m!() }", "(Block { (MacroExpr m!) })"},
      {"{ m!().x }", "(Block { (FieldExpr (MacroExpr m!) . x) })"},
      {"{ m!() + 1; }", "(Block { (ExprStmt (BinaryExpr (MacroExpr m!) + 1) ;) })"},
      {"{ a::m! {} b }",
       "(Block { (MacroStmt (MacroCall (Path (PathSegment a) :: (PathSegment m)) ! <raw>)) b })"},
      {"{ #[cfg(x)] m!(); }", "(Block { (MacroStmt #[..] m! ;) })"},
      // `if !(x) {}` is no macro call, nor is `a != (b)`.
      {"{ if !(x) {} a != (b) }",
       "(Block { (ExprStmt (IfExpr if (UnaryExpr ! (ParenExpr ( x ))) (BlockExpr (Block { "
       "})))) (BinaryExpr a != (ParenExpr ( b ))) })"},
      // Attributes on statements and expressions.
      {"{ #[cfg(x)] let a = 1; #[allow(x)] {} }",
       "(Block { (LetStmt #[..] let a = 1 ;) (BlockExpr #[..] (Block "
       "{ })) })"},
      {"{ #[a] x + 1; }",
       "(Block { (ExprStmt (BinaryExpr (PathExpr #[..] (Path (PathSegment x))) + 1) "
       ";) })"},
  };
  testing::expect_shapes(cases, block, testing::compact_stmt);
}

// Items in blocks are parsed by the item grammar; only the statement kind
// and the round trip are checked here.
TEST(Statements, ItemsInBlocks) {
  const char* cases[] = {
      "{ fn f() {} }",
      "{ struct S; let x = S; }",
      "{ #[derive(Debug)] struct S { a: u8 } }",
      "{ use a::b; }",
      "{ const N: usize = 1; }",
      "{ static X: u8 = 1; }",
      "{ unsafe fn f() {} }",
      "{ impl S {} }",
      "{ macro_rules! m { () => {} } }",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto outcome = testing::parse(text, block);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_NE(outcome.tree.find("(ItemStmt"), std::string::npos) << outcome.tree;
    EXPECT_EQ(outcome.printed, testing::normalize(text));
  }
}

TEST(Statements, BlockLikeKeywordsAreNotItems) {
  const ShapeCase cases[] = {
      {"{ unsafe {} }", "(Block { (BlockExpr unsafe (Block { })) })"},
      {"{ const {} }", "(Block { (BlockExpr const (Block { })) })"},
      {"{ async move {} }", "(Block { (BlockExpr async move (Block { })) })"},
      {"{ static || {} }",
       "(Block { (ClosureExpr static (ClosureParams ||) (BlockExpr (Block { }))) })"},
      {"{ union.f() }", "(Block { (MethodCallExpr union . (PathSegment f) (ArgList ( ))) })"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = testing::parse(c.text, block);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_EQ(testing::compact_stmt(outcome.tree), c.tree);
  }
}

TEST(Statements, Errors) {
  struct Case {
    const char* text;
    const char* error;
    const char* at;
  };
  const Case cases[] = {
      {"{ a b }", "expected `;`", "1:5"},
      {"{ let x = 1 }", "unexpected end of input, expected `;`", "1:13"},
      {"{ m!() x }", "expected `;`", "1:8"},
      {"{ m! x }", "expected `(`, `[` or `{`", "1:6"},
      {"{ let x = if a { b } else { c } else { return }; }",
       "right curly brace `}` before `else` in a `let...else` statement not allowed", "1:31"},
      {"{ let x = S {} else { return }; }",
       "right curly brace `}` before `else` in a `let...else` statement not allowed", "1:14"},
      {"{ let x = a && b else { return }; }",
       "a `&&` expression cannot be directly assigned in `let...else`", "1:18"},
      {"{ let A | B = x; }", "top-level or-patterns are not allowed in `let` bindings", "1:7"},
      {"{ #[a] }", "unexpected end of input, expected statement after outer attribute", "1:8"},
      {"{ #[a]; }", "expected statement after outer attribute", "1:7"},
      {"{ let = 1; }", "expected pattern", "1:7"},
      {"{ x y = 1; }", "expected `;`", "1:5"},
      {"x", "expected curly braces", "1:1"},
      {"{ let x = 1 else {} }", "unexpected end of input, expected `;`", "1:21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = testing::parse(c.text, block);
    ASSERT_FALSE(outcome.ok) << outcome.tree;
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.at, c.at);
  }
}

// Macro fragments reach the parser as invisible groups. The text writes
// one as `$(...)`; the buffer gets an invisible group in its place.
TEST(Statements, InvisibleGroupsFromMacroFragments) {
  const ShapeCase cases[] = {
      // `$e:expr` keeps its grouping: `$e * c` with `$e` = `a + b`.
      {"{ $<a + b$> * c }", "(Block { (BinaryExpr (GroupExpr « (BinaryExpr a + b) ») * c) })"},
      // `$s:stmt` holding a `let` has no `;` of its own.
      {"{ $<let x = 1$>; x }", "(Block { (GroupStmt « (LetStmt let x = 1) » ;) x })"},
      // `$b:block` as a statement is block-like.
      {"{ $<{ a }$> - 1 }",
       "(Block { (ExprStmt (GroupExpr « (BlockExpr (Block { a })) »)) (UnaryExpr - 1) })"},
      {"{ $<fn f() {}$> }", "(Block { (ItemStmt (GroupItem ..)) })"},
      {"{ $<1$>.f() }",
       "(Block { (MethodCallExpr (GroupExpr « 1 ») . (PathSegment f) (ArgList ( ))) })"},
      // `$p:path` as the path of a struct literal.
      {"{ $<a::S$> { x: 1 } }",
       "(Block { (StructExpr (Path « (Path (PathSegment a) :: (PathSegment S)) ») { (FieldInit x "
       ": 1) }) })"},

      // A `$body:block` where a block is due is that Block itself.
      {"$<{ a }$>", "(Block { a })"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto outcome = testing::parse_grouped(c.text, block);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(testing::compact_stmt(outcome.tree), c.tree);
  }
}

TEST(Statements, ManyStatementsAndDeepBlocks) {
  constexpr size_t n = 100000;
  auto many = testing::parse("{" + repeat("x = 1; ", n) + "}", block);
  EXPECT_TRUE(many.ok) << many.error;
  auto deep = testing::parse(repeat("{", n) + repeat("}", n), block);
  EXPECT_EQ(deep.error, "nesting too deep");
}

}  // namespace
}  // namespace quorvel
