// The OutputEncoder: which printed tokens go back to the host as its own trees
// (QV_REUSE, with or without a new span) and which as new entries.
#include "output_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace quorvel {
namespace {

using syntax::Delim;
using syntax::OutputStream;
using syntax::Spacing;
using syntax::TokenBuffer;

// One expected entry: kind, then for QV_REUSE the source and span, for
// other kinds the text ("" for groups) and span.
struct Entry {
  uint8_t kind;
  // Compared only when kind is QV_REUSE. For the other kinds expect_encoded ignores this field and
  // requires kNone of the encoder.
  uint32_t source_or_none;
  uint32_t span;
  // Not compared for QV_REUSE, so the empty string in those rows says nothing about the entry.
  std::string text = {};
  // Compared for every kind, so a row that leaves it out demands 0, as the parenthesis rows do.
  // Brace rows have to name QV_BRACE.
  uint8_t flag = 0;
};

// As the span of a QV_REUSE entry it means the tree goes back without a new span; as a source it
// marks an entry that is not a reuse.
constexpr uint32_t kNone = QV_NO_INDEX;

// Serves as the message of every check in expect_encoded, with `-` for kNone. The text is sliced
// for reuse entries too, so each text_offset must lie within the text, or substr throws
// std::out_of_range.
std::string show(const std::vector<qv_token>& tokens, const std::string& text) {
  std::string s;
  for (const qv_token& q : tokens) {
    s += "[" + std::to_string(q.kind) + " src " +
         (q.source == kNone ? std::string("-") : std::to_string(q.source)) + " span " +
         (q.span == kNone ? std::string("-") : std::to_string(q.span)) + " '" +
         text.substr(q.text_offset, q.text_len) + "' flag " + std::to_string(q.flag) + "] ";
  }
  return s;
}

// Encodes what `print` writes, the first `input_count` entries of `in`
// being the host's, and compares every entry with `expected`.
void expect_encoded(const TokenBuffer& in, uint32_t input_count,
                    const std::function<void(OutputStream&)>& print,
                    const std::vector<Entry>& expected) {
  OutputStream out;
  print(out);
  OutputEncoder encoder(in, input_count);
  encoder.encode(out);
  const auto& got = encoder.tokens();
  const std::string shown = show(got, encoder.text());
  // The loop below indexes `expected` by positions in `got`, so a length mismatch has to stop
  // here. ASSERT_EQ returns from this helper only; the caller's loop still runs its remaining
  // cases.
  ASSERT_EQ(got.size(), expected.size()) << shown;
  for (size_t i = 0; i < got.size(); ++i) {
    const Entry& e = expected[i];
    const qv_token& q = got[i];
    EXPECT_EQ(q.kind, e.kind) << "entry " << i << ": " << shown;
    EXPECT_EQ(q.span, e.span) << "entry " << i << ": " << shown;
    EXPECT_EQ(q.flag, e.flag) << "entry " << i << ": " << shown;
    if (e.kind == QV_REUSE) {
      EXPECT_EQ(q.source, e.source_or_none) << "entry " << i << ": " << shown;
    } else {
      EXPECT_EQ(q.source, kNone) << "entry " << i << ": " << shown;
      EXPECT_EQ(encoder.text().substr(q.text_offset, q.text_len), e.text)
          << "entry " << i << ": " << shown;
    }
  }
}

TEST(OutputEncoder, ReusesWhatIsUnchangedAndOnlyThat) {
  // Input entries: 0 `a`, 1 `+` (alone), 2 `(`, 3 `b`, 4 `c`, 5 `)`, 6 `'`, 7 `x`.
  auto source = testing::lex("a + (b c) 'x");
  ASSERT_TRUE(source->lex_error.empty());
  TokenBuffer& in = source->tokens;
  // The cases name entries by index, so the split is pinned first: the closing parenthesis has an
  // entry of its own, and the lifetime takes two, 6 for the quote and 7 for the name.
  ASSERT_EQ(in.size(), 8u);
  const uint32_t count = in.size();
  const uint32_t site = source->call_site;
  auto tok = [&](uint32_t i) -> const syntax::Token& { return in[i]; };

  struct Case {
    const char* name;
    std::function<void(OutputStream&)> print;
    std::vector<Entry> expected;
    // Set to 2 in one case, which makes only entries 0 and 1 the host's, so the group that starts
    // at entry 2 has no tree to go back to.
    uint32_t input_count = 0;  // of the entries, the host's; 0 for all
  };
  const std::vector<Case> cases = {
      {"an unchanged ident is its input tree",
       [&](OutputStream& o) { o.token(tok(0), Spacing::Alone); },
       {{QV_REUSE, 0, kNone, "", QV_REUSE_LAST}}},
      {"a copy with another span is reused with that span",
       [&](OutputStream& o) {
         // Only the span of the copy changes. The encoder still has to trace it to entry 0 and
         // send the new span along with the reuse.
         syntax::Token moved = tok(0);
         moved.span = site;
         o.token(moved, Spacing::Alone);
       },
       {{QV_REUSE, 0, site, "", QV_REUSE_LAST}}},
      {"a punct printed with other spacing is a new entry",
       [&](OutputStream& o) { o.token(tok(1), Spacing::Joint); },
       {{QV_PUNCT, kNone, tok(1).span, "+", QV_JOINT}}},
      {"a group printed whole and unchanged is one entry",
       [&](OutputStream& o) {
         // Four printed tokens, entries 2 to 5, must fold into a single reuse of 2, the entry that
         // opens the group.
         for (uint32_t i = 2; i <= 5; ++i) o.token(tok(i), Spacing::Alone);
       },
       {{QV_REUSE, 2, kNone, "", QV_REUSE_LAST}}},
      {"a whole group that is no input tree is spelled out",
       [&](OutputStream& o) {
         // The same two calls as in the case that hands the group over whole. The result differs
         // only through input_count: 2 here, so all four tokens become new entries, and 8 there,
         // so one reuse is enough.
         o.reuse_input_groups();
         o.input_group(tok(2));
       },
       {{QV_OPEN, kNone, tok(2).span, ""},
        {QV_IDENT, kNone, tok(3).span, "b", QV_ALONE},
        {QV_IDENT, kNone, tok(4).span, "c", QV_ALONE},
        {QV_CLOSE, kNone, 0, ""}},
       2},
      {"a group with a change inside is rebuilt around reused children",
       [&](OutputStream& o) {
         o.token(tok(2), Spacing::Alone);
         o.token(tok(3), Spacing::Alone);
         // Takes the place of `c`, entry 4. That rules out reusing the group, but `b` before it is
         // still returned as entry 3.
         o.ident("z", site);
         o.token(tok(5), Spacing::Alone);
       },
       {{QV_OPEN, kNone, tok(2).span, ""},
        {QV_REUSE, 3, kNone, "", QV_REUSE_LAST},
        {QV_IDENT, kNone, site, "z"},
        {QV_CLOSE, kNone, 0, ""}}},
      {"a group missing a child is rebuilt",
       [&](OutputStream& o) {
         o.token(tok(2), Spacing::Alone);
         o.token(tok(4), Spacing::Alone);
         o.token(tok(5), Spacing::Alone);
       },
       {{QV_OPEN, kNone, tok(2).span, ""},
        {QV_REUSE, 4, kNone, "", QV_REUSE_LAST},
        {QV_CLOSE, kNone, 0, ""}}},
      {"a group with another span is rebuilt",
       [&](OutputStream& o) {
         // The children are printed in full and in order, so the new opening span alone forces the
         // rebuild. close() takes no span, and the closing entry is expected with span 0.
         o.open(Delim::Paren, site);
         o.token(tok(3), Spacing::Alone);
         o.token(tok(4), Spacing::Alone);
         o.close(Delim::Paren);
       },
       {{QV_OPEN, kNone, site, ""},
        {QV_REUSE, 3, kNone, "", QV_REUSE_LAST},
        {QV_REUSE, 4, kNone, "", QV_REUSE_LAST},
        {QV_CLOSE, kNone, 0, ""}}},
      {"a group handed over whole is its input tree",
       [&](OutputStream& o) {
         o.reuse_input_groups();
         o.input_group(tok(2));
       },
       {{QV_REUSE, 2, kNone, "", QV_REUSE_LAST}}},
      {"only the last reuse of a tree may move it",
       [&](OutputStream& o) {
         // The quote is printed Joint because a punct whose spacing differs from the input becomes
         // a new entry, as the `+` case shows. Both tokens are printed twice, so only the second
         // pair may carry QV_REUSE_LAST; the first must leave the trees available.
         o.token(tok(6), Spacing::Joint);
         o.token(tok(7), Spacing::Alone);
         o.punct(':', Spacing::Alone, site);
         o.token(tok(6), Spacing::Joint);
         o.token(tok(7), Spacing::Alone);
       },
       {{QV_REUSE, 6, kNone, "", 0},
        {QV_REUSE, 7, kNone, "", 0},
        {QV_PUNCT, kNone, site, ":", QV_ALONE},
        {QV_REUSE, 6, kNone, "", QV_REUSE_LAST},
        {QV_REUSE, 7, kNone, "", QV_REUSE_LAST}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_encoded(in, c.input_count ? c.input_count : count, c.print, c.expected);
  }
}

// The rest of a body the host kept goes back as a reuse of its entry: alone,
// inside a group rebuilt around it, or within its unchanged group, which is
// reused whole.
TEST(OutputEncoder, ReusesTheEntryOfWhatTheHostKept) {
  // Input entries: 0 `{`, 1 `x`, 2 the opaque rest, 3 `}`.
  TokenBuffer in;
  // The spans in this test are plain numbers chosen to be told apart: 90 for the call site, 10 to
  // 12 for the group, 20 for `x`.
  in.set_call_site(90);
  syntax::Token t;
  t.kind = syntax::TokenKind::Open;
  t.delim = Delim::Brace;
  t.span = 10;
  t.span_open = 11;
  t.span_close = 12;
  t.origin = 0;
  in.push_open(t);
  in.ident("x", 20);
  // ident() is given only text and a span, so the origin is set afterwards, at index 1 because the
  // opening brace took 0.
  in[1].origin = 1;
  // Clears the delimiter and spans of the group before the token is used again.
  t = {};
  t.kind = syntax::TokenKind::Opaque;
  t.span = 12;
  t.origin = 2;
  in.push(t);
  t = {};
  t.origin = 3;
  in.push_close(t);
  auto tok = [&](uint32_t i) -> const syntax::Token& { return in[i]; };

  struct Case {
    const char* name;
    std::function<void(OutputStream&)> print;
    std::vector<Entry> expected;
  };
  const std::vector<Case> cases = {
      {"the group printed unchanged is reused whole",
       [&](OutputStream& o) {
         for (uint32_t i = 0; i < 4; ++i) o.token(tok(i), Spacing::Alone);
       },
       {{QV_REUSE, 0, kNone, "", QV_REUSE_LAST}}},
      {"the group without a child is rebuilt around the kept rest",
       [&](OutputStream& o) {
         o.token(tok(0), Spacing::Alone);
         o.token(tok(2), Spacing::Alone);
         o.token(tok(3), Spacing::Alone);
       },
       {{QV_OPEN, kNone, 10, "", QV_BRACE},
        {QV_REUSE, 2, kNone, "", QV_REUSE_LAST},
        {QV_CLOSE, kNone, 0, "", QV_BRACE}}},
      {"the kept rest in a created group, twice, keeps its own spans",
       [&](OutputStream& o) {
         o.open(Delim::Brace, 90);
         syntax::Token moved = tok(2);
         // Unlike the moved ident in the test above, the kept rest does not take the new span: its
         // entry is expected with kNone although 90 was set.
         moved.span = 90;
         o.token(moved, Spacing::Alone);
         o.close(Delim::Brace);
         o.token(tok(2), Spacing::Alone);
       },
       {{QV_OPEN, kNone, 90, "", QV_BRACE},
        {QV_REUSE, 2, kNone, "", 0},
        {QV_CLOSE, kNone, 0, "", QV_BRACE},
        {QV_REUSE, 2, kNone, "", QV_REUSE_LAST}}},
      {"the group handed over whole is reused whole",
       [&](OutputStream& o) {
         o.reuse_input_groups();
         o.input_group(tok(0));
       },
       {{QV_REUSE, 0, kNone, "", QV_REUSE_LAST}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_encoded(in, in.size(), c.print, c.expected);
  }
}

}  // namespace
}  // namespace quorvel
