// The lexer of quorvel-expand: tokens, spacing, spans, doc comments, errors,
// and printing a stream back as source.
#include "lexer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render.h"
#include "source_map.h"
#include "string_literal.h"
#include "token_dump.h"

namespace quorvel::cli {
namespace {

// Runs short sources through the lexer and compares the resulting tokens, written as compact text,
// with expected strings. Most tests are tables that check_cases feeds to lex_dump, which yields
// either the token dump or one positioned error line. The remaining tests build a TokenPool
// themselves, because they need its spans, its token count or the output of render_tokens and
// render_text. A pool holds both the text and the tokens lexed from it, so the two are handed on
// together. Printing is tested by lexing the printed text again and comparing dumps.
std::string dump(const TokenPool& pool, const std::vector<qv_token>& toks) {
  // The qualified name is needed: the two-argument helper hides the three-argument dump of the
  // enclosing namespace, so a plain call would find the helper itself and not compile.
  return quorvel::cli::dump(toks.data(), toks.size(), pool.text().data());
}

// The dump of `src`, or `error L:C: message`.
std::string lex_dump(std::string src) {
  // Strip before the pool is built, so that offset 0 is the first byte after the mark and a
  // shebang behind it still counts as the start of the text. One mark is removed; a second one
  // stays and is an error at 1:1.
  strip_bom(src);
  TokenPool pool(std::move(src));
  LexError error;
  if (!lex(pool, error)) {
    // The error carries a byte offset, while the expected strings use columns counted in
    // characters. In `été € b` the euro sign is at byte 6 but column 5, since each `é` takes two
    // bytes.
    const LineCol lc = SourceMap(pool.source()).locate(static_cast<uint32_t>(error.offset));
    return "error " + std::to_string(lc.line) + ":" + std::to_string(lc.col) + ": " + error.message;
  }
  return dump(pool, pool.tokens);
}

// One table row. `src` is a std::string and not a C string so that a source may contain a NUL
// byte, as the `a\0b` row in the Errors test does by passing its length.
struct Case {
  std::string src;
  std::string expected;
};

// Uses EXPECT, so a failing row is reported with its source and the rows after it still run.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(lex_dump(c.src), c.expected) << "source: " << c.src;
}

TEST(CliLexer, Identifiers) {
  check_cases({
      {"fn main self Self _ _x x1", "I:fn I:main I:self I:Self I:_ I:_x I:x1"},
      {"r#type r#fn r#x", "I:r#type I:r#fn I:r#x"},
      {"r#async r#try r#union r#selfish r#Super",
       "I:r#async I:r#try I:r#union I:r#selfish I:r#Super"},
      {"été ẞig 変数 x\u0301", "I:été I:ẞig I:変数 I:x\u0301"},
      {"r b c br cr bar rx", "I:r I:b I:c I:br I:cr I:bar I:rx"},
      // Unknown prefixes are taken apart, as in the 2015 and 2018 editions.
      {"rb\"x\" f'a' z#y", "I:rb L:\"x\" I:f L:'a' I:z P:# I:y"},
      {"a\u2028b\u200Ec\u0085d\u00A0", "error 1:8: unknown start of token: \\u{a0}"},
      {"a\u2028b\u200Ec\u0085d", "I:a I:b I:c I:d"},
  });
}

// What follows the dot decides whether it belongs to the number. `1.` at the end of input is one
// literal, but in `1..2`, `1.foo()` and `2.e3` the next character is a dot or starts a name, so
// the literal stops at the integer. An `e` is a plain digit in `0x1e3` but an exponent in `0b1e3`,
// which is why the error there points at column 7, the start of the second number.
TEST(CliLexer, Numbers) {
  check_cases({
      {"0 1 1u8 1_000 0x1F 0xABu8 0o17 0b1_0 0b1i64",
       "L:0 L:1 L:1u8 L:1_000 L:0x1F L:0xABu8 L:0o17 L:0b1_0 L:0b1i64"},
      {"1.0 1e10 1E-5 2.5e+3f64 1.0f32 1f32 0e1 1_.5",
       "L:1.0 L:1e10 L:1E-5 L:2.5e+3f64 L:1.0f32 L:1f32 L:0e1 L:1_.5"},
      {"1. ", "L:1."},
      {"1.", "L:1."},
      {"1..2", "L:1 Pj:. P:. L:2"},
      {"1..=2", "L:1 Pj:. Pj:. P:= L:2"},
      {"1.foo()", "L:1 P:. I:foo ( )"},
      {"2.e3", "L:2 P:. I:e3"},
      {"1.0.x", "L:1.0 P:. I:x"},
      // The lexer keeps `0.1` whole; the parser splits tuple indices.
      {"x.0.1", "I:x P:. L:0.1"},
      {"x.0 .1", "I:x P:. L:0 P:. L:1"},
      {"0x1e3 0b1e3", "error 1:7: binary float literal is not supported"},
      {"1.5_f32 1e_3", "L:1.5_f32 L:1e_3"},
  });
}

// A quote starts a character literal when a closing quote follows the one character, otherwise a
// lifetime. A lifetime becomes two tokens, a joint `'` and an identifier, so `'a'` gives `L:'a'`
// and `'a` gives `Pj:' I:a`. A name directly after the closing quote becomes part of the literal,
// as in `'a'suffix`.
TEST(CliLexer, CharactersAndLifetimes) {
  check_cases({
      {"'a' 'a 'static '_ 'r#a", "L:'a' Pj:' I:a Pj:' I:static Pj:' I:_ Pj:' I:r#a"},
      {"'\\'' '\\n' '\\\\' '\\u{1F600}' '\\x7f' '\"'",
       "L:'\\'' L:'\\n' L:'\\\\' L:'\\u{1F600}' L:'\\x7f' L:'\"'"},
      {"'é' 'é '0'", "L:'é' Pj:' I:é L:'0'"},
      {"b'a' b'\\xff' b'\\''", "L:b'a' L:b'\\xff' L:b'\\''"},
      {"'a'suffix", "L:'a'suffix"},
      {"&'a T", "P:& Pj:' I:a I:T"},
      {"'outer: loop { break 'outer; }", "Pj:' I:outer P:: I:loop { I:break Pj:' I:outer P:; }"},
      {"f::<'a>", "I:f Pj:: Pj:: P:< Pj:' I:a P:>"},
      {"'\u00e9'", "L:'\u00e9'"},
      {"x = '/';", "I:x P:= L:'/' P:;"},
  });
}

// A literal token keeps its source spelling: escapes, line breaks and even CRLF come out as
// written, and decoding is left to unescape_string_literal. A raw string ends at the first quote
// followed by as many `#` as opened it, so in `r#"a"## x` the second `#` is a separate punct.
TEST(CliLexer, Strings) {
  check_cases({
      {R"("" "a\"b" "a\\" "\u{10FFFF}" "\x7F")",
       R"(L:"" L:"a\"b" L:"a\\" L:"\u{10FFFF}" L:"\x7F")"},
      {"\"line\nbreak\" \"cont\\\n   inued\"", "L:\"line\nbreak\" L:\"cont\\\n   inued\""},
      {R"(r"x" r#"a"b"# r##"a"#b"## r"\")", R"(L:r"x" L:r#"a"b"# L:r##"a"#b"## L:r"\")"},
      {R"(b"x\xff" br"\" br#"q"#)", R"(L:b"x\xff" L:br"\" L:br#"q"#)"},
      {R"(c"x\xff\u{e9}é" cr"y" cr#"z"#)", R"(L:c"x\xff\u{e9}é" L:cr"y" L:cr#"z"#)"},
      {R"("x"suffix r"y"_s)", R"(L:"x"suffix L:r"y"_s)"},
      {"\"crlf\r\nok\"", "L:\"crlf\r\nok\""},
      {"r#\"a\"## x", "L:r#\"a\"# P:# I:x"},
      {"\"/* not a comment */\" // \"not a string\n", "L:\"/* not a comment */\""},
  });
}

// A punct is joint when another punct character follows it with nothing between. A following quote
// does not count: in `=='a'` the first `=` is joint and the second is alone, although the literal
// touches it. Brackets, names and the end of input leave it alone too.
TEST(CliLexer, PunctSpacing) {
  check_cases({
      {"a+=b", "I:a Pj:+ P:= I:b"},
      {"a + = b", "I:a P:+ P:= I:b"},
      {"a::b->c=>d", "I:a Pj:: P:: I:b Pj:- P:> I:c Pj:= P:> I:d"},
      {"x?;", "I:x Pj:? P:;"},
      {"#[a]", "P:# [ I:a ]"},
      {"#![a]", "Pj:# P:! [ I:a ]"},
      {"!(x)", "P:! ( I:x )"},
      // A comment separates like whitespace.
      {"+/**/+", "P:+ P:+"},
      {"+//x\n+", "P:+ P:+"},
      {"=='a'", "Pj:= P:= L:'a'"},
      {"$x @ ~ ^ % |", "P:$ I:x P:@ P:~ P:^ P:% P:|"},
      {"a/b*c", "I:a P:/ I:b P:* I:c"},
      {"<<=>>=", "Pj:< Pj:< Pj:= Pj:> Pj:> P:="},
      // Every punct character but `'`, which starts a lifetime or a literal.
      {"!#$%&*+,-./:;<=>?@^|~",
       "Pj:! Pj:# Pj:$ Pj:% Pj:& Pj:* Pj:+ Pj:, Pj:- Pj:. Pj:/ Pj:: Pj:; Pj:< Pj:= Pj:> Pj:? Pj:@ "
       "Pj:^ Pj:| P:~"},
  });
}

TEST(CliLexer, CommentsAndDocComments) {
  check_cases({
      {"a // c\nb", "I:a I:b"},
      {"a /* x /* nested */ y */ b", "I:a I:b"},
      {"/**/ a /***/ b //// c\nd /*** e */ f", "I:a I:b I:d I:f"},
      {"/// hi\nfn", "P:# [ I:doc P:= L:\" hi\" ] I:fn"},
      {"//! inner", "P:# P:! [ I:doc P:= L:\" inner\" ]"},
      {"///", "P:# [ I:doc P:= L:\"\" ]"},
      {"/** x */", "P:# [ I:doc P:= L:\" x \" ]"},
      {"/*! y */", "P:# P:! [ I:doc P:= L:\" y \" ]"},
      {"/*!*/", "P:# P:! [ I:doc P:= L:\"\" ]"},
      {"/**\n * a\n */", "P:# [ I:doc P:= L:\"\\n * a\\n \" ]"},
      {"/** a /* b */ c */", "P:# [ I:doc P:= L:\" a /* b */ c \" ]"},
      // The value is the comment text exactly; the literal escapes it.
      {"/// \"q\" \\ \t end", "P:# [ I:doc P:= L:\" \\\"q\\\" \\\\ \\t end\" ]"},
      {"/// \x01\x7f", "P:# [ I:doc P:= L:\" \\u{1}\\u{7f}\" ]"},
      {"/// crlf\r\nx", "P:# [ I:doc P:= L:\" crlf\" ] I:x"},
      {"/**a\r\nb*/", "P:# [ I:doc P:= L:\"a\\nb\" ]"},
      {"a+/// d\n+", "I:a P:+ P:# [ I:doc P:= L:\" d\" ] P:+"},
  });
}

// A leading `#!` drops the first line unless the next token is `[`, in which case it opens an
// inner attribute. Whitespace and plain comments are skipped while looking for that bracket, even
// across lines. A doc comment is not skipped, so `#! /// doc` is a shebang and only the `[x]` on
// the next line is left. Away from the start of the text `#!` is just two puncts.
TEST(CliLexer, ShebangAndBom) {
  check_cases({
      {"#!/usr/bin/env run\nfn", "I:fn"},
      {"#!\nfn", "I:fn"},
      {"#![allow(x)]", "Pj:# P:! [ I:allow ( I:x ) ]"},
      {"#! [x]", "Pj:# P:! [ I:x ]"},
      {"#! // c\n /* d */ [x]", "Pj:# P:! [ I:x ]"},
      {"#! /// doc\n[x]", "[ I:x ]"},
      {"fn\n#!/bin/sh", "I:fn Pj:# Pj:! P:/ I:bin P:/ I:sh"},
      {"\xEF\xBB\xBF#!x\ny", "I:y"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "error 1:1: unknown start of token: \\u{feff}"},
  });
}

// Groups are flat in the token list: the opener and the closer each have an entry, which the dump
// prints bare, without a prefix.
TEST(CliLexer, Groups) {
  check_cases({
      {"f(a, [b], {c})", "I:f ( I:a P:, [ I:b ] P:, { I:c } )"},
      {"(((())))", "( ( ( ( ) ) ) )"},
  });
}

// Each row fixes the position as well as the message. Unterminated literals and comments point at
// their start, while a bad digit or escape character points at itself, as in `0b102` at column 5.
// A wrong closer is reported where it stands. At the end of input the innermost opener still open
// is named: in `a [[x]` the inner bracket is closed, so the error is at column 3.
TEST(CliLexer, Errors) {
  check_cases({
      {"x \"abc", "error 1:3: unterminated double quote string"},
      {"b\"x", "error 1:1: unterminated double quote byte string"},
      {"c\"x", "error 1:1: unterminated C string"},
      {"r#\"x\"", "error 1:1: unterminated raw string"},
      {"r##\"x\"#", "error 1:1: unterminated raw string"},
      {"r##x",
       "error 1:4: found invalid character; only `#` is allowed in raw string delimitation: x"},
      {"'", "error 1:1: unterminated character literal"},
      {"'\\", "error 1:1: unterminated character literal"},
      {"' x", "error 1:1: unterminated character literal"},
      {"b'", "error 1:1: unterminated byte constant"},
      {"/* a /* b */", "error 1:1: unterminated block comment"},
      {"\n  /** x", "error 2:3: unterminated block doc-comment"},
      {"a \\ b", "error 1:3: unknown start of token: \\"},
      {"été € b", "error 1:5: unknown start of token: \\u{20ac}"},
      {std::string("a\0b", 3), "error 1:2: unknown start of token: \\u{0}"},
      {"(]", "error 1:2: mismatched closing delimiter: `]`"},
      {"x\n  )", "error 2:3: unexpected closing delimiter: `)`"},
      {"fn f() {\n  (\n}", "error 3:1: mismatched closing delimiter: `}`"},
      {"fn f() {", "error 1:8: unclosed delimiter `{`"},
      {"f(x", "error 1:2: unclosed delimiter `(`"},
      {"a [[x]", "error 1:3: unclosed delimiter `[`"},
      {"0b102", "error 1:5: invalid digit for a base 2 literal"},
      {"0o8", "error 1:3: invalid digit for a base 8 literal"},
      {"0x", "error 1:1: no valid digits found for number"},
      {"0b_", "error 1:1: no valid digits found for number"},
      {"1e", "error 1:1: expected at least one digit in exponent"},
      {"1.5e+", "error 1:1: expected at least one digit in exponent"},
      {"0x1.5", "error 1:1: hexadecimal float literal is not supported"},
      {"0o7e1", "error 1:1: octal float literal is not supported"},
      {"'0a", "error 1:1: lifetimes cannot start with a number"},
      {"''", "error 1:1: empty character literal"},
      {"'''", "error 1:2: character constant must be escaped: `'`"},
      {"'ab'", "error 1:1: character literal may only contain one codepoint"},
      {"b'ab'", "error 1:1: byte literal may only contain one byte"},
      {"'\t'", "error 1:2: character constant must be escaped: `\\t`"},
      {"b'é'", "error 1:3: non-ASCII character in byte literal"},
      {"\"\\q\"", "error 1:2: unknown character escape: `q`"},
      {"\"ab\\x8\"", "error 1:4: numeric character escape is too short"},
      {"\"\\xg0\"", "error 1:4: invalid character in numeric character escape: `g`"},
      {"\"\\x80\"", "error 1:2: out of range hex escape"},
      {"\"\\u{110000}\"", "error 1:2: invalid unicode character escape"},
      {"\"\\u{D800}\"", "error 1:2: invalid unicode character escape"},
      {"\"\\u{1234567}\"", "error 1:2: overlong unicode escape"},
      {"\"\\u41\"", "error 1:2: incorrect unicode escape sequence"},
      {"\"\\u{}\"", "error 1:2: empty unicode escape"},
      {"\"\\u{_1}\"", "error 1:5: invalid start of unicode escape: `_`"},
      {"\"\\u{12\"", "error 1:2: unterminated unicode escape"},
      {"\"\\u{1z}\"", "error 1:6: invalid character in unicode escape: `z`"},
      {"b\"\\u{41}\"", "error 1:3: unicode escape in byte string"},
      {"b\"é\"", "error 1:3: non-ASCII character in byte string literal"},
      {"br\"é\"", "error 1:4: non-ASCII character in raw byte string literal"},
      {"c\"a\\0\"", "error 1:4: null characters in C string literals are not supported"},
      {"c\"\\x00\"", "error 1:3: null characters in C string literals are not supported"},
      {"\"a\rb\"", "error 1:3: bare CR not allowed in string, use `\\r` instead"},
      {"r\"a\rb\"", "error 1:4: bare CR not allowed in raw string"},
      {"/// a\rb", "error 1:6: bare CR not allowed in doc-comment"},
      {"r#self", "error 1:1: `self` cannot be a raw identifier"},
      {"r#Self", "error 1:1: `Self` cannot be a raw identifier"},
      {"r#super", "error 1:1: `super` cannot be a raw identifier"},
      {"x r#crate", "error 1:3: `crate` cannot be a raw identifier"},
      {"r#_", "error 1:1: `_` cannot be a raw identifier"},
      {"'r#crate", "error 1:1: `crate` cannot be a raw lifetime"},
      {"a\xFF"
       "b",
       "error 1:2: invalid UTF-8"},
      {"é\xC3", "error 1:2: invalid UTF-8"},
      {"\xED\xA0\x80", "error 1:1: invalid UTF-8"},
      {"\xC0\xAF", "error 1:1: invalid UTF-8"},
      {std::string(256, '#') + "r" + std::string(256, '#') + "\"x\"",
       "error 1:257: too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, "
       "but found 256"},
  });
}

// --tokens output is the exact layout tools and tests read.
TEST(CliRender, TokensWithSpans) {
  // The two-byte `é` and `ü` make byte offsets and columns differ, so a span printed in bytes
  // would fail here.
  TokenPool pool(std::string("fn é(x: &'a u8) {\n  \"ü\"; 1.5 /// d\n}"));
  LexError error;
  ASSERT_TRUE(lex(pool, error)) << error.message;
  std::string out;
  render_tokens(pool, SourceMap(pool.source()), pool.tokens, out);
  // End positions are exclusive. A group's line covers opener to closer, so `(` at column 5 with
  // `)` at column 15 reads 1:5-1:16, and the closer gets no line of its own. Contents are indented
  // two spaces per level. The tokens made from the doc comment share the span of the whole
  // comment, 2:12-2:17.
  EXPECT_EQ(out,
            "ident fn 1:1-1:3\n"
            "ident é 1:4-1:5\n"
            "group ( 1:5-1:16\n"
            "  ident x 1:6-1:7\n"
            "  punct : alone 1:7-1:8\n"
            "  punct & alone 1:9-1:10\n"
            "  punct ' joint 1:10-1:11\n"
            "  ident a 1:11-1:12\n"
            "  ident u8 1:13-1:15\n"
            "group { 1:17-3:2\n"
            "  literal \"ü\" 2:3-2:6\n"
            "  punct ; alone 2:6-2:7\n"
            "  literal 1.5 2:8-2:11\n"
            "  punct # alone 2:12-2:17\n"
            "  group [ 2:12-2:17\n"
            "    ident doc 2:12-2:17\n"
            "    punct = alone 2:12-2:17\n"
            "    literal \" d\" 2:12-2:17\n");
}

TEST(CliRender, TokensShowLineBreaksInLiterals) {
  TokenPool pool(std::string("r\"a\nb\""));
  LexError error;
  ASSERT_TRUE(lex(pool, error));
  std::string out;
  render_tokens(pool, SourceMap(pool.source()), pool.tokens, out);
  EXPECT_EQ(out, "literal r\"a\\nb\" 1:1-2:3\n");
}

TEST(CliSourceMap, ColumnsCountScalarValues) {
  // Long lines with multi-byte characters cross the lookup blocks.
  std::string src;
  // One round is 2 + 3 + 4 + 1 = 10 bytes but 4 columns. Offset 10 * 100 is therefore column 4 *
  // 100 + 1 = 401.
  for (int i = 0; i < 200; ++i) src += "é€😀a";
  src += "\nxy";
  const SourceMap map(src);
  struct {
    uint32_t offset;
    uint32_t line, col;
  } cases[] = {
      {0, 1, 1},
      {2, 1, 2},
      {5, 1, 3},
      {9, 1, 4},
      {10, 1, 5},
      {10 * 100, 1, 401},
      {10 * 200, 1, 801},
      {10 * 200 + 1, 2, 1},
      {10 * 200 + 3, 2, 3},
  };
  for (const auto& c : cases) {
    const LineCol lc = map.locate(c.offset);
    EXPECT_EQ(lc.line, c.line) << c.offset;
    EXPECT_EQ(lc.col, c.col) << c.offset;
  }
}

TEST(CliLexer, BomIsNotCounted) {
  std::string src = "\xEF\xBB\xBF  x";
  strip_bom(src);
  TokenPool pool(std::move(src));
  LexError error;
  ASSERT_TRUE(lex(pool, error));
  ASSERT_EQ(pool.tokens.size(), 1u);
  // The token's span goes through the pool to get byte offsets, of which `lo` is the start. Two
  // spaces precede the `x`, so it is at column 3 once the mark is gone.
  const LineCol lc = SourceMap(pool.source()).locate(pool.span(pool.tokens[0].span).lo);
  EXPECT_EQ(lc.col, 3u);
}

// Text printing: what render_text prints lexes back to the same tokens,
// spacing included.
std::string round_trip_dump(const std::string& src, std::string* printed = nullptr) {
  // The pool takes a copy of the source as it is, with no strip_bom, so callers pass text without
  // a mark.
  TokenPool first(src);
  LexError error;
  if (!lex(first, error)) return "first lex failed: " + error.message;
  std::string text;
  render_text(first, first.tokens, text);
  // Stored before the second lex, so a caller can look at the printed text even when it fails to
  // lex.
  if (printed != nullptr) *printed = text;
  TokenPool second(text);
  if (!lex(second, error)) return "second lex failed: " + error.message + " in:\n" + text;
  const std::string a = dump(first, first.tokens);
  const std::string b = dump(second, second.tokens);
  // The dumps hold kinds, text and spacing but no positions, so a changed layout still counts as
  // the same. On a mismatch both dumps are returned, and the caller's EXPECT_EQ shows them.
  return a == b ? "same" : a + "\n  vs\n" + b;
}

TEST(CliRender, TextRoundTrip) {
  const char* sources[] = {
      "fn f<'a, T: Tr<'a>>(x: &'a mut T) -> impl Fn() -> u8 + 'a where T: 'static { move || 1 }",
      "a+=b; c = d ..= e; f::<g>(); h!{ $x:expr => ;; } 'l: loop { break 'l; }",
      "x = 1.0.x + y.0.1 + 1..2 + 2.e3 + 'c' + b'x' + \"s\" + r#\"r\"# + c\"c\" + 1u8;",
      "#![inner] /// doc \"q\" \\\n#[outer] mod m { //! inner doc\n struct S { a: [u8; 4] } }",
      "a / /x/ / *b; c/ *d; e*/f; g</**/=h",
      "match x { A => { y } B(..) => z, _ => {} }",
      "let v = vec![1, 2, 3]; let c = |x| { x }; if a { b } else { c }",
      "r#fn r#type 'r#a é 'é &'a &&'b '\\'' ",
      // Not a shebang where it was lexed, so it must not become one when printed.
      "\n#!y & c",
  };
  for (const char* src : sources) EXPECT_EQ(round_trip_dump(src), "same") << src;
}

TEST(CliRender, TextLayout) {
  std::string printed;
  // Layout is compared after the round trip has passed. Inside braces a `;` ends the line, but
  // inside parentheses or square brackets it does not, so `( x ; 2 )` stays whole. The attribute
  // gets a line to itself.
  ASSERT_EQ(round_trip_dump("#[a] fn f(x: u8) { let y = (x; 2); if x { y } }", &printed), "same");
  EXPECT_EQ(printed,
            "# [ a ]\n"
            "fn f ( x : u8 ) {\n"
            "    let y = ( x ; 2 ) ;\n"
            "    if x {\n"
            "        y\n"
            "    }\n"
            "}\n");
  // Braces break lines even inside parentheses, and the `)` then follows the closing brace on the
  // same line. A comma does not break, so `b , c` stays together.
  ASSERT_EQ(round_trip_dump("f(|x| { x; }); use a::{b, c}; [0; 2]", &printed), "same");
  EXPECT_EQ(printed,
            "f ( | x | {\n"
            "    x ;\n"
            "} ) ;\n"
            "use a :: {\n"
            "    b , c\n"
            "} ;\n"
            "[ 0 ; 2 ]\n");
}

TEST(CliStringLiteral, DocEscapingReadsBack) {
  // The values cover what needs escaping in a literal: quotes, backslashes, line breaks, a bare CR
  // and control characters, next to an empty text and multi-byte characters that must pass through
  // intact.
  const std::string values[] = {"", "plain", "quote \" back \\ tab \t nl \n cr \r nul", "é😀",
                                std::string("\x01\x1f\x7f", 3)};
  for (const std::string& v : values) {
    std::string lit;
    append_doc_literal(lit, v);
    // The literal must lex as one string literal...
    TokenPool pool(lit);
    LexError error;
    ASSERT_TRUE(lex(pool, error)) << lit << ": " << error.message;
    ASSERT_EQ(pool.tokens.size(), 1u) << lit;
    EXPECT_EQ(pool.tokens[0].kind, QV_LITERAL);
    // ...whose value is exactly the text.
    std::string back;
    ASSERT_TRUE(unescape_string_literal(lit, back)) << lit;
    EXPECT_EQ(back, v) << lit;
  }
}

TEST(CliStringLiteral, Unescape) {
  using namespace std::string_view_literals;
  // Both fields are views made with `sv`, which carry their length. The first expected value ends
  // in a NUL, and a comparison through a C string would lose it.
  struct {
    std::string_view literal;
    std::optional<std::string_view> value;  // none: not a string literal
  } cases[] = {
      {R"("a\nb\t\\\"\'\0")"sv, "a\nb\t\\\"'\0"sv},
      {R"("\x41\u{e9}\u{1F6_00}")"sv, "Aé😀"sv},
      {"\"line \\\n    continued\""sv, "line continued"sv},
      {R"(r"raw \n")"sv, "raw \\n"sv},
      {R"(r##"a"#b"##)"sv, "a\"#b"sv},
      {R"("\q")"sv, std::nullopt},
      {R"("\x80")"sv, std::nullopt},
      // The lexer's escape grammar: what it rejects has no value.
      {"\"a\\\r\n  b\""sv, "ab"sv},
      {"\"a\\\rb\""sv, std::nullopt},
      {R"("\u{_1}")"sv, std::nullopt},
      {R"("\u{1234567}")"sv, std::nullopt},
      {R"("\u{d800}")"sv, std::nullopt},
      {"x"sv, std::nullopt},
      {R"(r#"a")"sv, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool ok = unescape_string_literal(c.literal, out);
    EXPECT_EQ(ok, c.value.has_value()) << c.literal;
    // Both conditions are needed. A refused literal leaves nothing to compare, and a literal
    // accepted by mistake has no expected value to dereference; the EXPECT above has already
    // reported it.
    if (ok && c.value) {
      EXPECT_EQ(out, *c.value) << c.literal;
    }
  }
}

// Inputs meant to break a recursive or careless lexer.
TEST(CliLexer, HostileInputs) {
  // Deep enough that one stack frame per nesting level would risk overflowing the stack, in the
  // lexer and in render_text alike.
  const size_t depth = 200000;
  {
    TokenPool pool(std::string(depth, '(') + std::string(depth, ')'));
    LexError error;
    ASSERT_TRUE(lex(pool, error));
    EXPECT_EQ(pool.tokens.size(), 2 * depth);
    std::string text;
    render_text(pool, pool.tokens, text);
    // 2 * depth brackets with a space between neighbours make 4 * depth - 1 characters, and the
    // final newline adds one: 800000 in all.
    EXPECT_EQ(text.size(), 4 * depth - 1 + 1);
  }
  {
    std::string src;
    // Block comments nest, so each opener needs its own closer. With the counts equal, the `x` at
    // the end is the single token left.
    for (size_t i = 0; i < depth; ++i) src += "/*";
    for (size_t i = 0; i < depth; ++i) src += "*/";
    TokenPool pool(src + "x");
    LexError error;
    ASSERT_TRUE(lex(pool, error));
    EXPECT_EQ(pool.tokens.size(), 1u);
  }
  {
    TokenPool pool(std::string(depth, '{'));
    LexError error;
    EXPECT_FALSE(lex(pool, error));
    // The innermost open brace is the one reported, here the last byte of the input.
    EXPECT_EQ(error.offset, depth - 1);
  }
  // Every byte value, alone and after each kind of opener, fails cleanly or lexes.
  const char* prefixes[] = {"", "'", "\"", "b'", "r#", "/*", "0x", "'a", "\\"};
  for (const char* prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      // Adding the byte as a char keeps a zero byte in the string, and values from 128 up give
      // malformed UTF-8.
      std::string src = std::string(prefix) + static_cast<char>(b);
      TokenPool pool(src);
      LexError error;
      if (!lex(pool, error)) {
        // The offset may equal the size, since an error can lie at the end of the input, but it
        // must not go past it, because callers turn it into a line and column.
        EXPECT_LE(error.offset, src.size()) << src;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::cli
