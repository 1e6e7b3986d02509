// Expressions: precedence and associativity, every operand form, the
// struct-literal and `let` restrictions, error positions, deep input.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "syntax/grammar.h"
#include "syntax/host.h"
#include "syntax/output.h"
#include "syntax/printer.h"
#include "syntax_cases.h"

namespace quorvel {
namespace {

using testing::repeat;

using syntax::Parser;

// Gives the expression parser the plain signature that the table helpers and `parse_whole` take as
// a parse function.
bool expr(Parser& p) { return syntax::parse_expr(p); }
// The entry point for the head of an `if` or `while`, where `let` may be an operand. Through
// `expr` the same `let` is an error, as the rows for `let x = 1` show.
bool condition(Parser& p) { return syntax::parse_condition(p); }

using testing::ErrorCase;
using testing::ShapeCase;

// Takes the table by reference to an array, so the number of rows is deduced and a row can be
// added without touching a count. Tables that need another entry point pass it as the second
// argument.
template <size_t N>
void expect_expr_shapes(const ShapeCase (&cases)[N], testing::ParseFn parse_fn = expr) {
  // The compact form prints literals and plain one-segment paths bare, so `a + b` reads
  // `(BinaryExpr a + b)`. A path with several segments or an attribute keeps its full PathExpr
  // node.
  testing::expect_shapes(cases, parse_fn, testing::compact_expr);
}

// The parentheses of the expected text carry the result: the operator that binds tighter sits in
// the inner node. `a - b - c` nests to the left and `a = b = c` to the right, so swapping the two
// rules shows up at once.
TEST(Expressions, PrecedenceAndAssociativity) {
  // Note `a & b == c`, which groups as `(a & b) == c` in Rust, unlike in C. In `a && &&b` position
  // alone decides: after an operand `&&` is the binary operator, and where an operand is due it is
  // two borrows.
  const ShapeCase cases[] = {
      {"1 + 2 * 3", "(BinaryExpr 1 + (BinaryExpr 2 * 3))"},
      {"1 * 2 + 3", "(BinaryExpr (BinaryExpr 1 * 2) + 3)"},
      {"a - b - c", "(BinaryExpr (BinaryExpr a - b) - c)"},
      {"a / b % c", "(BinaryExpr (BinaryExpr a / b) % c)"},
      {"a << b + c", "(BinaryExpr a << (BinaryExpr b + c))"},
      {"a >> b << c", "(BinaryExpr (BinaryExpr a >> b) << c)"},
      {"a | b ^ c & d", "(BinaryExpr a | (BinaryExpr b ^ (BinaryExpr c & d)))"},
      {"a & b == c", "(BinaryExpr (BinaryExpr a & b) == c)"},
      {"a == b && c != d", "(BinaryExpr (BinaryExpr a == b) && (BinaryExpr c != d))"},
      {"a || b && c", "(BinaryExpr a || (BinaryExpr b && c))"},
      {"a && b || c", "(BinaryExpr (BinaryExpr a && b) || c)"},
      {"a <= b || a >= c", "(BinaryExpr (BinaryExpr a <= b) || (BinaryExpr a >= c))"},
      {"a < b && b > c", "(BinaryExpr (BinaryExpr a < b) && (BinaryExpr b > c))"},
      {"a = b = c", "(AssignExpr a = (AssignExpr b = c))"},
      {"a += b * c", "(AssignExpr a += (BinaryExpr b * c))"},
      {"a <<= b >>= c", "(AssignExpr a <<= (AssignExpr b >>= c))"},
      {"a + b = c", "(AssignExpr (BinaryExpr a + b) = c)"},
      {"x |= y ^= z", "(AssignExpr x |= (AssignExpr y ^= z))"},
      // Casts bind tighter than every binary operator, looser than unary ones.
      {"x as u8 + 1", "(BinaryExpr (CastExpr x as u8) + 1)"},
      {"a * b as f64", "(BinaryExpr a * (CastExpr b as f64))"},
      {"-x as u8 as u16", "(CastExpr (CastExpr (UnaryExpr - x) as u8) as u16)"},
      {"&x as *const u8", "(CastExpr (RefExpr & x) as (PtrType * const u8))"},
      // Unary operators apply to the whole postfix chain.
      {"-a * b", "(BinaryExpr (UnaryExpr - a) * b)"},
      {"-a.b()", "(UnaryExpr - (MethodCallExpr a . (PathSegment b) (ArgList ( ))))"},
      {"!a?", "(UnaryExpr ! (TryExpr a ?))"},
      {"*a.b[0]", "(UnaryExpr * (IndexExpr (FieldExpr a . b) [ 0 ]))"},
      {"!-*x", "(UnaryExpr ! (UnaryExpr - (UnaryExpr * x)))"},
      // Borrows: `&&` is two of them; `raw` is a borrow kind only before
      // `const`/`mut`.
      {"&&x", "(RefExpr & (RefExpr & x))"},
      {"&mut *x", "(RefExpr & mut (UnaryExpr * x))"},
      {"&raw const x", "(RefExpr & raw const x)"},
      {"&raw mut x", "(RefExpr & raw mut x)"},
      {"&raw", "(RefExpr & raw)"},
      {"a && &&b", "(BinaryExpr a && (RefExpr & (RefExpr & b)))"},
      {"a & &b", "(BinaryExpr a & (RefExpr & b))"},
      // Ranges: below `||`, above assignment; start and end optional.
      {"a..b", "(RangeExpr a .. b)"},
      {"..", "(RangeExpr ..)"},
      {"a..", "(RangeExpr a ..)"},
      {"..b", "(RangeExpr .. b)"},
      {"..=b", "(RangeExpr ..= b)"},
      {"a..=b", "(RangeExpr a ..= b)"},
      {"a + 1..b * 2", "(RangeExpr (BinaryExpr a + 1) .. (BinaryExpr b * 2))"},
      {"a || b..c", "(RangeExpr (BinaryExpr a || b) .. c)"},
      {"..a || b", "(RangeExpr .. (BinaryExpr a || b))"},
      {"x = a..b", "(AssignExpr x = (RangeExpr a .. b))"},
      {"x = ..", "(AssignExpr x = (RangeExpr ..))"},
      {"&..x", "(RefExpr & (RangeExpr .. x))"},
  };
  expect_expr_shapes(cases);
}

// Covers what can stand between operators, with the postfix forms that extend it. Several rows
// differ by one token only: `(a)` is a ParenExpr, while the comma in `(a,)` makes a tuple.
TEST(Expressions, Operands) {
  // Tuple fields depend on the lexer: in `x.0.1` it yields the single literal `0.1`, so there is
  // one FieldExpr, and `x.0.1.2` gives two, for `0.1` and `2`. The row `a != b` sits among the
  // macro calls because a path followed by `!` could otherwise be taken for one.
  const ShapeCase cases[] = {
      {"1", "1"},
      {"true", "true"},
      {"\"s\"", "\"s\""},
      {"_", "(UnderscoreExpr _)"},
      {"a::b", "(PathExpr (Path (PathSegment a) :: (PathSegment b)))"},
      {"self", "self"},
      {"<T as Tr>::f()",
       "(CallExpr (PathExpr (QPath (QSelf < T as (Path (PathSegment Tr)) >) :: (PathSegment f))) "
       "(ArgList ( )))"},
      {"Vec::<u8>::new()",
       "(CallExpr (PathExpr (Path (PathSegment Vec :: (GenericArgs < u8 >)) :: (PathSegment new))) "
       "(ArgList ( )))"},
      // Tuples, parentheses, arrays.
      {"()", "(TupleExpr ( ))"},
      {"(a)", "(ParenExpr ( a ))"},
      {"(a,)", "(TupleExpr ( a , ))"},
      {"(a, b)", "(TupleExpr ( a , b ))"},
      {"[]", "(ArrayExpr [ ])"},
      {"[1, 2,]", "(ArrayExpr [ 1 , 2 , ])"},
      {"[0; n]", "(ArrayExpr [ 0 ; n ])"},
      // Postfix forms.
      {"f(a, b,)", "(CallExpr f (ArgList ( a , b , )))"},
      {"x.f::<T>(1)",
       "(MethodCallExpr x . (PathSegment f :: (GenericArgs < T >)) (ArgList ( 1 )))"},
      {"x.y.z", "(FieldExpr (FieldExpr x . y) . z)"},
      {"x.0", "(FieldExpr x . 0)"},
      {"x.0.1", "(FieldExpr x . 0.1)"},
      {"x.0.1.2", "(FieldExpr (FieldExpr x . 0.1) . 2)"},
      {"x.0.f()", "(MethodCallExpr (FieldExpr x . 0) . (PathSegment f) (ArgList ( )))"},
      {"f(x).await?", "(TryExpr (AwaitExpr (CallExpr f (ArgList ( x ))) . await) ?)"},
      {"a[i][j]", "(IndexExpr (IndexExpr a [ i ]) [ j ])"},
      {"x.r#type", "(FieldExpr x . r#type)"},
      // Struct literals.
      {"S { a, b: 1, ..base }",
       "(StructExpr (Path (PathSegment S)) { (FieldInit a) , (FieldInit b : 1) , .. base })"},
      {"S { 0: x, }", "(StructExpr (Path (PathSegment S)) { (FieldInit 0 : x) , })"},
      {"S { .. }", "(StructExpr (Path (PathSegment S)) { .. })"},
      {"S {}", "(StructExpr (Path (PathSegment S)) { })"},
      {"S { #[cfg(x)] a }", "(StructExpr (Path (PathSegment S)) { (FieldInit #[..] a) })"},
      {"<S as T>::A { x: 1 }",
       "(StructExpr (QPath (QSelf < S as (Path (PathSegment T)) >) :: (PathSegment A)) { "
       "(FieldInit x : 1) })"},
      // Macro calls.
      {"m!(a, b)", "(MacroExpr (MacroCall (Path (PathSegment m)) ! <raw>))"},
      {"vec![1].len()",
       "(MethodCallExpr (MacroExpr (MacroCall (Path (PathSegment vec)) ! <raw>)) . (PathSegment "
       "len) (ArgList ( )))"},
      {"a::m! {}", "(MacroExpr (MacroCall (Path (PathSegment a) :: (PathSegment m)) ! <raw>))"},
      {"a != b", "(BinaryExpr a != b)"},
      // The 2015 edition's `try!`, whose name is a keyword since.
      {"try!(x)?", "(TryExpr (MacroExpr (MacroCall (Path (PathSegment try)) ! <raw>)) ?)"},
      // Blocks.
      {"{ 1 }", "(BlockExpr (Block { 1 }))"},
      {"unsafe { f() }", "(BlockExpr unsafe (Block { (CallExpr f (ArgList ( ))) }))"},
      {"async move {}", "(BlockExpr async move (Block { }))"},
      {"const { 1 }", "(BlockExpr const (Block { 1 }))"},
      {"'a: {}", "(BlockExpr (Label (Lifetime ' a) :) (Block { }))"},
      // Attributes attach to the leftmost operand.
      {"#[a] x + y", "(BinaryExpr (PathExpr #[..] (Path (PathSegment x))) + y)"},
      {"_ = f()", "(AssignExpr (UnderscoreExpr _) = (CallExpr f (ArgList ( ))))"},
      {"(a, _) = (1, 2)",
       "(AssignExpr (TupleExpr ( a , (UnderscoreExpr _) )) = (TupleExpr ( 1 , 2 )))"},
  };
  expect_expr_shapes(cases);
}

// These forms share the problem of where an expression ends. The head of an `if`, `while`, `for`
// or `match` must leave the following brace to the body, and `return`, `break` and `yield` are
// followed by an expression that the first two can do without.
TEST(Expressions, ControlFlowAndClosures) {
  // In `if x == S {}` the braces are the body, so `S` stays a path; parentheses or an argument
  // list lift that restriction. After `break`, `'a 1` is a label and a value, but the colon in
  // `'a: loop {}` makes the label part of the loop that is the value. A match arm keeps its comma
  // in its own node, and an arm with a block body may go without.
  const ShapeCase cases[] = {
      {"if a { b } else if c { d } else { e }",
       "(IfExpr if a (BlockExpr (Block { b })) else (IfExpr if c (BlockExpr (Block { d })) else "
       "(BlockExpr (Block { e }))))"},
      {"if x == S {}", "(IfExpr if (BinaryExpr x == S) (BlockExpr (Block { })))"},
      {"if (S {}) == x {}",
       "(IfExpr if (BinaryExpr (ParenExpr ( (StructExpr (Path (PathSegment S)) { }) )) == x) "
       "(BlockExpr (Block { })))"},
      {"if f(S {}) {}",
       "(IfExpr if (CallExpr f (ArgList ( (StructExpr (Path (PathSegment S)) { }) ))) (BlockExpr "
       "(Block { })))"},
      {"while let Some(x) = it.next() {}",
       "(WhileExpr while (LetExpr let (TupleStructPat ..) = "
       "(MethodCallExpr it . (PathSegment next) (ArgList ( )))) (BlockExpr (Block { })))"},
      {"'a: loop { break 'a 1 }",
       "(LoopExpr (Label (Lifetime ' a) :) loop (BlockExpr (Block { (BreakExpr break (Lifetime ' "
       "a) 1) })))"},
      {"for x in 0.. {}", "(ForExpr for x in (RangeExpr 0 ..) (BlockExpr (Block { })))"},
      {"for x in v {}", "(ForExpr for x in v (BlockExpr (Block { })))"},
      {"match x { A => 1, B | C if c => {} _ => 2 }",
       "(MatchExpr match x { (MatchArm A => 1 ,) (MatchArm (OrPat B | C) if c => (BlockExpr "
       "(Block { }))) (MatchArm (WildPat _) => 2) })"},
      {"match x { _ => {}, }",
       "(MatchExpr match x { (MatchArm (WildPat _) => (BlockExpr (Block { })) ,) })"},
      {"match x { _ => if a {} else {} }",
       "(MatchExpr match x { (MatchArm (WildPat _) => (IfExpr if a (BlockExpr (Block { })) else "
       "(BlockExpr (Block { })))) })"},
      // A guard may hold a struct literal; the scrutinee may not.
      {"match x { y if y == S { a: 1 } => 0 }",
       "(MatchExpr match x { (MatchArm y if (BinaryExpr y == (StructExpr (Path (PathSegment S)) { "
       "(FieldInit a : 1) })) => 0) })"},
      {"|x| x + 1", "(ClosureExpr (ClosureParams | (ClosureParam x) |) (BinaryExpr x + 1))"},
      {"|| a = b", "(ClosureExpr (ClosureParams ||) (AssignExpr a = b))"},
      {"move |a, b: u8,| a",
       "(ClosureExpr move (ClosureParams | (ClosureParam a) , (ClosureParam b : u8) , |) a)"},
      {"async move || {}", "(ClosureExpr async move (ClosureParams ||) (BlockExpr (Block { })))"},
      {"for<'a> static move |x: &'a u8| x",
       "(ClosureExpr (ForBinder ..) static move (ClosureParams | (ClosureParam x : (RefType & "
       "(Lifetime ' a) u8)) |) x)"},
      {"|| -> u8 { 1 }",
       "(ClosureExpr (ClosureParams ||) (RetType -> u8) (BlockExpr (Block { 1 })))"},
      {"|x| |y| x",
       "(ClosureExpr (ClosureParams | (ClosureParam x) |) (ClosureExpr "
       "(ClosureParams | (ClosureParam y) |) x))"},
      {"return a + b", "(ReturnExpr return (BinaryExpr a + b))"},
      {"return", "(ReturnExpr return)"},
      {"break", "(BreakExpr break)"},
      {"break 'a: loop {}",
       "(BreakExpr break (LoopExpr (Label (Lifetime ' a) :) loop (BlockExpr (Block { }))))"},
      {"continue 'a", "(ContinueExpr continue (Lifetime ' a))"},
      {"yield x", "(YieldExpr yield x)"},
      {"async {} - 1", "(BinaryExpr (BlockExpr async (Block { })) - 1)"},
      {"match x {}.len()",
       "(MethodCallExpr (MatchExpr match x { }) . (PathSegment len) (ArgList ( )))"},
  };
  expect_expr_shapes(cases);
}

// The value of a `let` ends before `&&`, so that further conditions can follow it: `let Some(x) =
// a && x > 0` is a BinaryExpr with the LetExpr on its left. Tighter operators stay inside, as in
// `let A | B = x == y`, where the whole comparison is the value.
TEST(Expressions, LetChainsInConditions) {
  const ShapeCase cases[] = {
      {"let Some(x) = a && x > 0",
       "(BinaryExpr (LetExpr let (TupleStructPat ..) = a) && "
       "(BinaryExpr x > 0))"},
      {"let a = b && let c = d", "(BinaryExpr (LetExpr let a = b) && (LetExpr let c = d))"},
      {"let A | B = x == y", "(LetExpr let (OrPat A | B) = (BinaryExpr x == y))"},
      {"x && let y = z", "(BinaryExpr x && (LetExpr let y = z))"},
  };
  // The condition entry point has to be passed here. With the default one, a `let` operand is
  // rejected before any chain is formed.
  expect_expr_shapes(cases, condition);
}

// Pins both the message and the place it points to, since users see both. Places are line and
// column counted from 1; when the text runs out at the top level there is no token to point at and
// the call site is used.
TEST(Expressions, Errors) {
  // Inside a group, running out points at the closing delimiter: `S { 0 }` fails at 1:7, its `}`.
  // A chained comparison is reported at the second operator even with arithmetic between, so `a ==
  // b + c != d` gives 1:12. In `match S { a } {}` the first braces are taken as the match body, so
  // `a` is a pattern and the parser asks for `=>`.
  const ErrorCase cases[] = {
      {"a < b < c", "comparison operators cannot be chained", "1:7"},
      {"a == b == c", "comparison operators cannot be chained", "1:8"},
      {"a < b > c", "comparison operators cannot be chained", "1:7"},
      {"a == b + c != d", "comparison operators cannot be chained", "1:12"},
      {"x as u8 < y",
       "`<` is interpreted as a start of generic arguments for `u8`, not a comparison", "1:9"},
      {"x as a::B << y", "`<<` is interpreted as a start of generic arguments for `B`, not a shift",
       "1:11"},
      {"1 +", "unexpected end of input, expected expression", "call-site"},
      {"f(a b)", "expected `,`", "1:5"},
      {"(a b)", "expected `,`", "1:4"},
      {"[a; b c]", "unexpected token, expected `]`", "1:7"},
      {"x[a b]", "unexpected token, expected `]`", "1:5"},
      {"a..=", "inclusive range with no end", "1:2"},
      {"..=", "inclusive range with no end", "1:1"},
      {"a...b", "unexpected token: `...`", "1:2"},
      {"a..b..c", "unexpected token", "1:5"},
      {"x.", "unexpected end of input, expected identifier", "call-site"},
      {"x.fn", "expected identifier, found keyword `fn`", "1:3"},
      {"x.f::<u8>", "unexpected end of input, expected parentheses", "call-site"},
      {"x.f::g()", "expected `<`", "1:6"},
      {"fn", "expected expression, found keyword `fn`", "1:1"},
      {"+1", "expected expression", "1:1"},
      {"let x = 1", "expected expression, found `let` statement", "1:1"},
      {"(let x = 1)", "expected expression, found `let` statement", "1:2"},
      {"if x {} else y", "expected curly braces", "1:14"},
      {"if x y {}", "expected curly braces", "1:6"},
      {"if x == S { a: 1 } {}", "expected `;`", "1:14"},
      {"match S { a } {}", "unexpected end of input, expected `=>`", "1:13"},
      {"S { 0 }", "unexpected end of input, expected `:`", "1:7"},
      {"S { a: 1, ..b, }", "unexpected token, expected `}`", "1:14"},
      {"S { fn }", "expected identifier, found keyword `fn`", "1:5"},
      {"'a: x", "expected `while`, `for`, `loop` or `{` after a label", "1:5"},
      {"'a loop {}", "expected `:`", "1:4"},
      {"match x { A => 1 B => 2 }", "expected `,`", "1:18"},
      {"match x { A => m! {} B => 2 }", "expected `,`", "1:22"},
      {"|| -> u8 x", "expected curly braces", "1:10"},
      {"|a b| a", "expected `,`", "1:4"},
      {"move x", "expected `|`", "1:6"},
      {"unsafe x", "expected curly braces", "1:8"},
      {"x as u8.f()", "unexpected token", "1:8"},
  };
  testing::expect_errors(cases, expr);
}

// The spacing of printed punctuation: operators of several characters must
// stay joint, or the compiler would read them apart.
TEST(Expressions, OperatorsPrintJoint) {
  // The second field holds the expected printed text here, not a tree. A space separates two
  // tokens unless the first is joint, so `..=` stays one word, while the two borrows of `&&x`
  // print as `& & x`.
  const ShapeCase cases[] = {
      {"a..=b", "a ..= b"}, {"a <<= 2", "a <<= 2"},
      {"a && b", "a && b"}, {"|| x", "|| x"},
      {"&&x", "& & x"},     {"a != b", "a != b"},
      {"x..", "x .."},      {"f::<u8>()", "f :: < u8 > ( )"},
      {"a.0.1", "a . 0.1"}, {"a >= b", "a >= b"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto source = testing::lex(c.text);
    ASSERT_TRUE(source->lex_error.empty());
    // The call is built from the connection, so the connection comes first; as locals they both
    // last through parsing and printing and are destroyed in reverse order.
    syntax::HostConnection host{source->call_site};
    syntax::HostCall call(host);
    syntax::Tree tree(source->tokens);
    syntax::Element element;
    // The parse has to use up the range from 0 to `end`, so a row whose tail is left over fails
    // here instead of printing a shortened expression.
    auto error = syntax::parse_whole(tree, 0, source->end, source->call_site, expr, element);
    // The message is evaluated only when the assertion fails, so `error` is dereferenced only when
    // it holds one.
    ASSERT_FALSE(error) << error->display();
    syntax::OutputStream out;
    syntax::print(tree, element, out);
    // Passing true makes the joined text show spacing: joint punctuation is written without a gap.
    // An operator whose characters lost their joint mark would appear split and fail the
    // comparison.
    EXPECT_EQ(testing::joined(out, true), c.tree);
  }
}

// A chain grows by one link at a time without opening a new nesting level, so its length must
// count neither against the stack nor against the depth limit. Parsing each link by recursion
// would break one or the other at these lengths.
TEST(Expressions, LongChainsAreIterative) {
  // The first four texts repeat a binary operator, a method call, `?` and a cast. The `else if`
  // chain is shorter, and its tree nests to the right, each IfExpr inside the `else` of the one
  // before, yet it must be accepted as well.
  constexpr size_t n = 100000;
  const std::string cases[] = {
      "1" + repeat(" + 1", n),
      "x" + repeat(".f()", n),
      "x" + repeat("?", n),
      "x" + repeat(" as u8", n),
      "if a {}" + repeat(" else if a {}", 10000) + " else {}",
  };
  for (const std::string& text : cases) {
    auto outcome = testing::parse(text, expr);
    // Only the first 40 characters go into the message, as the texts run to hundreds of thousands.
    EXPECT_TRUE(outcome.ok) << text.substr(0, 40) << ": " << outcome.error;
  }
}

// The counterpart of the long chains: here each repetition puts one expression inside another, so
// depth grows with length. The parser must give up with an error before the stack runs out.
TEST(Expressions, DeepNestingIsAnErrorNotACrash) {
  // All these texts would be valid if shorter, with brackets balanced and operands present, so
  // depth is the only thing to complain about. `a = ` belongs here and ` + 1` does not, because
  // assignment nests to the right. `.. ` needs no operand at the end, since a bare `..` is an
  // expression.
  constexpr size_t n = 100000;
  const std::string cases[] = {
      repeat("-", n) + "x",
      repeat("(", n) + "x" + repeat(")", n),
      repeat("[", n) + repeat("]", n),
      repeat("a = ", n) + "b",
      repeat("|x| ", n) + "x",
      repeat(".. ", n),
      repeat("{", n) + repeat("}", n),
  };
  for (const std::string& text : cases) {
    auto outcome = testing::parse(text, expr);
    EXPECT_FALSE(outcome.ok) << text.substr(0, 40);
    // The exact message matters: any other syntax error would also make `ok` false and hide a
    // limit that is not reached.
    EXPECT_EQ(outcome.error, "nesting too deep") << text.substr(0, 40);
  }
}

// Checks the lookahead alone, without parsing the text. `if` and `match` are true although they
// are incomplete by themselves.
TEST(Expressions, StartTokens) {
  struct Case {
    const char* text;
    bool starts;
  };
  // `_` is false here even though `parse_expr` accepts it as an operand, so a caller that asks
  // `at_expr_start` first sees no expression there. `fn` and `else` are false because a keyword
  // counts only if an expression can begin with it.
  const Case cases[] = {
      {"x", true},    {"1", true},      {"()", true},     {"-x", true},  {"!x", true},
      {"*x", true},   {"&x", true},     {"|x| x", true},  {"..", true},  {"<T>::f", true},
      {"::a", true},  {"#[a] x", true}, {"'a: {}", true}, {"if", true},  {"match", true},
      {"self", true}, {"return", true}, {"async", true},  {"fn", false}, {"=", false},
      {",", false},   {"_", false},     {"else", false},  {"?", false},  {"=>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto source = testing::lex(c.text);
    syntax::Tree tree(source->tokens);
    // A fresh parser stands on the first token, with `end` as its limit, so each row tests the
    // tokens at the very start of its text.
    Parser p(tree, 0, source->end, source->call_site);
    EXPECT_EQ(syntax::at_expr_start(p), c.starts);
  }
}

}  // namespace
}  // namespace quorvel
