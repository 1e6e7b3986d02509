// libFuzzer target at the C entry: the fuzzer's bytes become `qv_input`
// token arrays the way the compiler hands them over, invisible groups
// included (what `macro_rules!` makes of `$t:ty`, `$e:expr`, `$p:pat`,
// `$vis:vis`), with any span handles. Two input forms:
//   - Rust source, then optionally a NUL and control bytes: the source is
//     lexed, and each control byte rewrites one token tree (wraps a run of
//     trees in an invisible group, changes a span, flips a spacing, makes an
//     ident raw). Seeds: the golden files and corpus snippets.
//   - 0xFF, then bytes that drive a generator of function items from
//     fragments and random token trees.
// The target is the host: it holds a fn item's body back as the compiler
// host does (host_oracle.h), so the core is sent only the body's braces and
// inner attributes. Checked on every input: no fault; the output is
// balanced, every span is an input span or the call site, every reuse names
// a whole input tree; it is one fn item whose body holds the held trees
// once, as they were, and which reads back and prints again to the same
// tokens, or exactly one compile-error invocation that holds none.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "host_oracle.h"
#include "lexer.h"
#include "lib.h"
#include "stream_host.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "syntax/verify.h"
#include "token_pool.h"

namespace {

// The checks below read the output with their own code, not the stream
// module's, on purpose: they are the oracle for the reading under test.
using fuzz::next_tree;

// fuzz::fail aborts, so each broken check ends the run as a crash that libFuzzer can keep and
// replay.
[[noreturn]] void fail(const char* what) { fuzz::fail("token_fuzz", what); }

// The two streams under construction: entries and the text they point into.
struct Streams {
  // Entries in both arrays address `text` by offset and length, not by pointer, so text can be
  // appended while they are built.
  std::vector<qv_token> args;
  std::vector<qv_token> item;
  std::string text;
  uint32_t call_site = 0;
  // Duplicates are fine here, but the order matters: known_span does a binary search, so the list
  // must be sorted before the first check.
  std::vector<uint32_t> spans;  // every span handle the input uses, sorted at the end
};

constexpr std::string_view kKeywords[] = {
    "async",  "fn",          "pub",   "crate", "self",  "Self",   "super", "unsafe",   "extern",
    "const",  "where",       "impl",  "dyn",   "for",   "mut",    "ref",   "move",     "let",
    "if",     "else",        "match", "loop",  "while", "return", "await", "as",       "in",
    "static", "struct",      "trait", "type",  "use",   "mod",    "break", "continue", "default",
    "union",  "macro_rules", "yield", "try",   "gen",   "safe",   "box",   "_"};
// A raw identifier is one QV_IDENT entry whose text includes the `r#` prefix.
constexpr std::string_view kNames[] = {
    "f",     "x",       "y",   "T",      "U",      "Vec",  "Box",     "Pin",     "Option", "Some",
    "Ok",    "String",  "u8",  "usize",  "Send",   "Sync", "Fn",      "Future",  "core",   "std",
    "life0", "quorvel", "pin", "Output", "r#type", "r#fn", "r#async", "r#self_", "r#x",    "doc"};
// Stored without the quote, because lifetime() emits a joint `'` and then the name as an
// identifier of its own.
constexpr std::string_view kLifetimes[] = {"a",     "b",         "static",  "_",
                                           "life0", "life_self", "quorvel", "mut"};
constexpr std::string_view kLiterals[] = {"1",
                                          "0u8",
                                          "1_000i64",
                                          "0x1F",
                                          "0b1010",
                                          "0o7",
                                          "1.5",
                                          "1e10",
                                          "2.0f32",
                                          "'c'",
                                          "'\\n'",
                                          "b'x'",
                                          "\"s\"",
                                          "\"a\\\"b\"",
                                          "r\"raw\"",
                                          "r#\"x\"#\"#",
                                          "b\"by\"",
                                          "br\"r\"",
                                          "c\"c\"",
                                          "cr\"x\"",
                                          "\"\\u{1F600}\"",
                                          "\"multi\nline\"",
                                          "1usize",
                                          "\"\"",
                                          "b\"\""};
constexpr std::string_view kPuncts = "+-*/%^!&|=<>@.,;:#$?~'";
// QV_NONE must stay last: pick(3) draws only a visible delimiter, for attribute and macro
// arguments, while pick(4) also allows the invisible group.
constexpr uint8_t kDelims[] = {QV_PAREN, QV_BRACE, QV_BRACKET, QV_NONE};

// Generates function items, their parts and random token trees.
class Generator {
 public:
  Generator(FuzzedDataProvider& in, Streams& s) : in_(in), s_(s) {}

  // Everything the private methods emit goes through out_, so it is set before the first token.
  // About one item in sixteen is plain noise of at most six trees.
  void item(std::vector<qv_token>& out) {
    out_ = &out;
    if (chance(16)) return trees(6);
    const int attrs = pick(3);
    for (int i = 0; i < attrs; ++i) attribute(false);
    // Only the function goes inside the invisible group. The attributes made above stay outside
    // it, as separate trees in front.
    if (chance(6)) return group_of([&] { fn_item(); });  // `$i:item`
    fn_item();
    if (chance(10)) trees(2);  // trailing tokens
  }

  // May leave the stream empty, which is the two-in-seven case. Otherwise it emits `?Send`,
  // `Sync`, both with a comma, one word in an invisible group, or noise.
  void args(std::vector<qv_token>& out) {
    out_ = &out;
    switch (pick(7)) {
      case 0:
      case 1:
        return;
      case 2:
        return qsend();
      case 3:
        return word("Sync");
      case 4:
        qsend();
        punct(',');
        return word("Sync");
      case 5:
        return group_of([&] { word(chance(2) ? "Sync" : "Send"); });
      default:
        return trees(3);
    }
  }

 private:
  // --- choices ---
  int pick(int n) { return in_.ConsumeIntegralInRange<int>(0, n - 1); }
  // FuzzedDataProvider returns the low end of a range once its bytes are gone, so pick would give
  // 0 and every chance would come true. The bytes check turns them all false instead, which lets
  // optional parts drop out and generation end.
  bool chance(int one_in) { return in_.remaining_bytes() > 0 && pick(one_in) == 0; }
  template <size_t N>
  std::string_view from(const std::string_view (&list)[N]) {
    return list[pick(static_cast<int>(N))];
  }

  // Mostly fresh handles, sometimes a reused one or an extreme value.
  uint32_t span() {
    uint32_t h;
    switch (pick(8)) {
      case 0:
        // The very first span has no earlier handle to repeat, so it falls back to 0.
        h = s_.spans.empty() ? 0 : s_.spans[pick(static_cast<int>(s_.spans.size()))];
        break;
      case 1:
        h = in_.ConsumeIntegral<uint32_t>();
        break;
      default:
        // The counter starts at 1 and is shared by the argument and item streams, so fresh handles
        // differ across both.
        h = next_span_++;
    }
    // Every handle drawn is recorded, since check_encoding accepts an output span only if it is
    // listed here or is the call site.
    s_.spans.push_back(h);
    return h;
  }

  // --- tokens ---
  uint32_t add_text(std::string_view t) {
    // The offset is read before the append. Each token gets its own copy of its text, even when
    // the same word was emitted before.
    const auto offset = static_cast<uint32_t>(s_.text.size());
    s_.text += t;
    return offset;
  }
  void leaf(uint8_t kind, std::string_view t, uint8_t flag = QV_ALONE) {
    const uint32_t offset = add_text(t);
    out_->push_back(
        quorvel::stream::make_leaf(kind, offset, static_cast<uint32_t>(t.size()), span(), flag));
  }
  void word(std::string_view t) { leaf(QV_IDENT, t); }
  void punct(char c, bool joint = false) {
    // The view points at the parameter `c`, which is enough because leaf copies the text before
    // this call returns.
    leaf(QV_PUNCT, std::string_view(&c, 1), joint ? QV_JOINT : QV_ALONE);
  }
  // An operator: every character joint but the last.
  void op(std::string_view o) {
    // For `->` this gives a joint `-` and an alone `>`; for `..=` two joint dots and an alone `=`.
    for (size_t i = 0; i < o.size(); ++i) punct(o[i], i + 1 < o.size());
  }
  void lifetime() {
    punct('\'', true);
    word(from(kLifetimes));
  }
  void literal() { leaf(QV_LITERAL, from(kLiterals)); }
  void qsend() {
    punct('?');
    word("Send");
  }

  template <typename Body>
  void group(uint8_t delim, Body&& body) {
    // Caps nesting at 40 groups to bound recursion. Past that the whole group is left out and its
    // body never runs, so the stream stays balanced, and the counter is put back before returning.
    if (++depth_ > 40) {
      --depth_;
      return;
    }
    // `close` goes into both the opening and the closing entry, so the two agree on the closing
    // delimiter's span. hold_body relies on the opening entry's copy when it gives the opaque
    // entry its span.
    const uint32_t whole = span(), open = span(), close = span();
    out_->push_back(quorvel::stream::make_open(delim, whole, open, close));
    body();
    out_->push_back(quorvel::stream::make_close(delim, close));
    --depth_;
  }
  // An invisible group, as a macro_rules fragment arrives.
  template <typename Body>
  void group_of(Body&& body) {
    group(QV_NONE, body);
  }
  // A part that is sometimes a fragment and sometimes noise.
  template <typename Body>
  void part(Body&& body) {
    // With no bytes left the choice is 15, the plain body. Calling pick then would give 0 and wrap
    // every remaining part in an invisible group.
    switch (in_.remaining_bytes() ? pick(16) : 15) {
      case 0:
        return group_of(body);
      case 1:
        return trees(2);
      default:
        body();
    }
  }

  void tree() {
    // Three draws in ten open a group, which calls back into trees(). The recursion ends when the
    // bytes run out or group() reaches its depth cap.
    switch (pick(10)) {
      case 0:
        return word(from(kKeywords));
      case 1:
      case 2:
        return word(from(kNames));
      case 3:
        return lifetime();
      case 4:
      case 5:
        return punct(kPuncts[pick(static_cast<int>(kPuncts.size()))], in_.ConsumeBool());
      case 6:
        return literal();
      default:
        return group(kDelims[pick(4)], [&] { trees(4); });
    }
  }
  void trees(int max) {
    // `max` is inclusive, so trees(4) asks for zero to four trees. The loop can stop short of the
    // drawn count when the input is used up.
    const int n = pick(max + 1);
    for (int i = 0; i < n && in_.remaining_bytes(); ++i) tree();
  }

  // --- grammar ---
  void path() {
    if (chance(4)) op("::");
    const int segments = 1 + pick(3);
    for (int i = 0; i < segments; ++i) {
      if (i) op("::");
      word(from(kNames));
      // The argument follows the name directly, with no `::` between, and the same form is used
      // where expr() asks for a path.
      if (chance(5)) {
        punct('<');
        type();
        punct('>');
      }
    }
  }

  void attribute(bool inner) {
    // For an inner attribute the `#` is joint with the `!` after it; for an outer one it stands
    // alone before the bracket.
    punct('#', inner);
    if (inner) punct('!');
    group(QV_BRACKET, [&] {
      if (chance(2)) {
        word("doc");
        punct('=');
        literal();
      } else {
        path();
        if (chance(3)) group(kDelims[pick(3)], [&] { trees(3); });
      }
    });
  }

  void visibility() {
    switch (pick(6)) {
      case 0:
        return word("pub");
      case 1:
        word("pub");
        return group(QV_PAREN, [&] { word(chance(2) ? "crate" : "super"); });
      case 2:
        return group_of([&] {
          // The group is emitted even when `pub` is not, so a visibility can arrive as an
          // invisible group with nothing in it.
          if (chance(2)) word("pub");
        });  // `$vis:vis`, possibly empty
      default:
        return;
    }
  }

  void type() {
    // This exit keeps the recursion finite. On exhausted input pick gives 0, and case 0 is `&`
    // followed by another type, which would repeat without end. Deep nesting takes the same way
    // out.
    if (in_.remaining_bytes() == 0 || depth_ > 20) return word("u8");
    part([&] {
      switch (pick(11)) {
        case 0:
          punct('&');
          if (chance(2)) lifetime();
          if (chance(3)) word("mut");
          return type();
        case 1:
          return group(QV_PAREN, [&] {
            // Each element is followed by a comma, so the results are `()`, `(T,)` and `(T, U,)`,
            // never a bare parenthesized type.
            const int n = pick(3);
            for (int i = 0; i < n; ++i) {
              type();
              punct(',');
            }
          });
        case 2:
          return group(QV_BRACKET, [&] {
            type();
            // With a length this is an array such as `[u8; 7]`, without one a slice. The length is
            // any literal from the table, so it may also be a string or a float.
            if (chance(2)) {
              punct(';');
              literal();
            }
          });
        case 3:
          word(chance(2) ? "dyn" : "impl");
          path();
          if (chance(2)) {
            punct('+');
            if (chance(2))
              lifetime();
            else
              word("Send");
          }
          return;
        case 4:
          word("fn");
          group(QV_PAREN, [&] { type(); });
          if (chance(2)) {
            op("->");
            type();
          }
          return;
        case 5:
          punct('<');
          type();
          word("as");
          path();
          punct('>');
          op("::");
          return word("Output");
        case 6:
          return word("Self");
        case 7:
          return punct('!');
        default:
          return path();
      }
    });
  }

  void pattern() {
    // Same exit as in type(): patterns nest through tuples, `Some(..)` and `&`, so out of bytes or
    // past depth 20 the pattern is a plain name.
    if (in_.remaining_bytes() == 0 || depth_ > 20) return word("x");
    part([&] {
      switch (pick(9)) {
        case 0:
          return word("_");
        case 1:
          word("mut");
          return word("x");
        case 2:
          word("ref");
          return word("y");
        case 3:
          return group(QV_PAREN, [&] {
            pattern();
            punct(',');
            pattern();
          });
        case 4:
          word("Some");
          return group(QV_PAREN, [&] { pattern(); });
        case 5:
          punct('&');
          return pattern();
        case 6:
          word("S");
          return group(QV_BRACE, [&] {
            word("a");
            punct(',');
            op("..");
          });
        case 7:
          return literal();
        default:
          return word(from(kNames));
      }
    });
  }

  void expr() {
    // The exit must come before the choice below, because case 0 starts with another expr() and is
    // what exhausted input would pick forever.
    if (in_.remaining_bytes() == 0 || depth_ > 20) return literal();
    part([&] {
      switch (pick(16)) {
        case 0: {
          // Operands are emitted side by side with no grouping, so nested draws mix operators of
          // different precedence in one flat run of tokens.
          constexpr std::string_view ops[] = {"+",   "-",  "*",   "&&", "||", "==", "<=", "<<",
                                              ">>=", "..", "..=", "=",  "+=", "as", "|",  "<"};
          expr();
          const std::string_view o = from(ops);
          // `as` is a word, not punctuation, and takes a type on its right, so it can go through
          // neither op() nor the shared right-hand expr().
          if (o == "as") {
            word("as");
            return type();
          }
          op(o);
          return expr();
        }
        case 1:
          path();
          return group(QV_PAREN, [&] { expr(); });
        case 2:
          expr();
          punct('.');
          return word("await");
        case 3:
          expr();
          punct('.');
          word("len");
          // The empty body still yields both delimiters, giving `.len()`.
          return group(QV_PAREN, [] {});
        case 4:
          return block();
        case 5:
          word("if");
          expr();
          block();
          if (chance(2)) {
            word("else");
            block();
          }
          return;
        case 6:
          word("match");
          expr();
          return group(QV_BRACE, [&] {
            pattern();
            op("=>");
            expr();
            punct(',');
          });
        case 7:
          if (chance(2)) word("move");
          punct('|');
          pattern();
          punct('|');
          return expr();
        case 8:
          word("async");
          if (chance(2)) word("move");
          return block();
        case 9:
          path();
          punct('!');
          return group(kDelims[pick(3)], [&] { trees(4); });
        case 10:
          return word("self");
        case 11:
          punct('&');
          return expr();
        case 12:
          expr();
          return punct('?');
        case 13:
          return literal();
        default:
          return path();
      }
    });
  }

  void statement() {
    switch (pick(6)) {
      case 0:
        word("let");
        pattern();
        if (chance(2)) {
          punct(':');
          type();
        }
        punct('=');
        expr();
        return punct(';');
      case 1:
        // fn_item() has no exit of its own. The nesting ends because block() adds statements only
        // while bytes remain and group() caps the depth.
        return fn_item();  // a nested item
      case 2:
        // The attribute applies to whatever statement is drawn next, or to nothing when it is the
        // last one in the block.
        return attribute(false);
      default:
        expr();
        if (chance(3)) punct(';');
    }
  }

  void block() {
    group(QV_BRACE, [&] {
      // An inner attribute comes first or not at all. When this block is the function's body,
      // hold_body sends such a leading attribute to the core and holds back the rest.
      if (chance(6)) attribute(true);
      const int n = pick(4);
      for (int i = 0; i < n && in_.remaining_bytes(); ++i) statement();
    });
  }

  void generics() {
    punct('<');
    // One to three parameters in any order, so a lifetime may follow a type or const parameter.
    // Commas go only between them.
    const int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) {
      if (i) punct(',');
      switch (pick(3)) {
        case 0:
          lifetime();
          break;
        case 1:
          word("const");
          word("N");
          punct(':');
          word("usize");
          break;
        default:
          word(from(kNames));
          if (chance(2)) {
            punct(':');
            path();
          }
      }
    }
    punct('>');
  }

  void receiver() {
    switch (pick(5)) {
      case 0:
        punct('&');
        if (chance(2)) lifetime();
        if (chance(2)) word("mut");
        return word("self");
      case 1:
        if (chance(2)) word("mut");
        return word("self");
      case 2:
        word("self");
        punct(':');
        return type();
      default:
        return group_of([&] { word("self"); });
    }
  }

  void fn_item() {
    if (chance(4)) visibility();
    if (chance(8)) word("const");
    // The test is negated so that `async` is the usual case, and it is still emitted after the
    // input has run out.
    if (!chance(12)) word("async");
    if (chance(8)) word("unsafe");
    if (chance(10)) {
      word("extern");
      leaf(QV_LITERAL, "\"C\"");
    }
    word("fn");
    // One name in six comes from the keyword table, so the item's name can be a word such as
    // `match` or `_`.
    word(chance(6) ? from(kKeywords) : from(kNames));
    if (chance(3)) generics();
    group(QV_PAREN, [&] {
      if (chance(3)) {
        receiver();
        punct(',');
      }
      const int n = pick(4);
      for (int i = 0; i < n; ++i) {
        if (chance(6)) attribute(false);
        pattern();
        punct(':');
        type();
        // The comma between parameters is required; the one after the last is left to chance, so
        // both endings occur.
        if (i + 1 < n || chance(2)) punct(',');
      }
    });
    if (chance(2)) {
      op("->");
      type();
    }
    if (chance(4)) {
      word("where");
      type();
      punct(':');
      if (chance(2))
        lifetime();
      else
        path();
      if (chance(2)) punct(',');
    }
    // An item ending in `;` has no brace group for hold_body to hold, so it is sent whole and
    // has_body stays false.
    if (chance(16)) return punct(';');
    block();
  }

  FuzzedDataProvider& in_;
  Streams& s_;
  // Null until item() or args() sets it, so none of the emitting methods may run before one of
  // those two.
  std::vector<qv_token>* out_ = nullptr;
  uint32_t next_span_ = 1;
  // Counts the groups now open. group() caps it at 40, while type(), pattern() and expr() settle
  // for a leaf once it passes 20.
  int depth_ = 0;
};

bool is_ident(const std::vector<qv_token>& tokens, size_t i, const std::string& text,
              std::string_view word) {
  return i < tokens.size() && tokens[i].kind == QV_IDENT &&
         std::string_view(text).substr(tokens[i].text_offset, tokens[i].text_len) == word;
}

// A leading `#[quorvel]` or `#[quorvel(ARGS)]` becomes the argument stream,
// as the compiler hands it over; the rest is the item.
void split_attribute(std::vector<qv_token>& tokens, Streams& s) {
  // Four entries are the least that can match: `#`, the opening bracket, the name and the closing
  // bracket. The size test comes first so the indexing after it stays in range.
  const bool attribute = tokens.size() >= 4 && tokens[0].kind == QV_PUNCT &&
                         s.text[tokens[0].text_offset] == '#' && tokens[1].kind == QV_OPEN &&
                         tokens[1].flag == QV_BRACKET && is_ident(tokens, 2, s.text, "quorvel");
  const size_t end = attribute ? next_tree(tokens, 1) : 0;
  if (attribute && end == 4) {  // `#[quorvel]`
    tokens.erase(tokens.begin(), tokens.begin() + 4);
  } else if (attribute && tokens[3].kind == QV_OPEN && tokens[3].flag == QV_PAREN &&
             next_tree(tokens, 3) + 1 == end) {
    // For `#[quorvel(?Send)]` the entries are `#`, `[`, the name, `(`, `?`, `Send`, `)`, `]`, so
    // `end` is 8 and entries 4 and 5 are copied, without either closing delimiter. The copy must
    // come before the erase. An attribute of another shape stays in the item.
    s.args.assign(tokens.begin() + 4, tokens.begin() + static_cast<std::ptrdiff_t>(end) - 2);
    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(end));
  }
  s.item = std::move(tokens);
}

// Lexed source rewritten by control bytes, one byte per rewrite.
bool from_source(std::string_view source, FuzzedDataProvider& control, Streams& s) {
  quorvel::cli::TokenPool pool{std::string(source)};
  quorvel::cli::LexError error;
  // Source that does not lex is no test case: the caller returns without calling the core.
  if (!quorvel::cli::lex(pool, error)) return false;
  std::vector<qv_token> tokens = pool.tokens;
  // A copy, because the rewrites below may append text to it.
  s.text = pool.text();
  const auto span_count = static_cast<uint32_t>(pool.span_count());
  s.call_site = span_count;
  while (control.remaining_bytes() >= 2 && !tokens.empty()) {
    // One byte carries several choices: the remainder by 5 picks the rewrite, the quotient modulo
    // 4 the length of a wrap, and the top bit the span. For 136 that is action 1, 27 % 4 + 1 = 4
    // trees, and the first tree's own span.
    const uint8_t action = control.ConsumeIntegral<uint8_t>();
    const auto at = control.ConsumeIntegralInRange<size_t>(0, tokens.size() - 1);
    qv_token& t = tokens[at];
    switch (action % 5) {
      case 0:
      case 1: {  // wrap the run of up to four trees starting here
        // A wrap must enclose whole trees, so it cannot start at a closing delimiter. The loop
        // below likewise stops at the enclosing group's close, which keeps the stream balanced.
        if (t.kind == QV_CLOSE) break;
        size_t end = at;
        for (int i = 0; i < 1 + action / 5 % 4; ++i) {
          if (end >= tokens.size() || tokens[end].kind == QV_CLOSE) break;
          end = tokens[end].kind == QV_OPEN ? next_tree(tokens, end) : end + 1;
        }
        // Read before the inserts, which may move the vector's storage and leave `t` dangling.
        const uint32_t span = action & 0x80 ? t.span : span_count;
        // The closing entry goes in first. Inserting at `at` first would shift the run by one and
        // make `end` point one entry too early.
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(end),
                      quorvel::stream::make_close(QV_NONE, span));
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                      quorvel::stream::make_open(QV_NONE, span, span, span));
        break;
      }
      case 2:  // another token's span, or the call site
        t.span = action & 0x80
                     ? span_count
                     : tokens[control.ConsumeIntegralInRange<size_t>(0, tokens.size() - 1)].span;
        // Only the opening side follows the new span; span_close and the closing entry keep
        // theirs, so a group's delimiters can carry different spans.
        if (t.kind == QV_OPEN) t.span_open = t.span;
        break;
      case 3:
        if (t.kind == QV_PUNCT) t.flag ^= QV_JOINT;
        break;
      case 4:  // an ident made raw
        // An identifier that already starts with `r#` is left alone, so a second rewrite cannot
        // stack prefixes. No other word is exempt: `self` becomes `r#self`.
        if (t.kind == QV_IDENT && (t.text_len < 2 || s.text.compare(t.text_offset, 2, "r#"))) {
          const std::string raw = "r#" + s.text.substr(t.text_offset, t.text_len);
          // The raw spelling is appended as new text and this token is pointed at it. The old text
          // stays in place, so other tokens' offsets remain valid.
          t.text_offset = static_cast<uint32_t>(s.text.size());
          t.text_len = static_cast<uint32_t>(raw.size());
          s.text += raw;
        }
        break;
    }
  }
  // Runs after the rewrites, so an attribute whose name was made raw or whose trees were wrapped
  // is no longer recognized and stays in the item.
  split_attribute(tokens, s);
  // The upper bound is included because span_count itself is the call site, which the wraps and
  // span changes above also use.
  for (uint32_t h = 0; h <= span_count; ++h) s.spans.push_back(h);
  return true;
}

struct Captured {
  int calls = 0;
  // Starts as a failure, so a sink that never ran cannot leave a status that reads as success.
  uint32_t status = QV_PANIC;
  std::vector<qv_token> tokens;
  std::string text;
};

void capture(void* context, const qv_output* out) {
  auto* c = static_cast<Captured*>(context);
  // Counted because a second call would overwrite the first result below and otherwise leave no
  // trace.
  ++c->calls;
  c->status = out->status;
  // Tokens and text are copied out, so the checks made after qv_expand returns do not depend on
  // the core's buffers.
  c->tokens.assign(out->tokens, out->tokens + out->len);
  c->text.assign(out->text, out->text_len);
}

bool known_span(const Streams& s, uint32_t span) {
  // The call site is tested apart from the list because the generator form draws it without
  // recording it in `spans`.
  return span == s.call_site || std::binary_search(s.spans.begin(), s.spans.end(), span);
}

// Balance, text ranges, spans and reuse indices of the output.
void check_encoding(const Streams& s, const std::vector<qv_token>& input, const Captured& out) {
  // A stack of the delimiters now open; each closing entry must match the top one, and nothing may
  // be left at the end.
  std::vector<uint8_t> open;
  for (const qv_token& t : out.tokens) {
    switch (t.kind) {
      case QV_IDENT:
      case QV_PUNCT:
      case QV_LITERAL:
        // The sum is made in 64 bits because it could wrap in 32: offset 4294967295 with length 2
        // would come out as 1 and pass. Empty text is refused as well.
        if (t.text_len == 0 || uint64_t{t.text_offset} + t.text_len > out.text.size())
          fail("output text out of range");
        if (t.kind == QV_PUNCT && t.text_len != 1) fail("punct of several characters");
        if (!known_span(s, t.span)) fail("output span not from the input");
        break;
      case QV_OPEN:
        if (t.flag > QV_NONE) fail("bad delimiter");
        if (!known_span(s, t.span) || !known_span(s, t.span_open) || !known_span(s, t.span_close))
          fail("group span not from the input");
        open.push_back(t.flag);
        break;
      case QV_CLOSE:
        if (open.empty() || open.back() != t.flag) fail("unbalanced output");
        open.pop_back();
        break;
      case QV_REUSE:
        // `source` counts from the start of the joined array, arguments first and then the item.
        // The range test must come before the entry is read.
        if (t.source >= input.size() || input[t.source].kind == QV_CLOSE)
          fail("reuse of no whole input tree");
        if (input[t.source].kind == QV_OPAQUE && t.span != QV_NO_INDEX)
          fail("the opaque entry reused with a span of its own");
        if (t.span != QV_NO_INDEX && !known_span(s, t.span)) fail("reuse span not from the input");
        break;
      // A bare QV_OPAQUE entry lands here too: the output may name the held trees only by reusing
      // the input's entry.
      default:
        fail("unknown output kind");
    }
  }
  if (!open.empty()) fail("unclosed output group");
}

// One function item that prints back as the same tokens with the same spans.
void check_function_round_trip(const std::vector<qv_token>& flat, const std::string& text) {
  using namespace quorvel::syntax;
  // args_len stays zero, so the output is loaded as an item alone. Its tokens already have the
  // held trees in place, and the parser therefore sees the full body.
  qv_input input{};
  input.tokens = flat.data();
  input.item_len = static_cast<uint32_t>(flat.size());
  input.text = text.data();
  input.text_len = text.size();
  TokenBuffer tokens;
  if (!quorvel::load_input(input, tokens)) fail("output does not load");
  Tree tree(tokens);
  Parser parser(tree, 0, tokens.size(), 0);
  if (!parse_fn_item(parser)) fail("output is not a function item");
  const Element item = parser.last();
  // Parsing one function is not enough; anything after it, or left over by the parser, also counts
  // as a failure.
  if (!parser.at_end() || parser.leftover()) fail("output is more than one item");
  if (!item.is_node() || tree.kind(item.as_node()) != NodeKind::Fn)
    fail("output item is not a function");
  if (verify(tree, item.as_node())) fail("output tree has a shape kinds/*.def does not give");
  OutputStream out;
  print(tree, item.as_node(), out);
  // Compared first, because the loop indexes the printed tokens by the count of those read.
  if (out.tokens().size() != tokens.size()) fail("round trip: token count differs");
  for (uint32_t i = 0; i < tokens.size(); ++i) {
    const OutToken& printed = out.tokens()[i];
    const Token& read = tokens[i];
    if (printed.kind != read.kind) fail("round trip: kind differs");
    if (printed.kind == TokenKind::Close) continue;  // the group carries the spans
    if (printed.span != read.span) fail("round trip: span differs");
    if (printed.kind == TokenKind::Open) {
      if (printed.delim != read.delim) fail("round trip: delimiter differs");
    } else if (out.text_of(printed) != read.text) {
      fail("round trip: text differs");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Streams s;
  // The byte 0xFF never occurs in valid UTF-8, so it cannot be the start of real Rust source and
  // the two forms stay distinct.
  if (size > 0 && data[0] == 0xFF) {
    FuzzedDataProvider in(data + 1, size - 1);
    Generator gen(in, s);
    gen.args(s.args);
    gen.item(s.item);
    // Drawn last, from whatever bytes generation left over; with none left ConsumeBool gives false
    // and the call site is 0.
    s.call_site = in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : 0;
  } else {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const size_t source_len = std::find(bytes, bytes + size, '\0') - bytes;
    // Both min calls cover a source with no NUL, where source_len + 1 is one past the end and
    // control must be empty. With 10 bytes and a NUL at index 6, the control bytes are the three
    // from index 7.
    FuzzedDataProvider control(data + std::min(size, source_len + 1),
                               size - std::min(size, source_len + 1));
    if (!from_source(std::string_view(bytes, source_len), control, s)) return 0;
  }
  // Both input forms have finished adding spans here, and known_span needs the order from now on.
  std::sort(s.spans.begin(), s.spans.end());

  // Keeps the trees that are not sent, so check_expansion can later compare them with what came
  // back.
  const fuzz::HeldItem item = fuzz::hold_body(s.item, s.text);
  // The arguments come first, so an item entry's index in `input` is its own index plus
  // s.args.size(). That offset is passed on to check_expansion to find the opaque entry.
  std::vector<qv_token> input = s.args;
  input.insert(input.end(), item.sent.begin(), item.sent.end());
  qv_input in{};
  // `in` only borrows from `input` and `s.text`, so neither may be changed before the core has
  // returned.
  in.tokens = input.data();
  in.args_len = static_cast<uint32_t>(s.args.size());
  in.item_len = static_cast<uint32_t>(item.sent.size());
  in.text = s.text.data();
  in.text_len = s.text.size();
  in.call_site = s.call_site;
  Captured out;
  qv_expand(&in, capture, &out);
  if (out.calls != 1) fail("the sink was not called exactly once");
  // A rejected item is not a fault: its compile error arrives as output tokens under QV_OK. Any
  // other status ends the run, with the output text printed as the message.
  if (out.status != QV_OK) {
    std::fprintf(stderr, "token_fuzz: internal fault: %s\n", out.text.c_str());
    std::abort();
  }
  // Has to come first: flatten and the readers after it use reuse indices and text offsets without
  // testing them, and this call is what proves them in range.
  check_encoding(s, input, out);
  const fuzz::Expansion e =
      fuzz::check_expansion("token_fuzz", item, input, s.args.size(), s.text, out.tokens, out.text);
  // A compile error is a macro call and not a function item, so there is nothing to parse back.
  if (!e.compile_error) check_function_round_trip(e.flat, e.text);
  return 0;
}
