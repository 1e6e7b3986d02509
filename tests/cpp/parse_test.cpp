// The attribute's two inputs: its arguments and the annotated function.
#include "parse.h"

#include <gtest/gtest.h>

#include "support.h"
#include "syntax_cases.h"
#include "tree_dump.h"

namespace quorvel {
namespace {

using syntax::Parser;
using testing::ErrorCase;

// Fits RecursionArgs::parse to the one-argument form expect_errors takes. The parsed flags are
// dropped, since the error cases look only at message and position.
bool recursion_args(Parser& p) {
  RecursionArgs args;
  return RecursionArgs::parse(p, args);
}

// The same adapter for the annotated function. The item is dropped, and tests that go through
// parse_function read the printed text and tree from the Outcome instead.
bool async_item(Parser& p) {
  AsyncItem item;
  return AsyncItem::parse(p, item);
}

// A whole-stream parse of the arguments, as the entry point makes it.
bool parse_args(const char* text, RecursionArgs& args) {
  // The lambda captures args by reference, so the flags reach the caller. Only success is
  // returned; the message is lost, and the error table covers messages separately.
  return testing::parse(text, [&](Parser& p) { return RecursionArgs::parse(p, args); }).ok;
}

testing::Outcome parse_function(const char* text) { return testing::parse(text, async_item); }

struct ArgsCase {
  const char* args;
  bool send_bound;
  bool sync_bound;
};

// With no arguments the result is send_bound true and sync_bound false. `?Send` clears the first,
// `Sync` sets the second, in either order and with an optional trailing comma.
TEST(RecursionArgs, FlagsFollowTheArguments) {
  const ArgsCase cases[] = {
      {"", true, false},
      {"?Send", false, false},
      {"?Send,", false, false},
      {"Sync", true, true},
      {"Sync ,", true, true},
      {"?Send, Sync", false, true},
      {"Sync, ?Send", false, true},
      {"Sync, ?Send,", false, true},
      {"? Send", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Start from the opposite values, so a parse that sets nothing shows.
    RecursionArgs args;
    // For the empty input the expected pair is true and false, so parsing starts from false and
    // true. It passes only if parse writes both fields even when there is no argument to read.
    args.send_bound = !c.send_bound;
    args.sync_bound = !c.sync_bound;
    ASSERT_TRUE(parse_args(c.args, args));
    EXPECT_EQ(args.send_bound, c.send_bound);
    EXPECT_EQ(args.sync_bound, c.sync_bound);
  }
}

// An argument that does not start with `?` is reported as a missing `Sync`, even when it is
// `Send`. Two equal arguments are a duplicate, but three are too many whether or not one repeats:
// `Sync, ?Send, Sync` gets the count message. Neither of these two errors points at a token; both
// are placed at the call site.
TEST(RecursionArgs, Errors) {
  const ErrorCase cases[] = {
      {"?Sync", "failed to parse macro arguments: expected `Send`", "1:2"},
      {"Send", "failed to parse macro arguments: expected `Sync`", "1:1"},
      {"sync", "failed to parse macro arguments: expected `Sync`", "1:1"},
      {"r#Sync", "failed to parse macro arguments: expected `Sync`", "1:1"},
      {"?Send ?Send", "failed to parse macro arguments: expected `,`", "1:7"},
      {"Sync ?Send", "failed to parse macro arguments: expected `,`", "1:6"},
      {",", "failed to parse macro arguments: expected `Sync`", "1:1"},
      {"Sync,,", "failed to parse macro arguments: expected `Sync`", "1:6"},
      {"?Send, 1", "failed to parse macro arguments: expected `Sync`", "1:8"},
      {"(Sync)", "failed to parse macro arguments: expected `Sync`", "1:1"},
      {"?",
       "unexpected end of input, failed to parse macro arguments: unexpected end of input, "
       "expected `Send`",
       "call-site"},
      {"?Send, ?Send", "received duplicate argument: `?Send`", "call-site"},
      {"Sync, Sync", "received duplicate argument: `Sync`", "call-site"},
      {"Sync, Sync,", "received duplicate argument: `Sync`", "call-site"},
      {"Sync, ?Send, Sync", "received too many arguments", "call-site"},
      {"?Send, Sync, Sync", "received too many arguments", "call-site"},
      {"?Send, Sync, ?Send, Sync", "received too many arguments", "call-site"},
  };
  testing::expect_errors(cases, recursion_args);
}

// Accepted functions print back token for token.
TEST(AsyncItem, AcceptedFunctionsPrintBackUnchanged) {
  // Some rows sit close to rejected input. `self::A(x): self::A` starts with `self` but is a path
  // pattern, not a receiver, and `r#async` is a valid name where a plain `async` is refused.
  // Trailing commas are in the table because they must survive printing as well.
  const char* cases[] = {
      "async fn f() {}",
      "pub(crate) const async unsafe extern \"C\" fn f<'a, T: 'a>(x: &'a T) -> u8 where T: Clone "
      "{ 0 }",
      "async fn f(self: Box<Self>, mut v: Vec<u8>,) {}",
      "async fn f<'a>(&'a mut self) {}",
      "async fn f() { #![allow(dead_code)] g().await }",
      "#[inline] #[doc = \"x\"] async fn f() {}",
      "async extern fn f() {}",
      "async unsafe extern \"C\" fn f(x: i32, ...) {}",
      "async unsafe extern \"C\" fn f(x: i32, args: ...,) {}",
      "async unsafe extern \"C\" fn f(#[a] ...,) {}",
      "async fn f(self) {}",
      "async fn f(mut self) {}",
      "async fn f(&self, x: u8) {}",
      "async fn f(&mut self) {}",
      "async fn f(&'_ self) {}",
      "async fn f(#[a] &'static self) {}",
      "async fn f(mut self: Pin<&mut Self>) {}",
      "async fn f(self::A(x): self::A) {}",
      "async fn r#async() {}",
      "pub(in crate::a) async fn f<T>(x: T) where T: Send, {}",
      // The body is the compiler's to read.
      "async fn f() { let y = ; }",
      "async fn f() { #![a] builtin # offset_of(S, f) }",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto outcome = parse_function(text);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    // The printer spaces tokens in its own way, so the source is normalized before the two are
    // compared.
    EXPECT_EQ(outcome.printed, testing::normalize(text));
    // With a start position of 0, rfind can match only at index 0, so this tests that the dump
    // begins with `(Fn `.
    EXPECT_EQ(outcome.tree.rfind("(Fn ", 0), 0u) << outcome.tree;
  }
}

struct FragmentCase {
  const char* text;
  // Matched as a plain substring, so it may stop in the middle of a node: `(SelfParam self :
  // (PathType` leaves the rest of the type open.
  const char* fragment;  // expected somewhere in the tree dump
};

// Checks where tokens end up in the tree, which printing back cannot show. For example, the comma
// after `...` belongs to the VariadicParam node and not to the list around it.
TEST(AsyncItem, ParameterShapes) {
  const FragmentCase cases[] = {
      {"async fn f(&'a mut self) {}", "(SelfParam & (Lifetime ' a) mut self)"},
      {"async fn f(mut self) {}", "(SelfParam mut self)"},
      {"async fn f(self: Box<Self>) {}", "(SelfParam self : (PathType"},
      {"async fn f(x: i32, ...) {}", "(VariadicParam ...)"},
      {"async fn f(x: i32, ...,) {}", "(VariadicParam ... ,)"},
      {"async fn f(x: i32, a: ...) {}", "(VariadicParam (IdentPat"},
      // The async token stays a direct child of the Fn node, for the rewrite.
      {"const async unsafe fn f() {}", "(Fn const async unsafe fn (Name f)"},
      {"async fn f() { #![a] }", "(Block { (InnerAttr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = parse_function(c.text);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_NE(outcome.tree.find(c.fragment), std::string::npos) << outcome.tree;
  }
}

// A 2015 bare parameter type is held as `_: Type`, the created tokens
// carrying the type name's span.
TEST(AsyncItem, BareParameterTypeBecomesWildcardParam) {
  // Parsed by hand and not through parse_function, because the checks below need the node ids, the
  // tokens and the source that turns spans into positions.
  auto source = testing::lex("async fn f(&self, Vec<u8>) {}");
  syntax::Tree tree(source->tokens);
  Parser p(tree, 0, source->end, source->call_site);
  AsyncItem item;
  // The wildcard comes from this step. parse_fn_item on its own leaves a bare type as a Param
  // without pattern or colon, as the shapes in item_test.cpp show.
  ASSERT_TRUE(AsyncItem::parse(p, item));
  const syntax::NodeId params = tree.child(item.fn, syntax::NodeKind::ParamList);
  ASSERT_TRUE(params.valid());
  syntax::NodeId param;
  // The list also holds the parentheses, the comma and the receiver. Tokens are skipped before
  // as_node is called, and the receiver is a SelfParam, so the one Param left is the bare type.
  for (const auto& e : tree.children(params)) {
    if (e.is_node() && tree.kind(e.as_node()) == syntax::NodeKind::Param) param = e.as_node();
  }
  ASSERT_TRUE(param.valid());
  EXPECT_EQ(syntax::dump(tree, param).rfind("(Param (WildPat _) : (PathType", 0), 0u)
      << syntax::dump(tree, param);
  // In the order of the dump above: child 0 is the WildPat node, whose first child is the `_`
  // token, and child 1 is the `:` token itself.
  const auto children = tree.children(param);
  const syntax::NodeId wild = children[0].as_node();
  const syntax::Token* underscore = tree.token(tree.children(wild)[0]);
  const syntax::Token* colon = tree.token(children[1]);
  // The pointers are read for their spans next, so a null one has to end the test here.
  ASSERT_TRUE(underscore && colon);
  // Column 19 is the `V` of `Vec`: `async fn f(` fills columns 1 to 11, `&self,` 12 to 17, and a
  // space 18. Both created tokens point there, so a message about either lands on the type the
  // user wrote.
  EXPECT_EQ(source->position(underscore->span), "1:19");
  EXPECT_EQ(source->position(colon->span), "1:19");
}

// The position depends on which input runs out. At the end of the whole stream it is the call
// site, as for `async fn f()`, but inside a group it is the closing delimiter: in `async fn f(x)
// {}` the missing `:` is reported at 1:13, the `)`. The check for `async` comes after the grammar
// has accepted the function and has no token to blame, so it reports the call site too.
TEST(AsyncItem, Errors) {
  const ErrorCase cases[] = {
      {"", "unexpected end of input, expected `fn`", "call-site"},
      {"fn f() {}", "expected an async function", "call-site"},
      // Nothing in a body is an error of the macro's.
      {"fn f() { let y = ; }", "expected an async function", "call-site"},
      {"pub unsafe extern \"C\" fn f() {}", "expected an async function", "call-site"},
      // The grammar runs first: a malformed plain fn reports its own error.
      {"fn f(x: u8, &self) {}", "unexpected method receiver", "1:14"},
      // Qualifiers in their one order; anything else where `fn` is due.
      {"unsafe async fn f() {}", "expected `fn`", "1:8"},
      {"async const fn f() {}", "expected `fn`", "1:7"},
      {"extern \"C\" async fn f() {}", "expected `fn`", "1:12"},
      {"default async fn f() {}", "expected `fn`", "1:1"},
      {"async safe fn f() {}", "expected `fn`", "1:7"},
      {"async extern 1 fn f() {}", "expected `fn`", "1:14"},
      {"struct S;", "expected `fn`", "1:1"},
      {"pub struct T(u8);", "expected `fn`", "1:5"},
      {"mod m {}", "expected `fn`", "1:1"},
      {"const C: u8 = 0;", "expected `fn`", "1:7"},
      {"async", "unexpected end of input, expected `fn`", "call-site"},
      // Name and parameters.
      {"async fn async() {}", "expected identifier, found keyword `async`", "1:10"},
      {"async fn () {}", "expected identifier", "1:10"},
      {"async fn f {}", "expected parentheses", "1:12"},
      {"async fn f(x: u8 y: u8) {}", "expected `,`", "1:18"},
      {"async fn f(x) {}", "unexpected end of input, expected `:`", "1:13"},
      {"async fn f(&self: &Self) {}", "expected `,`", "1:17"},
      {"async fn f(x: u8, &self) {}", "unexpected method receiver", "1:20"},
      {"async fn f(A | B: u8) {}",
       "function parameters require top-level or-patterns in parentheses", "1:12"},
      {"async fn f(&self, self) {}", "unexpected second method receiver", "1:19"},
      {"async fn f(x: u8, self: Box<Self>) {}", "unexpected method receiver", "1:19"},
      // A receiver's lifetime obeys the lifetime rules (found by fuzzing).
      {"async fn f(&'mut self) {}", "lifetimes cannot use keyword names", "1:13"},
      {"async fn f(&'fn mut self) {}", "lifetimes cannot use keyword names", "1:13"},
      // After a receiver and a typed parameter, the second-receiver check wins.
      {"async fn f(self, x: u8, &mut self) {}", "unexpected second method receiver", "1:30"},
      // Tokens after a variadic are left for the leftover rule.
      {"async fn f(x: i32, ..., y: u8) {}", "unexpected token, expected `)`", "1:25"},
      {"async fn f(x: i32, ... y) {}", "expected `,`", "1:24"},
      // Body.
      {"async fn f(&self);", "expected curly braces", "1:18"},
      {"async fn f()", "unexpected end of input, expected curly braces", "call-site"},
      {"async fn f() -> {}", "expected type", "1:17"},
      // The leftover rule after a whole function.
      {"async fn f() {} x", "unexpected token", "1:17"},
      {"async fn f() {} [x]", "unexpected token", "1:17"},
  };
  // Each row must match in both message and position, so a change in the order of the parser's
  // checks shows up here even when the input is still rejected.
  testing::expect_errors(cases, async_item);
}

}  // namespace
}  // namespace quorvel
