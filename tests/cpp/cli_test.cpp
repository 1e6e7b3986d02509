// quorvel-expand end to end: which items reach the core and how, splicing
// the results back, diagnostics, malformed results, and the command line.
// A recording double stands in for the core except in the RealCore tests.
#include "cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "attribute.h"
#include "expander.h"
#include "lexer.h"
#include "render.h"
#include "source_map.h"
#include "stream_host.h"
#include "syntax/tree.h"
#include "token_dump.h"

namespace quorvel::cli {
namespace {

// One call as the double saw it. The token streams are kept as dumps rather than pointers, so a
// test can still compare them after the expander has moved on. The call site stays a span handle,
// which needs the pool to turn it into a source range.
struct Call {
  std::string args;
  std::string item;
  uint32_t call_site;
};

// Builds an answer in the sink's format.
struct Answer {
  // Stays QV_OK unless a responder overwrites it, which is how the fault tests report a panic or
  // an unknown status.
  uint32_t status = QV_OK;
  std::vector<qv_token> tokens;
  std::string text;

  // The token's text offset is taken before the text is appended, so it points at the bytes about
  // to be added: `fn` then `g` give offset 0 length 2 and offset 2 length 1. The returned
  // reference lets a test spoil a field afterwards, and holds until the next token is pushed.
  qv_token& add(uint8_t kind, std::string_view s, uint32_t span, uint8_t flag = QV_ALONE) {
    tokens.push_back(qv_token{kind, flag, 0, static_cast<uint32_t>(text.size()),
                              static_cast<uint32_t>(s.size()), span, QV_NO_INDEX, QV_NO_INDEX,
                              QV_NO_INDEX});
    text += s;
    return tokens.back();
  }
  // A fresh group carries one handle in all three of its span fields. Nothing here checks that
  // opens and closes match, so a responder can build unbalanced output on purpose.
  void open(uint8_t delim, uint32_t span) {
    tokens.push_back(qv_token{QV_OPEN, delim, 0, 0, 0, span, span, span, QV_NO_INDEX});
  }
  void close(uint8_t delim) {
    tokens.push_back(qv_token{QV_CLOSE, delim, 0, 0, 0, 0, QV_NO_INDEX, QV_NO_INDEX, QV_NO_INDEX});
  }
  // `source` is an index into the input's whole token array, arguments included, so item tokens
  // are reached as `args_len + n`. Naming an open token brings its whole group. With QV_NO_INDEX
  // as span the token keeps the span it had; any other handle replaces it.
  void reuse(uint32_t source, uint32_t span = QV_NO_INDEX) {
    tokens.push_back(qv_token{QV_REUSE, 0, 0, 0, 0, span, QV_NO_INDEX, QV_NO_INDEX, source});
  }
  // The output points straight into this Answer's vectors. FakeCore destroys the Answer once its
  // call returns, so the receiver has to copy what it needs while the sink runs.
  void send(qv_sink sink, void* context) const {
    const qv_output out{status, tokens.data(), tokens.size(), text.data(), text.size()};
    sink(context, &out);
  }
};

// Every top-level tree of the item stream, reused: the item without the
// attribute, as an identity macro would return it.
void echo_item(const qv_input& in, Answer& a) {
  // The item's tokens follow the arguments in the same array, so the walk starts at `args_len` and
  // the indices it passes on are already the ones `reuse` expects.
  int depth = 0;
  for (uint32_t i = in.args_len; i < in.args_len + in.item_len; ++i) {
    // The depth is tested before it changes, so a group's open token still counts as top level
    // while its contents and its close do not. For `fn f ( ) { }` this reuses item tokens 0, 1, 2
    // and 4; reusing 3 or 5 as well would name a close, which is rejected as an entry.
    if (depth == 0 && in.tokens[i].kind != QV_CLOSE) a.reuse(i);
    if (in.tokens[i].kind == QV_OPEN) ++depth;
    if (in.tokens[i].kind == QV_CLOSE) --depth;
  }
}

// A core double that records its inputs and answers with `respond`.
class FakeCore {
 public:
  using Respond = std::function<void(const qv_input&, Answer&)>;
  explicit FakeCore(Respond respond = echo_item) : respond_(std::move(respond)) {}

  // The returned function captures `this`, so the FakeCore must outlive every run that uses it.
  // One double can serve several runs, and its calls then accumulate.
  ExpandFn fn() {
    return [this](const qv_input* in, qv_sink sink, void* context) {
      // Recorded before the responder runs, so a call counts even when its answer is malformed.
      // The second dump starts at `args_len`, which is what separates the attribute's arguments
      // from the item; both share one text buffer.
      calls.push_back({dump(in->tokens, in->args_len, in->text),
                       dump(in->tokens + in->args_len, in->item_len, in->text), in->call_site});
      Answer a;
      respond_(*in, a);
      a.send(sink, context);
    };
  }

  std::vector<Call> calls;

 private:
  Respond respond_;
};

// An expansion boiled down to strings, so that a whole run can be checked with plain comparisons.
struct Expanded {
  std::string output;                    // dump of the final stream
  std::vector<std::string> diagnostics;  // "L:C message"
  int exit_like = 0;                     // 1 on any compile error or fault
};

Expanded expand_with(const std::string& src, const ExpandFn& fn, bool hold_bodies = false) {
  TokenPool pool(src);
  LexError error;
  EXPECT_TRUE(lex(pool, error)) << error.message;
  ExpansionResult result;
  Expander(pool, fn, hold_bodies).run(result);
  Expanded e;
  e.output = dump(result.output.data(), result.output.size(), pool.text().data());
  const SourceMap map(pool.source());
  for (const Diagnostic& d : result.diagnostics) {
    const LineCol lc = map.locate(d.offset);
    e.diagnostics.push_back(std::to_string(lc.line) + ":" + std::to_string(lc.col) + " " +
                            d.message);
  }
  e.exit_like = result.compile_errors + result.internal_faults > 0 ? 1 : 0;
  return e;
}

// `calls` lists the expected calls in the order they are made, so its length also fixes how often
// the core may be reached. An empty list means the attribute is left alone.
struct ExtractionCase {
  std::string src;
  std::vector<std::pair<std::string, std::string>> calls;  // args, item
  std::string output;                                      // after echoing each item
};

TEST(CliExtraction, AttributeFormsAndItemExtent) {
  // In a dump, `I:` marks an identifier, `L:` a literal, `P:` a punct standing alone and `Pj:` one
  // joined to the punct after it; delimiters are bare. So `::` reads `Pj:: P::` and `->` reads
  // `Pj:- P:>`. A doc comment `/// d` appears as the `#[doc = " d"]` tokens it stands for.
  const std::string f = "I:fn I:f ( ) { }";
  const std::vector<ExtractionCase> cases = {
      {"#[quorvel] async fn f() {}", {{"", "I:async " + f}}, "I:async " + f},
      {"#[quorvel(Send)] fn f();", {{"I:Send", "I:fn I:f ( ) P:;"}}, "I:fn I:f ( ) P:;"},
      {"#[quorvel::quorvel] fn f() {}", {{"", f}}, f},
      {"#[::quorvel] fn f() {}", {{"", f}}, f},
      {"#[::quorvel::quorvel(a, b = 1)] fn f() {}", {{"I:a P:, I:b P:= L:1", f}}, f},
      {"#[quorvel()] fn f() {}", {{"", f}}, f},
      // Not ours: the stream passes through untouched.
      {"#[quorvel = \"x\"] fn f() {}", {}, "P:# [ I:quorvel P:= L:\"x\" ] " + f},
      {"#[quorvel::other] fn f() {}", {}, "P:# [ I:quorvel Pj:: P:: I:other ] " + f},
      {"#[other::quorvel] fn f() {}", {}, "P:# [ I:other Pj:: P:: I:quorvel ] " + f},
      {"#[quorvel[x]] fn f() {}", {}, "P:# [ I:quorvel [ I:x ] ] " + f},
      {"#[quorvel(a)(b)] fn f() {}", {}, "P:# [ I:quorvel ( I:a ) ( I:b ) ] " + f},
      {"#[quorvel2] fn f() {}", {}, "P:# [ I:quorvel2 ] " + f},
      {"#![quorvel] fn f() {}", {}, "Pj:# P:! [ I:quorvel ] " + f},
      {"#[cfg_attr(x, quorvel)] fn f() {}", {}, "P:# [ I:cfg_attr ( I:x P:, I:quorvel ) ] " + f},
      // The other outer attributes stay on the item, in order.
      {"#[inline] /// d\n#[quorvel] #[cold] pub(crate) async fn f() {}",
       {{"",
         "P:# [ I:inline ] P:# [ I:doc P:= L:\" d\" ] P:# [ I:cold ] I:pub ( I:crate ) I:async " +
             f}},
       "P:# [ I:inline ] P:# [ I:doc P:= L:\" d\" ] P:# [ I:cold ] I:pub ( I:crate ) I:async " + f},
      // At any depth.
      {"mod m { impl S { #[quorvel] fn a() {} } fn b() { #[quorvel] fn c() {} } }",
       {{"", "I:fn I:a ( ) { }"}, {"", "I:fn I:c ( ) { }"}},
       "I:mod I:m { I:impl I:S { I:fn I:a ( ) { } } I:fn I:b ( ) { I:fn I:c ( ) { } } }"},
      {"x!( #[quorvel] fn y() {} );",
       {{"", "I:fn I:y ( ) { }"}},
       "I:x P:! ( I:fn I:y ( ) { } ) P:;"},
      {"trait T { #[quorvel] fn m(&self); fn n(); }",
       {{"", "I:fn I:m ( P:& I:self ) P:;"}},
       "I:trait I:T { I:fn I:m ( P:& I:self ) P:; I:fn I:n ( ) P:; }"},
      // Two of ours: the first takes the item, the second is found again in
      // what the first returned.
      {"#[quorvel(a)] #[quorvel(b)] fn f() {}",
       {{"I:a", "P:# [ I:quorvel ( I:b ) ] " + f}, {"I:b", f}},
       f},
      // Where the item ends.
      {"#[quorvel] fn f() {} fn g() {}", {{"", f}}, f + " I:fn I:g ( ) { }"},
      {"#[quorvel] fn f() -> S<{ 1 }> where T: Fn() -> u8 { x } y",
       {{"",
         "I:fn I:f ( ) Pj:- P:> I:S P:< { L:1 } P:> I:where I:T P:: I:Fn ( ) Pj:- P:> I:u8 { I:x "
         "}"}},
       "I:fn I:f ( ) Pj:- P:> I:S P:< { L:1 } P:> I:where I:T P:: I:Fn ( ) Pj:- P:> I:u8 { I:x } "
       "I:y"},
      {"#[quorvel] impl<T: A<B = C>> Tr for S<T> { } z",
       {{"", "I:impl P:< I:T P:: I:A P:< I:B P:= I:C Pj:> P:> I:Tr I:for I:S P:< I:T P:> { }"}},
       "I:impl P:< I:T P:: I:A P:< I:B P:= I:C Pj:> P:> I:Tr I:for I:S P:< I:T P:> { } I:z"},
      {"#[quorvel] const X: S = S { a: 1 }; y",
       {{"", "I:const I:X P:: I:S P:= I:S { I:a P:: L:1 } P:;"}},
       "I:const I:X P:: I:S P:= I:S { I:a P:: L:1 } P:; I:y"},
      {"#[quorvel] pub static mut Y: [u8; 2] = [0; 2]; y",
       {{"", "I:pub I:static I:mut I:Y P:: [ I:u8 P:; L:2 ] P:= [ L:0 P:; L:2 ] P:;"}},
       "I:pub I:static I:mut I:Y P:: [ I:u8 P:; L:2 ] P:= [ L:0 P:; L:2 ] P:; I:y"},
      {"#[quorvel] const fn k() {} y",
       {{"", "I:const I:fn I:k ( ) { }"}},
       "I:const I:fn I:k ( ) { } I:y"},
      {"#[quorvel] use a::{b, c}; y",
       {{"", "I:use I:a Pj:: P:: { I:b P:, I:c } P:;"}},
       "I:use I:a Pj:: P:: { I:b P:, I:c } P:; I:y"},
      {"#[quorvel] struct S(u8); y",
       {{"", "I:struct I:S ( I:u8 ) P:;"}},
       "I:struct I:S ( I:u8 ) P:; I:y"},
      {"#[quorvel] macro_rules! m { () => {} } y",
       {{"", "I:macro_rules P:! I:m { ( ) Pj:= P:> { } }"}},
       "I:macro_rules P:! I:m { ( ) Pj:= P:> { } } I:y"},
      // Cut short by the end of the enclosing group or of the file.
      {"{ #[quorvel] } x", {{"", ""}}, "{ } I:x"},
      {"( #[inline] #[quorvel] fn f() ) x",
       {{"", "P:# [ I:inline ] I:fn I:f ( )"}},
       "( P:# [ I:inline ] I:fn I:f ( ) ) I:x"},
      {"#[quorvel] fn f()", {{"", "I:fn I:f ( )"}}, "I:fn I:f ( )"},
  };
  for (const ExtractionCase& c : cases) {
    // A new double for each case, since the recorded calls would otherwise carry over and upset
    // the count below.
    FakeCore core;
    const Expanded e = expand_with(c.src, core.fn());
    // Fatal on purpose: the loop below indexes both lists by the same `i`, which would run past
    // the end if the counts differed.
    ASSERT_EQ(core.calls.size(), c.calls.size()) << c.src;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(core.calls[i].args, c.calls[i].first) << c.src;
      EXPECT_EQ(core.calls[i].item, c.calls[i].second) << c.src;
    }
    EXPECT_EQ(e.output, c.output) << c.src;
    EXPECT_TRUE(e.diagnostics.empty()) << c.src;
  }
}

// The source's tokens as the expander reads them.
void lex_and_load(TokenPool& pool, syntax::TokenBuffer& tokens) {
  // The ASSERTs here return from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop before they use a half-filled buffer.
  LexError error;
  ASSERT_TRUE(lex(pool, error)) << error.message;
  ASSERT_TRUE(stream::append(pool.tokens.data(), static_cast<uint32_t>(pool.tokens.size()),
                             pool.text().data(), pool.text().size(), 0, tokens));
}

// Where an annotated item ends, by the token scan.
TEST(CliExtraction, ItemEndsWhereTheScanEndsIt) {
  struct Case {
    const char* source;  // an item, then `rest`
    const char* first_after;
  };
  const Case cases[] = {
      {"async fn f() {} fn rest() {}", "fn"},
      // A brace group inside `<..>` or inside another group is not the body;
      // the `>` of `->` closes no `<`.
      {"async fn f() -> S<{ 1 }> { 1 } fn rest() {}", "fn"},
      {"async fn f<const N: usize>(x: [u8; { N }]) where A<{ 2 }>: B {} fn rest() {}", "fn"},
      {"fn f<F>() -> <T as A<{ 1 }>>::B where F: Fn(u8) -> Box<dyn A> {} fn rest() {}", "fn"},
      {"fn f() -> impl Fn() -> u8 { || 1 } fn rest() {}", "fn"},
      {"struct S<F: Fn() -> u8, const N: usize = { 1 }>(F); fn rest() {}", "fn"},
      {"impl<const N: usize> X<{ N }> for [u8; N] where Y: Z<{ N > 1 }> {} fn rest() {}", "fn"},
      {"trait T: A<{ 1 }> { fn m(); } fn rest() {}", "fn"},
      // Visibility and qualifiers before the keyword.
      {"#[inline] #[quorvel] pub(crate) fn f() {} fn rest() {}", "fn"},
      {"pub(in a::b) const unsafe extern \"C\" fn f() -> u8 { 1 } fn rest() {}", "fn"},
      {"default async unsafe fn f() {} fn rest() {}", "fn"},
      {"unsafe impl Send for S {} fn rest() {}", "fn"},
      {"extern \"C\" { fn x(); } fn rest() {}", "fn"},
      // Items that end at `;` after braces.
      {"const X: S = S {}; fn rest() {}", "fn"},
      {"const _: () = { let a = 1 < 2; }; fn rest() {}", "fn"},
      {"pub static Y: S = { 1 }; fn rest() {}", "fn"},
      {"use a::{b, c}; fn rest() {}", "fn"},
      {"type A<T> = impl Fn() -> S<{ 1 }>; fn rest() {}", "fn"},
      {"extern crate a; fn rest() {}", "fn"},
      // At `;` or a brace group otherwise.
      {"struct S { a: u8 } fn rest() {}", "fn"},
      {"struct T(u8); fn rest() {}", "fn"},
      {"mod m; fn rest() {}", "fn"},
      {"m! { x } fn rest() {}", "fn"},
      {"macro_rules! m ( () => {} ); fn rest() {}", "fn"},
      {"impl X { fn a() {} } fn rest() {}", "fn"},
      // Not an item: on to the first body or `;` all the same.
      {"fn f() -> {} fn rest() {}", "fn"},
      {"fn f() >> {} fn rest() {}", "fn"},
      {"async fn f(&'mut self) { x } fn rest() {}", "fn"},
      {"unsafe async fn f() {} fn rest() {}", "fn"},
      {"let x = 1; fn rest() {}", "fn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TokenPool pool{std::string(c.source)};
    syntax::TokenBuffer tokens;
    ASSERT_NO_FATAL_FAILURE(lex_and_load(pool, tokens));
    const uint32_t end = item_end(tokens, 0, tokens.size());
    ASSERT_LT(end + 1, pool.tokens.size());
    EXPECT_EQ(pool.text_of(pool.tokens[end]), c.first_after);
    EXPECT_EQ(pool.text_of(pool.tokens[end + 1]), "rest");
  }
  // Cut short: the item runs to the end of its level, an unclosed `<`
  // hiding every brace group after it.
  for (const char* source :
       {"( fn f() ) x", "( fn f() -> ) x", "{ #[a] } x", "( fn f() -> X< {} fn g() {} ) x"}) {
    SCOPED_TRACE(source);
    TokenPool pool{std::string(source)};
    syntax::TokenBuffer tokens;
    ASSERT_NO_FATAL_FAILURE(lex_and_load(pool, tokens));
    EXPECT_EQ(item_end(tokens, 1, tokens[0].partner), tokens[0].partner);
  }
}

// A body that came as `$b:block` is a brace group inside invisible groups;
// an invisible group around anything else is one more tree of the item.
TEST(CliExtraction, ItemEndsAtABodyInInvisibleGroups) {
  using syntax::Delim;
  syntax::TokenBuffer t;
  auto fn_head = [&] {
    t.ident("fn", 0);
    t.ident("f", 0);
    t.open(Delim::Paren, 0);
    t.close();
  };
  fn_head();
  t.open(Delim::None, 0);  // `-> $t:ty`, then the body as `$b:block`
  t.close();
  t.open(Delim::None, 0);
  t.open(Delim::None, 0);
  t.open(Delim::Brace, 0);
  t.ident("x", 0);
  t.close();
  t.close();
  t.close();
  const uint32_t first_end = t.size();
  fn_head();
  t.open(Delim::None, 0);  // two trees: not a body
  t.open(Delim::Brace, 0);
  t.close();
  t.ident("y", 0);
  t.close();
  t.punct(';', syntax::Spacing::Alone, 0);
  const uint32_t second_end = t.size();
  t.ident("rest", 0);
  EXPECT_EQ(item_end(t, 0, t.size()), first_end);
  EXPECT_EQ(item_end(t, first_end, t.size()), second_end);
}

// With bodies held, the core gets an item's last brace group as its braces,
// its inner attributes and one opaque entry; what it reuses comes back
// whole.
TEST(CliExtraction, HeldBodies) {
  const std::vector<ExtractionCase> cases = {
      {"#[quorvel] async fn f() { a; b }",
       {{"", "I:async I:fn I:f ( ) { … }"}},
       "I:async I:fn I:f ( ) { I:a P:; I:b }"},
      // Inner attributes and inner doc comments go too; what follows them
      // stays behind, an outer attribute included.
      {"#[quorvel] fn f() { #![allow(x)]\n//! d\n#[inline] a }",
       {{"", "I:fn I:f ( ) { Pj:# P:! [ I:allow ( I:x ) ] P:# P:! [ I:doc P:= L:\" d\" ] … }"}},
       "I:fn I:f ( ) { Pj:# P:! [ I:allow ( I:x ) ] P:# P:! [ I:doc P:= L:\" d\" ] P:# [ "
       "I:inline ] I:a }"},
      // Any balanced tokens.
      {"#[quorvel] fn f() -> S<{ 1 }> { => let = ; @ ( , ) }",
       {{"", "I:fn I:f ( ) Pj:- P:> I:S P:< { L:1 } P:> { … }"}},
       "I:fn I:f ( ) Pj:- P:> I:S P:< { L:1 } P:> { Pj:= P:> I:let P:= P:; P:@ ( P:, ) }"},
      {"#[quorvel] fn f() {} x", {{"", "I:fn I:f ( ) { … }"}}, "I:fn I:f ( ) { } I:x"},
      {"#[quorvel] pub(crate) const unsafe extern \"C\" fn f() -> S<{ 1 }> { x }",
       {{"",
         "I:pub ( I:crate ) I:const I:unsafe I:extern L:\"C\" I:fn I:f ( ) Pj:- P:> I:S P:< { "
         "L:1 } P:> { … }"}},
       "I:pub ( I:crate ) I:const I:unsafe I:extern L:\"C\" I:fn I:f ( ) Pj:- P:> I:S P:< { L:1 } "
       "P:> { I:x }"},
      // Not a fn item, or no brace group last: the item goes whole.
      {"#[quorvel] impl S { fn a() {} }",
       {{"", "I:impl I:S { I:fn I:a ( ) { } }"}},
       "I:impl I:S { I:fn I:a ( ) { } }"},
      {"#[quorvel] struct S { a: u8 }",
       {{"", "I:struct I:S { I:a P:: I:u8 }"}},
       "I:struct I:S { I:a P:: I:u8 }"},
      {"#[quorvel] fn f();", {{"", "I:fn I:f ( ) P:;"}}, "I:fn I:f ( ) P:;"},
      {"#[quorvel] const X: S = S { a: 1 };",
       {{"", "I:const I:X P:: I:S P:= I:S { I:a P:: L:1 } P:;"}},
       "I:const I:X P:: I:S P:= I:S { I:a P:: L:1 } P:;"},
      {"#[quorvel] m!(a)", {{"", "I:m P:! ( I:a )"}}, "I:m P:! ( I:a )"},
      // An annotated item in a held body is found in the output.
      {"#[quorvel(a)] fn f() { #[quorvel] fn g() { x } }",
       {{"I:a", "I:fn I:f ( ) { … }"}, {"", "I:fn I:g ( ) { … }"}},
       "I:fn I:f ( ) { I:fn I:g ( ) { I:x } }"},
  };
  for (const ExtractionCase& c : cases) {
    FakeCore core;
    const Expanded e = expand_with(c.src, core.fn(), true);
    ASSERT_EQ(core.calls.size(), c.calls.size()) << c.src;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(core.calls[i].args, c.calls[i].first) << c.src;
      EXPECT_EQ(core.calls[i].item, c.calls[i].second) << c.src;
    }
    EXPECT_EQ(e.output, c.output) << c.src;
    EXPECT_TRUE(e.diagnostics.empty()) << c.src;
  }
}

// Invisible groups around the whole item (`$f:item`) and around the body
// (`$b:block`) are looked through, and sent as groups; an invisible group
// around more than the body hides it. They reach the CLI only from an
// expansion, so the first call answers with the item under test.
TEST(CliExtraction, HeldBodiesThroughInvisibleGroups) {
  struct Case {
    const char* shape;  // the annotated item: « » invisible, others as named
    const char* sent;
  };
  const Case cases[] = {
      {"# [ quorvel ] « fn g ( ) « { x } » »", "« I:fn I:g ( ) « { … } » »"},
      {"# [ quorvel ] fn g ( ) « « { x } » »", "I:fn I:g ( ) « « { … } » »"},
      {"# [ quorvel ] « « fn g ( ) { x } » »", "« « I:fn I:g ( ) { … } » »"},
      {"# [ quorvel ] fn g ( ) « { x } y »", "I:fn I:g ( ) « { I:x } I:y »"},
      {"# [ quorvel ] # [ inline ] « fn g ( ) { x } »",
       "P:# [ I:inline ] « I:fn I:g ( ) { I:x } »"},
      {"# [ inline ] # [ quorvel ] « fn g ( ) { x } »",
       "P:# [ I:inline ] « I:fn I:g ( ) { I:x } »"},
      {"# [ quorvel ] « fn g ( ) { x } » y", "« I:fn I:g ( ) { I:x } » I:y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    FakeCore core([&](const qv_input& in, Answer& a) {
      if (in.args_len == 0) return echo_item(in, a);
      const uint32_t cs = in.call_site;
      std::vector<uint8_t> delims;
      for (std::string_view rest = c.shape; !rest.empty();) {
        const size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
        constexpr std::string_view opens[] = {"(", "{", "[", "«"};  // QV_PAREN..QV_NONE
        const auto delim = static_cast<uint8_t>(std::find(opens, opens + 4, word) - opens);
        if (delim < 4) {
          a.open(delim, cs);
          delims.push_back(delim);
        } else if (word == "»" || word == "}" || word == ")" || word == "]") {
          a.close(delims.back());
          delims.pop_back();
        } else {
          a.add(word == "#" ? QV_PUNCT : QV_IDENT, word, cs);
        }
      }
    });
    expand_with("#[quorvel(first)] fn x() {}", core.fn(), true);
    ASSERT_EQ(core.calls.size(), 2u);
    EXPECT_EQ(core.calls[1].item, c.sent);
  }
}

// The opaque entry carries the body's closing brace; held trees come back
// with their own spans, the opaque entry's alone even when the core names a
// span for it; the body group respanned takes the span on its braces only.
TEST(CliExtraction, HeldBodySpans) {
  TokenPool pool(std::string("#[quorvel] fn f() {\n  a\n}"));
  LexError error;
  ASSERT_TRUE(lex(pool, error));
  uint32_t opaque_span = QV_NO_INDEX;
  FakeCore core([&](const qv_input& in, Answer& a) {
    const qv_token* item = in.tokens + in.args_len;
    ASSERT_EQ(in.item_len, 7u);  // fn f ( ) { … }
    ASSERT_EQ(item[5].kind, QV_OPAQUE);
    EXPECT_EQ(item[5].text_len, 0u);
    EXPECT_EQ(item[6].kind, QV_CLOSE);
    opaque_span = item[5].span;
    EXPECT_EQ(opaque_span, item[4].span_close);
    a.open(QV_BRACE, in.call_site);
    a.reuse(in.args_len + 5, in.call_site);
    a.close(QV_BRACE);
    a.reuse(in.args_len + 4, in.call_site);
  });
  ExpansionResult result;
  Expander(pool, core.fn(), true).run(result);
  ASSERT_TRUE(result.diagnostics.empty());
  const SourceMap map(pool.source());
  const SourceRange close = pool.span(opaque_span);
  EXPECT_EQ(pool.source().substr(close.lo, close.hi - close.lo), "}");
  std::string dumped;
  render_tokens(pool, map, result.output, dumped);
  EXPECT_EQ(dumped,
            "group { 1:1-1:11\n"
            "  ident a 2:3-2:4\n"
            "group { 1:1-1:11\n"
            "  ident a 2:3-2:4\n");
}

TEST(CliExtraction, CallSiteIsTheAttribute) {
  // The attribute sits between an earlier item and a doc comment, so a call site that stretched to
  // either side would show up in the extracted text.
  TokenPool pool(std::string("fn a() {}\n  #[quorvel(x)] /// d\n fn f() {}"));
  LexError error;
  ASSERT_TRUE(lex(pool, error));
  FakeCore core;
  ExpansionResult result;
  Expander(pool, core.fn()).run(result);
  ASSERT_EQ(core.calls.size(), 1u);
  // The recorded handle is resolved through the same pool that lexed the source. The range is
  // half-open, so `hi - lo` is its length in bytes.
  const SourceRange r = pool.span(core.calls[0].call_site);
  EXPECT_EQ(pool.source().substr(r.lo, r.hi - r.lo), "#[quorvel(x)]");
}

// The core sees tokens the way they were lexed, spans included: it may
// answer with any input handle.
TEST(CliExtraction, OutputSplicesCreatedAndReusedTokens) {
  // `fn g() {}` from fresh tokens at the call site, then the item's name
  // reused with the attribute's span.
  FakeCore core([](const qv_input& in, Answer& a) {
    a.add(QV_IDENT, "fn", in.call_site);
    a.add(QV_IDENT, "g", in.call_site);
    a.open(QV_PAREN, in.call_site);
    a.close(QV_PAREN);
    a.open(QV_BRACE, in.call_site);
    // The item is `fn f ( ) { 1 }`, so its name is item token 1 and the open brace is token 4. The
    // first reuse takes the attribute's span, while the second passes none and keeps 2:19-2:24
    // from the source.
    a.reuse(in.args_len + 1, in.call_site);  // `f`
    a.reuse(in.args_len + 4);                // the body group, as is
    a.close(QV_BRACE);
  });
  CliOutput io;
  // The `true` asks for the token listing with positions, the form `--tokens` prints; the text
  // form could not show which span each token ended up with.
  const int status = expand_source("a\n#[quorvel] fn f() { 1 }\nb", "t.rs", true, io, core.fn());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(io.err, "");
  EXPECT_EQ(io.out,
            "ident a 1:1-1:2\n"
            "ident fn 2:1-2:11\n"
            "ident g 2:1-2:11\n"
            "group ( 2:1-2:11\n"
            "group { 2:1-2:11\n"
            "  ident f 2:1-2:11\n"
            "  group { 2:19-2:24\n"
            "    literal 1 2:21-2:22\n"
            "ident b 3:1-3:2\n");
}

TEST(CliExtraction, RespannedGroupKeepsContentSpans) {
  // Item token 2 is the open parenthesis, so the answer is just the group `(x)`. The new span
  // applies to the group itself; `x` must still report 1:17-1:18.
  FakeCore core([](const qv_input& in, Answer& a) { a.reuse(in.args_len + 2, in.call_site); });
  CliOutput io;
  ASSERT_EQ(expand_source("#[quorvel] fn f(x) {}", "t.rs", true, io, core.fn()), 0);
  EXPECT_EQ(io.out, "group ( 1:1-1:11\n  ident x 1:17-1:18\n");
}

// Invisible groups print as their contents in text and as `none` in --tokens.
TEST(CliExtraction, InvisibleGroups) {
  FakeCore core([](const qv_input& in, Answer& a) {
    a.open(QV_NONE, in.call_site);
    a.reuse(in.args_len + 1);
    a.add(QV_PUNCT, "+", in.call_site);
    a.close(QV_NONE);
  });
  // The same source is expanded once per output form, because text drops the group's boundaries
  // while the listing has to show them.
  const std::string src = "#[quorvel] fn f() {}";
  CliOutput text;
  ASSERT_EQ(expand_source(src, "t.rs", false, text, core.fn()), 0);
  EXPECT_EQ(text.out, "f +\n");
  CliOutput tokens;
  ASSERT_EQ(expand_source(src, "t.rs", true, tokens, core.fn()), 0);
  EXPECT_EQ(tokens.out, "group none 1:1-1:11\n  ident f 1:15-1:16\n  punct + alone 1:1-1:11\n");
}

// What an expansion returns is scanned again, so annotated items nested in
// its output are expanded too.
TEST(CliExtraction, OutputIsScannedAgain) {
  FakeCore core([](const qv_input& in, Answer& a) {
    // The argument list tells the calls apart: the source's attribute has `first`, while the one
    // built below has none. The inner item is therefore echoed, which ends the expansion after two
    // calls.
    if (in.args_len == 0) return echo_item(in, a);
    // First call: `fn outer() { #[quorvel] fn inner() {} }`.
    const uint32_t cs = in.call_site;
    a.add(QV_IDENT, "fn", cs);
    a.add(QV_IDENT, "outer", cs);
    a.open(QV_PAREN, cs);
    a.close(QV_PAREN);
    a.open(QV_BRACE, cs);
    // The attribute is assembled from separate tokens, all at the call site, so the scan has to
    // recognise it by its shape and not by where it came from.
    a.add(QV_PUNCT, "#", cs);
    a.open(QV_BRACKET, cs);
    a.add(QV_IDENT, "quorvel", cs);
    a.close(QV_BRACKET);
    a.add(QV_IDENT, "fn", cs);
    a.add(QV_IDENT, "inner", cs);
    a.open(QV_PAREN, cs);
    a.close(QV_PAREN);
    a.open(QV_BRACE, cs);
    a.close(QV_BRACE);
    a.close(QV_BRACE);
  });
  const Expanded e = expand_with("#[quorvel(first)] fn x() {}", core.fn());
  ASSERT_EQ(core.calls.size(), 2u);
  EXPECT_EQ(core.calls[1].item, "I:fn I:inner ( ) { }");
  EXPECT_EQ(e.output, "I:fn I:outer ( ) { I:fn I:inner ( ) { } }");
}

TEST(CliExtraction, EndlessReexpansionStops) {
  // Answers with the attribute again, forever.
  FakeCore core([](const qv_input& in, Answer& a) {
    // Each answer puts a bare `#[quorvel]` in front of the unchanged item, so the next scan finds
    // the same work again. Its tokens reuse the call site's span, which keeps the position at 1:3
    // however deep the expansion goes.
    a.add(QV_PUNCT, "#", in.call_site);
    a.open(QV_BRACKET, in.call_site);
    a.add(QV_IDENT, "quorvel", in.call_site);
    a.close(QV_BRACKET);
    echo_item(in, a);
  });
  const Expanded e = expand_with("x #[quorvel] fn f() {} y", core.fn());
  // The limit is counted in core calls here: 128 are made, then one diagnostic is reported and the
  // item is dropped entirely, leaving just its neighbours `x` and `y`.
  EXPECT_EQ(core.calls.size(), 128u);
  ASSERT_EQ(e.diagnostics.size(), 1u);
  EXPECT_EQ(e.diagnostics[0], "1:3 recursion limit reached while expanding `#[quorvel]`");
  EXPECT_EQ(e.output, "I:x I:y");
  EXPECT_EQ(e.exit_like, 1);
}

// `::core::compile_error! { "..." }` in an expansion is reported at its
// path's span, with the message unescaped.
TEST(CliDiagnostics, CompileErrorsAreReported) {
  FakeCore core([](const qv_input& in, Answer& a) {
    // The path and the braced message get different spans so the test can tell which one is
    // reported. The name gives 2:17, the call site would give 2:3.
    const uint32_t start = in.tokens[in.args_len + 1].span;  // the item's name
    const uint32_t end = in.call_site;
    // The first colon of each `::` is joint and the second alone, the same spacing the lexer gives
    // a path separator.
    a.add(QV_PUNCT, ":", start, QV_JOINT);
    a.add(QV_PUNCT, ":", start);
    a.add(QV_IDENT, "core", start);
    a.add(QV_PUNCT, ":", start, QV_JOINT);
    a.add(QV_PUNCT, ":", start);
    a.add(QV_IDENT, "compile_error", start);
    a.add(QV_PUNCT, "!", start);
    a.open(QV_BRACE, end);
    // The raw string holds Rust escapes as they would stand in source. The diagnostic must show
    // them decoded, as quotes and `é`, while the expanded text keeps the literal exactly as
    // written.
    a.add(QV_LITERAL, R"("`f` is not \"async\"\u{e9}")", end);
    a.close(QV_BRACE);
  });
  CliOutput io;
  const int status =
      expand_source("fn a() {}\n  #[quorvel] fn é() {}", "t.rs", false, io, core.fn());
  // A compile error gives status 1 but does not suppress the output: the `compile_error!` tokens
  // are still printed with the rest.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(io.err, "t.rs:2:17: error: `f` is not \"async\"é\n");
  EXPECT_EQ(
      io.out,
      "fn a ( ) {\n}\n:: core :: compile_error ! {\n    \"`f` is not \\\"async\\\"\\u{e9}\"\n}\n");
}

TEST(CliDiagnostics, InternalFaultsDropTheItem) {
  struct Case {
    std::function<void(const qv_input&, Answer&)> respond;
    std::string diagnostic;
  };
  // Builds a responder that sets a status and text but no tokens. Both values are captured by
  // copy, since the responder is called long after this helper has returned.
  auto status = [](uint32_t s, std::string text) {
    return [s, text](const qv_input&, Answer& a) {
      a.status = s;
      a.text = text;
    };
  };
  // Each case breaks one rule. The entry number is the position in the answer's token list, so a
  // bad close after one good token is entry 1; an unclosed group is noticed at the end and has no
  // entry. For `fn f() {}`, `args_len + item_len` is one past the last token and `args_len + 3` is
  // the close parenthesis.
  const std::vector<Case> cases = {
      {status(QV_PANIC, "boom at x.cpp:3"), "2:3 internal fault: boom at x.cpp:3"},
      {status(QV_PANIC_NO_TEXT, "ignored"), "2:3 internal fault: "},
      {status(7, ""), "2:3 internal fault: unknown result status 7"},
      {[](const qv_input& in, Answer& a) { a.reuse(in.args_len + in.item_len); },
       "2:3 internal fault: malformed expansion output: reused index out of range (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.reuse(in.args_len + 3); },  // a QV_CLOSE
       "2:3 internal fault: malformed expansion output: reused index out of range (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.reuse(in.args_len, 1u << 30); },
       "2:3 internal fault: malformed expansion output: unknown span handle (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.add(QV_IDENT, "x", in.call_site + 1000); },
       "2:3 internal fault: malformed expansion output: unknown span handle (entry 0)"},
      {[](const qv_input& in, Answer& a) {
         a.add(QV_IDENT, "x", in.call_site);
         a.close(QV_PAREN);
       },
       "2:3 internal fault: malformed expansion output: unbalanced group (entry 1)"},
      {[](const qv_input& in, Answer& a) {
         a.open(QV_PAREN, in.call_site);
         a.close(QV_BRACE);
       },
       "2:3 internal fault: malformed expansion output: unbalanced group (entry 1)"},
      {[](const qv_input& in, Answer& a) { a.open(QV_PAREN, in.call_site); },
       "2:3 internal fault: malformed expansion output: unclosed group"},
      {[](const qv_input& in, Answer& a) { a.add(QV_PUNCT, "+=", in.call_site); },
       "2:3 internal fault: malformed expansion output: invalid punct (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.add(QV_PUNCT, "a", in.call_site); },
       "2:3 internal fault: malformed expansion output: invalid punct (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.add(QV_IDENT, "", in.call_site); },
       "2:3 internal fault: malformed expansion output: token text out of range (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.add(QV_IDENT, "x", in.call_site).text_len = 99; },
       "2:3 internal fault: malformed expansion output: token text out of range (entry 0)"},
      {[](const qv_input& in, Answer& a) { a.add(9, "x", in.call_site); },
       "2:3 internal fault: malformed expansion output: unknown token kind 9 (entry 0)"},
  };
  for (const Case& c : cases) {
    FakeCore core(c.respond);
    // The attribute begins at 2:3, the position every fault is reported at. The `a` and `b` around
    // the item must survive, which shows that the fault costs that item and nothing else.
    const Expanded e = expand_with("a\n  #[quorvel] fn f() {}\nb", core.fn());
    ASSERT_EQ(e.diagnostics.size(), 1u) << c.diagnostic;
    EXPECT_EQ(e.diagnostics[0], c.diagnostic);
    EXPECT_EQ(e.output, "I:a I:b") << c.diagnostic;
    EXPECT_EQ(e.exit_like, 1);
  }
}

// The core's puncts are checked against the compiler's Punct characters:
// `'` (lifetimes) and `$` (`$crate`) pass, other characters do not.
TEST(CliDiagnostics, OutputPunctCharacters) {
  for (const char c : std::string_view("!#$%&'*+,-./:;<=>?@^|~")) {
    // The character is captured by value, so each responder answers with its own. It returns the
    // punct alone in place of the item, making the output a single token.
    FakeCore core(
        [c](const qv_input& in, Answer& a) { a.add(QV_PUNCT, std::string(1, c), in.call_site); });
    const Expanded e = expand_with("#[quorvel] fn f() {}", core.fn());
    EXPECT_EQ(e.diagnostics, std::vector<std::string>{}) << c;
    EXPECT_EQ(e.output, std::string("P:") + c);
  }
  // The rejected set covers identifier characters, digits, the backslash, quotes, delimiters and a
  // control character. Each must be reported as entry 0, the sole token of the answer.
  for (const char c : std::string_view("a0_\\\"`(){}[]\x01")) {
    FakeCore core(
        [c](const qv_input& in, Answer& a) { a.add(QV_PUNCT, std::string(1, c), in.call_site); });
    const Expanded e = expand_with("#[quorvel] fn f() {}", core.fn());
    EXPECT_EQ(
        e.diagnostics,
        std::vector<std::string>{"1:1 internal fault: malformed expansion output: invalid punct "
                                 "(entry 0)"})
        << c;
  }
}

TEST(CliDiagnostics, SinkCalledNeverOrTwice) {
  // Returning without calling the sink has to be told apart from an empty answer, so the expander
  // needs to know whether the sink ran at all.
  const ExpandFn never = [](const qv_input*, qv_sink, void*) {};
  const ExpandFn twice = [](const qv_input*, qv_sink sink, void* context) {
    // Both calls deliver the same empty QV_OK result, so the number of calls is what the
    // diagnostic is about.
    const qv_output out{QV_OK, nullptr, 0, nullptr, 0};
    sink(context, &out);
    sink(context, &out);
  };
  const Expanded a = expand_with("#[quorvel] fn f() {} x", never);
  EXPECT_EQ(a.diagnostics,
            std::vector<std::string>{"1:1 internal fault: the expansion returned no result"});
  EXPECT_EQ(a.output, "I:x");
  const Expanded b = expand_with("#[quorvel] fn f() {} x", twice);
  EXPECT_EQ(b.diagnostics, std::vector<std::string>{
                               "1:1 internal fault: the expansion returned more than one result"});
}

// The command line itself.
std::FILE* stdin_with(const std::string& content) {
  // The temporary file is deleted when it is closed. Writing leaves the position at the end, so
  // without the rewind the reader would see empty input.
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  return f;
}

// Binary mode keeps the bytes as given, and closing flushes them before the command line opens the
// file. The path is returned because error messages are expected to repeat it.
std::string temp_file(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  return path;
}

TEST(Cli, ArgumentsAndInput) {
  const std::string file = temp_file("qx_args.rs", "fn main() { x; }");
  const std::string dir = ::testing::TempDir();
  struct Case {
    // These are views, so the strings behind them, `file` and `dir` among them, must live until
    // the loop below is done.
    std::vector<std::string_view> args;
    std::string stdin_text;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage = "usage: quorvel-expand [--tokens] [FILE]\n";
  // Status 2 covers bad usage, unreadable files and input that does not lex, all with empty
  // output. No argument and `-` both read standard input, and `--` ends the options, so a `-`
  // after it still means standard input.
  const std::vector<Case> cases = {
      {{file}, "", 0, "fn main ( ) {\n    x ;\n}\n", ""},
      {{}, "a+=b", 0, "a += b\n", ""},
      {{"-"}, "a", 0, "a\n", ""},
      {{"--tokens", "-"}, "a", 0, "ident a 1:1-1:2\n", ""},
      {{"--", "-"}, "a", 0, "a\n", ""},
      {{}, "", 0, "", ""},
      {{"--help"}, "", 0, usage, ""},
      {{"--bogus"}, "", 2, "", "quorvel-expand: unknown option '--bogus'\n" + usage},
      {{file, file}, "", 2, "", "quorvel-expand: more than one input file\n" + usage},
      {{dir}, "", 2, "", "quorvel-expand: cannot read '" + dir + "': Is a directory\n"},
      {{"/nonexistent/x.rs"},
       "",
       2,
       "",
       "quorvel-expand: cannot read '/nonexistent/x.rs': No such file or directory\n"},
      {{}, "fn f() {\n  \"open", 2, "", "<stdin>:2:3: error: unterminated double quote string\n"},
      {{}, "a \\", 2, "", "<stdin>:1:3: error: unknown start of token: \\\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own input stream and output, so nothing read or printed by one case
    // reaches the next.
    std::FILE* in = stdin_with(c.stdin_text);
    CliOutput io;
    FakeCore core;
    EXPECT_EQ(run_cli(c.args, in, io, core.fn()), c.status) << c.stdin_text;
    EXPECT_EQ(io.out, c.out) << c.stdin_text;
    EXPECT_EQ(io.err, c.err) << c.stdin_text;
    std::fclose(in);
  }
}

TEST(Cli, LexingErrorNamesTheFile) {
  const std::string file = temp_file("qx_bad.rs", "fn f() {\n    (]\n}");
  CliOutput io;
  FakeCore core;
  // The process's own stdin is passed just to fill the parameter, since a file is named. The
  // file's path, not `<stdin>`, must head the message, and no output is printed for input that
  // fails to lex.
  EXPECT_EQ(run_cli({file}, stdin, io, core.fn()), 2);
  EXPECT_EQ(io.err, file + ":2:6: error: mismatched closing delimiter: `]`\n");
  EXPECT_EQ(io.out, "");
}

TEST(Cli, ExpandsAndKeepsTheRest) {
  CliOutput io;
  FakeCore core;
  // The source starts with a byte order mark, which must not appear in the output. The attribute
  // stands before the doc comment, so the doc has to stay on the item once the attribute is gone.
  // `'a` must come out as one piece.
  const int status = expand_source(
      "\xEF\xBB\xBF//! crate doc\nuse std::io;\n#[quorvel(x)]\n/// f\npub async fn f<'a>(x: &'a "
      "u8) -> u8 "
      "{ *x }\n",
      "t.rs", false, io, core.fn());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(io.err, "");
  EXPECT_EQ(io.out,
            "# ! [ doc = \" crate doc\" ]\n"
            "use std :: io ;\n"
            "# [ doc = \" f\" ]\n"
            "pub async fn f < 'a > ( x : & 'a u8 ) -> u8 {\n"
            "    * x\n"
            "}\n");
  ASSERT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0].args, "I:x");
}

// Needs the real core linked in: an async fn comes back rewritten, and
// what comes back is Rust the lexer accepts.
TEST(CliRealCore, RewritesAnAsyncFn) {
  CliOutput io;
  // No expansion function is passed, so the default is used in place of the double.
  const int status =
      expand_source("#[quorvel]\nasync fn f(n: u32) -> u32 { n }\n", "t.rs", false, io);
  EXPECT_EQ(status, 0) << io.err;
  // Both checks are needed: `fn f` is also part of `async fn f`, so finding it proves a rewrite
  // just because the longer form is absent.
  EXPECT_EQ(io.out.find("async fn f"), std::string::npos) << io.out;
  EXPECT_NE(io.out.find("fn f"), std::string::npos) << io.out;
  CliOutput again;
  // Feeding the result back in checks that the printed text lexes again and raises no diagnostic
  // of its own.
  EXPECT_EQ(expand_source(io.out, "out.rs", false, again), 0) << again.err;
}

// The body goes to the core held back: any balanced tokens expand, and
// come back as they were lexed.
TEST(CliRealCore, ExpandsABodyOfAnyBalancedTokens) {
  CliOutput io;
  const int status =
      expand_source("#[quorvel]\nasync fn f() { => let = ; @ (,) ?; **x }\n", "t.rs", false, io);
  EXPECT_EQ(status, 0) << io.err;
  EXPECT_EQ(io.err, "");
  EXPECT_NE(
      io.out.find("async move {\n        => let = ;\n        @ ( , ) ?;\n        ** x\n    }"),
      std::string::npos)
      << io.out;
}

TEST(CliRealCore, RejectsANonAsyncFnWithADiagnostic) {
  CliOutput io;
  const int status = expand_source("#[quorvel]\nfn f() {}\n", "t.rs", false, io);
  // Status 1, not 2: the input lexes, and it is the core that turns the item down.
  EXPECT_EQ(status, 1);
  // Searching backwards from position 0 can match just at the start, so this checks that the
  // message begins with the file name.
  EXPECT_EQ(io.err.rfind("t.rs:", 0), 0u) << io.err;
  EXPECT_NE(io.err.find(": error: "), std::string::npos) << io.err;
}

}  // namespace
}  // namespace quorvel::cli
