// Items: what may stand in a module, a block or a trait, impl or extern
// body, and where a statement starts one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support.h"
#include "syntax/grammar.h"

namespace quorvel {
namespace {

using syntax::Delim;
using syntax::Parser;

struct AcceptedCase {
  const char* text;
  const char* kind;  // the item node's kind
};

// Every accepted item prints back token for token.
TEST(Items, AcceptedItemsPrintBackUnchanged) {
  // Each text is both the input and the expected output, so a new row needs only the source of one
  // whole item and the node kind it should produce.
  const AcceptedCase cases[] = {
      // Functions in every form a module holds.
      {"fn f();", "Fn"},
      {"pub(crate) const unsafe fn f() {}", "Fn"},
      {"async unsafe fn f() {}", "Fn"},
      {"const async fn f() {}", "Fn"},
      {"extern \"C\" fn f() {}", "Fn"},
      {"unsafe extern \"C\" fn f(x: i32, ...) {}", "Fn"},
      {"extern fn f() {}", "Fn"},
      {"fn f<T>(x: T) -> T where T: Copy { x }", "Fn"},
      {"fn f(self) {}", "Fn"},
      // Data types.
      {"struct S;", "Struct"},
      {"struct S(u8, pub String);", "Struct"},
      {"struct S<T>(T) where T: Copy;", "Struct"},
      {"struct S<T> where T: Copy;", "Struct"},
      {"struct S<T> where T: Copy { x: T }", "Struct"},
      // 2015 names the later editions reserve.
      {"struct S { dyn: u8, try: u8 }", "Struct"},
      {"mod try {}", "Mod"},
      {"pub struct S { pub(crate) a: u8, #[doc = \"x\"] b: Vec<u8>, }", "Struct"},
      {"struct S {}", "Struct"},
      {"struct S();", "Struct"},
      {"union U { a: u8, b: u16 }", "Union"},
      {"pub union U<T: Copy> where T: Copy { a: T }", "Union"},
      {"enum E { A, B(u8), C { x: u8 }, #[default] D = 4, }", "Enum"},
      {"enum E<T> where T: Copy {}", "Enum"},
      // Traits.
      {"unsafe trait T: Send + Sync { const N: usize; const M: u8 = 1; type A: Clone = u8; "
       "type B<'a> where Self: 'a; fn f(&self) -> u8; async fn g() {} m!(); n! {} }",
       "Trait"},
      {"auto trait T {}", "Trait"},
      {"unsafe auto trait T {}", "Trait"},
      {"pub trait T<A>: {}", "Trait"},
      {"trait T where Self: Sized { #![allow(x)] }", "Trait"},
      // 2015 trait methods may leave parameters unnamed.
      {"trait T { fn f(u8, &str); fn g(&self, Vec<u8>); fn h(_: u8, (a, b): (u8, u8)); }", "Trait"},
      {"trait A = B + C;", "TraitAlias"},
      {"trait A<T> = B<T> where T: C;", "TraitAlias"},
      // Impls.
      {"impl S {}", "Impl"},
      {"impl<T> Tr for S<T> where T: Copy { fn f(&self) {} pub const X: u8 = 1; type A = u8; }",
       "Impl"},
      {"unsafe impl Send for S {}", "Impl"},
      {"impl<T> !Send for S<T> {}", "Impl"},
      {"impl ! {}", "Impl"},
      {"impl <T as Tr>::A {}", "Impl"},
      {"impl<'a, const N: usize> Tr for S<'a, N> {}", "Impl"},
      {"impl<#[cfg(x)] T> Tr for T {}", "Impl"},
      {"impl<T: Clone> S<T> {}", "Impl"},
      {"impl<T = u8> S<T> {}", "Impl"},
      {"default impl<T> Tr for T {}", "Impl"},
      {"impl<T> Tr for T { default fn f() {} default type A = u8; default const X: u8 = 0; }",
       "Impl"},
      {"impl Tr for for<'a> fn(&'a u8) {}", "Impl"},
      // Modules and imports.
      {"mod m;", "Mod"},
      {"pub mod m { #![allow(x)] fn f() {} mod n { struct S; } }", "Mod"},
      {"use a::b;", "Use"},
      {"use ::a::{self, b as c, d::*, e::{f, g}};", "Use"},
      {"use a::b as _;", "Use"},
      {"use ::*;", "Use"},
      {"use {a, b::c,};", "Use"},
      {"pub(crate) use super::x;", "Use"},
      {"use crate::a;", "Use"},
      {"use self::a::{};", "Use"},
      {"use r#type::x;", "Use"},
      {"extern crate std;", "ExternCrate"},
      {"extern crate self as s;", "ExternCrate"},
      {"pub extern crate a as _;", "ExternCrate"},
      // Foreign items.
      {"extern \"C\" { fn f(x: i32, ...); static X: u8; static mut Y: u8; type T; pub fn g() -> "
       "u8; m!(); }",
       "ExternBlock"},
      {"extern {}", "ExternBlock"},
      {"unsafe extern \"C\" { safe fn f(); unsafe fn g(); safe static X: u8; unsafe static Y: "
       "u8; }",
       "ExternBlock"},
      {"extern r\"C\" {}", "ExternBlock"},
      // Constants, statics, type aliases.
      {"const X: u8 = 1;", "Const"},
      {"const _: () = ();", "Const"},
      {"pub static mut X: u8 = 0;", "Static"},
      {"static S: &str = \"s\";", "Static"},
      {"type A = u8;", "TypeAlias"},
      {"type A<T> where T: Copy = Vec<T>;", "TypeAlias"},
      {"type A<T> = Vec<T> where T: Copy;", "TypeAlias"},
      // Macros.
      {"macro_rules! m { () => {} }", "MacroRules"},
      {"macro_rules! m ( () => {} );", "MacroRules"},
      {"#[macro_export] macro_rules! m [];", "MacroRules"},
      {"m! {}", "MacroItem"},
      {"m!();", "MacroItem"},
      {"a::b![x];", "MacroItem"},
      {"union! {}", "MacroItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = testing::parse(c.text, syntax::parse_item);
    // This ends the whole test at the first text that fails to parse, so later rows don't run; the
    // two checks below let the loop go on.
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    // The source text is normalized before the comparison, so its own spacing need not match the
    // printer's.
    EXPECT_EQ(outcome.printed, testing::normalize(c.text));
    // The trailing space makes the kind match as a whole word: without it, `(Trait` would also
    // accept a tree that starts with `(TraitAlias`.
    const std::string head = std::string("(") + c.kind + " ";
    // With a start position of 0, rfind can match only at the front of the string, so this is a
    // starts-with test that doesn't search the rest of the dump.
    EXPECT_EQ(outcome.tree.rfind(head, 0), 0u) << outcome.tree;
  }
}

struct ShapeCase {
  const char* text;
  const char* fragment;  // expected somewhere in the tree dump
};

TEST(Items, Shapes) {
  // A fragment may break off in the middle of a node, which pins down what stands next to what.
  // `(Param (PathType` shows that an unnamed parameter begins directly with its type, and the
  // brace after `(NeverType !)` shows that the never type is the whole target of the impl.
  const ShapeCase cases[] = {
      {"use ::a::{self, b as c, d::*};",
       "(UseTree (Path :: (PathSegment a)) :: { (UseTree (Path (PathSegment self))) , (UseTree "
       "(Path (PathSegment b)) as (Name c)) , (UseTree (Path (PathSegment d)) :: *) })"},
      {"use ::*;", "(UseTree :: *)"},
      {"trait T { fn f(u8); }", "(ParamList ( (Param (PathType"},
      {"extern \"C\" { fn f(); }", "(ExternBlock (Abi extern \"C\") { (Fn fn (Name f)"},
      {"impl<T> !Send for S<T> {}", "(Impl impl (GenericParams"},
      // A `!` before a type is the negative polarity, else the never type.
      {"impl !! {}", "(Impl impl ! (NeverType !) {"},
      {"impl ! {}", "(Impl impl (NeverType !) {"},
      {"struct S<T>(T) where T: Copy;", "(TupleFields ( (TupleField"},
      {"enum E { A = 1 }", "(Variant (Name A) = "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = testing::parse(c.text, syntax::parse_item);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_NE(outcome.tree.find(c.fragment), std::string::npos) << outcome.tree;
  }
}

struct ErrorCase {
  const char* text;
  const char* error;
  // Either line:column, counted from 1, or `call-site` when the input ends with no token left to
  // point at.
  const char* at;
};

TEST(Items, Errors) {
  // Running out of tokens inside a group is reported at its closing delimiter, not at the call
  // site: `trait T { fn f(&self) }` points to the `}` in column 23, and `fn f(u8) {}` to the `)`
  // in column 8. A missing comma is reported at the token found in its place, such as the second
  // field name in column 18.
  const ErrorCase cases[] = {
      {"", "unexpected end of input, expected item", "call-site"},
      {"#[a]", "unexpected end of input, expected item", "call-site"},
      {"5", "expected item", "1:1"},
      {"fn", "unexpected end of input, expected identifier", "call-site"},
      {"fn f()", "unexpected end of input, expected curly braces", "call-site"},
      {"unsafe async fn f() {}", "expected `fn`", "1:8"},
      {"fn f(x: u8, self) {}", "unexpected method receiver", "1:13"},
      {"fn f(u8) {}", "unexpected end of input, expected `:`", "1:8"},
      {"struct S", "unexpected end of input, expected `{`, `(` or `;`", "call-site"},
      {"struct S(u8)", "unexpected end of input, expected `;`", "call-site"},
      {"struct S { a: u8 b: u8 }", "expected `,`", "1:18"},
      {"enum E { A B }", "expected `,`", "1:12"},
      {"union U;", "expected curly braces", "1:8"},
      // Only associated or foreign items inside trait, impl and extern bodies.
      {"trait T { struct S; }", "expected item", "1:11"},
      {"impl S { static X: u8 = 0; }", "expected item", "1:10"},
      {"extern { const X: u8; }", "expected item", "1:10"},
      {"trait T { fn f(&self) }", "unexpected end of input, expected curly braces", "1:23"},
      {"impl S { #[a] }", "unexpected end of input, expected item", "1:15"},
      {"mod m { ; }", "expected item", "1:9"},
      // `default` only in impls.
      {"trait T { default fn f(); }", "expected `fn`", "1:11"},
      {"const X = 1;", "expected `:`", "1:9"},
      {"static mut: u8 = 0;", "expected identifier", "1:11"},
      {"use a::;", "expected identifier", "1:8"},
      {"use a::fn;", "expected identifier, found keyword `fn`", "1:8"},
      {"use a", "unexpected end of input, expected `;`", "call-site"},
      {"extern crate;", "expected identifier", "1:13"},
      {"m!()", "unexpected end of input, expected `;`", "call-site"},
      {"macro_rules! m ()", "unexpected end of input, expected `;`", "call-site"},
      {"macro_rules! m;", "expected `(`, `[` or `{`", "1:15"},
      {"pub m!();", "expected item", "1:5"},
      {"pub macro_rules! m {}", "expected item", "1:5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto outcome = testing::parse(c.text, syntax::parse_item);
    // Expectations rather than assertions keep the loop going, so one run shows each row whose
    // message or position differs.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.at, c.at);
  }
}

// Reads at_item_start at the first token, then everything else.
bool item_starts(const char* text) {
  // The answer leaves the lambda through this captured variable, because the lambda's return value
  // already means whether the parse succeeded.
  bool starts = false;
  auto outcome = testing::parse(text, [&](Parser& p) {
    // This has to come before the loop that consumes the tokens, since it looks at the parser's
    // current position.
    starts = syntax::at_item_start(p);
    while (!p.at_end()) p.bump();
    // Success is reported whatever the answer was, so a text that starts no item still passes the
    // ok check below.
    return true;
  });
  EXPECT_TRUE(outcome.ok) << outcome.error;
  return starts;
}

TEST(Items, WhereAStatementStartsAnItem) {
  // The check looks at the beginning of a text, not at a complete item: `pub x` counts as a start
  // although no item follows the visibility.
  const char* items[] = {
      "fn f() {}",
      "pub x",
      "const fn f() {}",
      "const X: u8 = 1;",
      "const _: u8 = 1;",
      "async fn f() {}",
      "async unsafe fn f() {}",
      "unsafe fn f() {}",
      "unsafe impl X for Y {}",
      "unsafe extern \"C\" {}",
      "extern crate a;",
      "extern \"C\" fn f() {}",
      "extern {}",
      "static X: u8 = 0;",
      "static mut X: u8 = 0;",
      "union U {}",
      "auto trait T {}",
      "impl X {}",
      "trait T {}",
      "struct S;",
      "enum E {}",
      "mod m;",
      "use a;",
      "type A = u8;",
      "macro_rules! m {}",
      "default impl X {}",
  };
  // Many of these share their first word with an item and differ in what follows: `union U {}`
  // starts an item but `union.f()` doesn't, and `static X` does but `static || {}` is a closure.
  // `macro_rules!` needs a name after it. `m!()` is left to the statement, even though parse_item
  // accepts `m!();`.
  const char* statements[] = {
      "unsafe {}", "async {}",     "async move {}",     "async || {}", "async move || x",
      "const {}",  "static || {}", "static move || {}", "union.f()",   "union(x)",
      "union",     "m!()",         "macro_rules!()",    "auto.x",      "default(x)",
      "default",   "x + 1",        "safe fn f() {}",    "self::f()",   "crate::m!()",
  };
  for (const char* text : items) EXPECT_TRUE(item_starts(text)) << text;
  for (const char* text : statements) EXPECT_FALSE(item_starts(text)) << text;
}

TEST(Items, ItemAfterAttributesKeepsThem) {
  auto outcome = testing::parse("#[a] #[b] pub struct S;", [](Parser& p) {
    // The mark has to be taken before the attributes are read. parse_item_after_attrs receives it,
    // so that the item's node can begin there and take in the attributes already parsed.
    const Parser::Marker m = p.mark();
    return syntax::parse_outer_attrs(p) && syntax::parse_item_after_attrs(p, m);
  });
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.tree.rfind("(Struct (OuterAttr", 0), 0u) << outcome.tree;
  // The first attribute follows the word Struct, so a match after a closing parenthesis proves
  // that the second attribute was kept as well.
  EXPECT_NE(outcome.tree.find(") (OuterAttr"), std::string::npos) << outcome.tree;
  EXPECT_NE(outcome.tree.find("(Visibility pub) struct"), std::string::npos) << outcome.tree;
}

// --- Invisible groups ---

// The lexed text with each `$( ... )` turned into an invisible group, the
// way macro_rules passes fragments such as `$vis` and `$i:item`.
struct InvisibleInput {
  // Kept beside the rewritten tokens because the tests still read the lexer error and the call
  // site from it.
  std::unique_ptr<testing::Source> source;
  syntax::TokenBuffer tokens;
};

// Makes one pass over the lexed tokens and builds a second buffer. `$(pub) fn f() {}` becomes an
// invisible group holding `pub`, followed by the other tokens as they were. A lexer error isn't
// checked here.
std::unique_ptr<InvisibleInput> with_invisible_groups(const char* text) {
  auto input = std::make_unique<InvisibleInput>();
  input->source = testing::lex(text);
  const syntax::TokenBuffer& in = input->source->tokens;
  // Carries the decision from a `$` to the opening parenthesis handled in the next round of the
  // loop.
  bool next_open_invisible = false;
  for (uint32_t i = 0; i < input->source->end; ++i) {
    const syntax::Token& t = in[i];
    // The bound on i + 1 keeps the lookahead inside the lexed range. This branch pushes nothing,
    // which is how the `$` disappears; a `$` without a parenthesis after it is copied like other
    // tokens.
    if (t.is_punct('$') && i + 1 < input->source->end && in[i + 1].is_open(Delim::Paren)) {
      next_open_invisible = true;
    } else if (t.kind == syntax::TokenKind::Open) {
      const uint32_t at = input->tokens.open(next_open_invisible ? Delim::None : t.delim, t.span);
      // open() is given only the overall span, so the spans of the two delimiters are copied over
      // separately.
      input->tokens[at].span_open = t.span_open;
      input->tokens[at].span_close = t.span_close;
      // Cleared at once so that the groups inside keep their own delimiters: in `$(fn f() {})`
      // only the outer parentheses turn invisible. A nested `$(` sets the flag again.
      next_open_invisible = false;
    } else if (t.kind == syntax::TokenKind::Close) {
      // close() takes no delimiter, so invisible and ordinary groups end the same way and no
      // record of the kind is needed.
      input->tokens.close();
    } else {
      input->tokens.push(t);
    }
  }
  return input;
}

struct GroupCase {
  const char* text;
  // The entry point varies by row, because some texts go through parse_fn_item instead of
  // parse_item.
  std::function<bool(Parser&)> parse;
  const char* fragment;  // expected in the tree dump
};

TEST(Items, InvisibleGroupsNeverMakeValidInputFail) {
  // The dump shows the borders of an invisible group as « and ». A group around a whole item gives
  // a GroupItem node, and two groups side by side give two of them, which `») (GroupItem «`
  // checks. A group may also hold just the visibility, just the ABI string, or nothing.
  const GroupCase cases[] = {
      {"$(fn f() {})", syntax::parse_item, "(GroupItem « (Fn fn"},
      {"#[a] $(#[b] fn f() {})", syntax::parse_item, "(GroupItem (OuterAttr"},
      {"mod m { $(fn f() {}) $(struct S;) }", syntax::parse_item, "») (GroupItem « (Struct"},
      {"extern $(\"C\") fn f() {}", syntax::parse_item, "(Abi extern « \"C\" »)"},
      {"async extern $(\"C\") fn f() {}", syntax::parse_fn_item, "(Abi extern « \"C\" »)"},
      {"$(pub) fn f() {}", syntax::parse_item, "(Fn "},
      {"$() fn f() {}", syntax::parse_item, "(Fn "},
      {"$(pub(crate)) async fn f() {}", syntax::parse_fn_item, "(Fn "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto input = with_invisible_groups(c.text);
    ASSERT_TRUE(input->source->lex_error.empty());
    syntax::Tree tree(input->tokens);
    syntax::Element element;
    // testing::parse starts from text, so the rewritten buffer is parsed directly, over its full
    // length. A truthy result is an error; on success the parsed node is in `element`.
    auto error = syntax::parse_whole(tree, 0, input->tokens.size(), input->source->call_site,
                                     c.parse, element);
    ASSERT_FALSE(error) << error->display();
    const std::string dumped = syntax::dump(tree, element.as_node());
    EXPECT_NE(dumped.find(c.fragment), std::string::npos) << dumped;
  }
}

TEST(Items, StatementStartLooksThroughInvisibleGroups) {
  // A group is judged by its contents, and an empty one is passed over, even when nested: `$($()
  // fn f() {})` is still a start. The false rows show that a group by itself doesn't make an item.
  const std::pair<const char*, bool> cases[] = {
      {"$(fn f() {})", true},  {"$(#[a] struct S;)", true}, {"$(pub) fn f() {}", true},
      {"$() fn f() {}", true}, {"$($() fn f() {})", true},  {"$(x) + 1", false},
      {"$() x + 1", false},    {"$(unsafe {})", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto input = with_invisible_groups(text);
    syntax::Tree tree(input->tokens);
    // No rule is run here, so unlike in item_starts the remaining tokens need not be consumed.
    Parser p(tree, 0, input->tokens.size(), input->source->call_site);
    EXPECT_EQ(syntax::at_item_start(p), expected);
  }
}

// A function item by where it stands: a `;` body everywhere, and bare
// parameter types only where they may be written; reading one creates no
// tokens.
TEST(Items, FunctionItemsByPlace) {
  struct Case {
    const char* text;
    syntax::FnPlace place;
    const char* fragment;  // in the dump, or the error when it starts with "!"
  };
  // The same text can pass or fail by place: `fn f(Vec<u8>);` is read with Unknown but rejected
  // with Module. Unknown still refuses the bare word in `fn f(u8);`, while Trait accepts it in `fn
  // f(u8, &str);`.
  const Case cases[] = {
      {"fn f();", syntax::FnPlace::Module, "(ParamList ( )) ;)"},
      {"async fn f(&self) -> u8;", syntax::FnPlace::Unknown, "(RetType -> (PathType"},
      {"fn f(Vec<u8>);", syntax::FnPlace::Unknown, "(Param (PathType (Path (PathSegment Vec"},
      {"fn f(Vec<u8>);", syntax::FnPlace::Module, "!expected `:`"},
      {"fn f(u8);", syntax::FnPlace::Unknown, "!unexpected end of input, expected `:`"},
      {"fn f(u8, &str);", syntax::FnPlace::Trait, "(Param (RefType"},
      {"default fn f() {}", syntax::FnPlace::Impl, "(Fn default fn"},
      {"safe fn f();", syntax::FnPlace::Extern, "(Fn safe fn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto source = testing::lex(c.text);
    syntax::Tree tree(source->tokens);
    // Taken before parsing, to be compared with the buffer's size afterwards.
    const uint32_t size = source->tokens.size();
    syntax::Element fn;
    auto error = syntax::parse_whole(
        tree, 0, source->end, source->call_site,
        [&](Parser& p) { return syntax::parse_fn_item_at(p, c.place); }, fn);
    // The `!` marks a row that must fail; adding 1 to the pointer skips it, and the rest must
    // equal the whole message.
    if (c.fragment[0] == '!') {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->display(), c.fragment + 1);
      // A failed parse leaves no function node to dump, so the remaining checks apply to accepted
      // rows.
      continue;
    }
    ASSERT_FALSE(error) << error->display();
    EXPECT_NE(syntax::dump(tree, fn.as_node()).find(c.fragment), std::string::npos)
        << syntax::dump(tree, fn.as_node());
    EXPECT_EQ(source->tokens.size(), size);
  }
}

}  // namespace
}  // namespace quorvel
