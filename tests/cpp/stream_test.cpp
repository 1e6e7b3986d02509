// The host's token format: reading entries into the token buffer, partners
// of a flat stream, the core's output as a host rebuilds it, and the shape
// of a rendered compile error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "lib.h"
#include "output_encoder.h"
#include "stream_host.h"
#include "syntax/output.h"
#include "syntax/token.h"

namespace quorvel::stream {
namespace {

using syntax::Delim;
using syntax::Spacing;
using syntax::TokenKind;

// Entries and their text, built by hand.
struct Built {
  std::vector<qv_token> toks;
  std::string text;

  Built& leaf(uint8_t kind, std::string_view s, uint32_t span, uint8_t flag = QV_ALONE) {
    toks.push_back(make_leaf(kind, static_cast<uint32_t>(text.size()),
                             static_cast<uint32_t>(s.size()), span, flag));
    text += s;
    return *this;
  }
  Built& open(uint8_t delim, uint32_t span) {
    toks.push_back(make_open(delim, span, span + 100, span + 200));
    return *this;
  }
  Built& close(uint8_t delim, uint32_t span = 0) {
    toks.push_back(make_close(delim, span));
    return *this;
  }
  Built& opaque(uint32_t span) {
    toks.push_back(make_leaf(QV_OPAQUE, static_cast<uint32_t>(text.size()), 0, span));
    return *this;
  }
  bool append_to(syntax::TokenBuffer& tokens, uint32_t first_origin = 0) const {
    return append(toks.data(), static_cast<uint32_t>(toks.size()), text.data(), text.size(),
                  first_origin, tokens);
  }
};

// `f ( x , [ ] ) +=`: every kind, a nested group, a joint punct.
Built sample() {
  Built b;
  b.leaf(QV_IDENT, "f", 1).open(QV_PAREN, 2).leaf(QV_IDENT, "x", 3).leaf(QV_PUNCT, ",", 4);
  b.open(QV_BRACKET, 5).close(QV_BRACKET).close(QV_PAREN);
  b.leaf(QV_PUNCT, "+", 6, QV_JOINT).leaf(QV_PUNCT, "=", 7).leaf(QV_LITERAL, "\"s\"", 8);
  return b;
}

TEST(Stream, AppendReadsEachEntryAndLinksPartners) {
  const Built b = sample();
  syntax::TokenBuffer tokens;
  tokens.ident("before", 0);
  ASSERT_TRUE(b.append_to(tokens, 40));
  ASSERT_EQ(tokens.size(), 11u);
  // Entry k is at 1 + k, with origin 40 + k.
  for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(tokens[1 + k].origin, 40 + k) << k;
  EXPECT_EQ(tokens[1].kind, TokenKind::Ident);
  EXPECT_EQ(tokens[1].text, "f");
  EXPECT_EQ(tokens[1].span, 1u);
  EXPECT_TRUE(tokens[4].is_punct(','));
  EXPECT_EQ(tokens[8].spacing, Spacing::Joint);
  EXPECT_EQ(tokens[9].spacing, Spacing::Alone);
  EXPECT_EQ(tokens[10].kind, TokenKind::Literal);
  EXPECT_EQ(tokens[10].text, "\"s\"");
  // The paren group: 2 .. 7, the bracket group inside: 5 .. 6.
  EXPECT_TRUE(tokens[2].is_open(Delim::Paren));
  EXPECT_EQ(tokens[2].span_open, 102u);
  EXPECT_EQ(tokens[2].partner, 7u);
  EXPECT_EQ(tokens[7].partner, 2u);
  EXPECT_EQ(tokens[5].partner, 6u);
  EXPECT_EQ(tokens[6].partner, 5u);
  // A closing entry takes its group's delimiter and closing span.
  EXPECT_EQ(tokens[7].kind, TokenKind::Close);
  EXPECT_EQ(tokens[7].delim, Delim::Paren);
  EXPECT_EQ(tokens[7].span, 202u);
  EXPECT_EQ(tokens.open_groups(), 0u);
}

TEST(Stream, AppendRejectsMalformedStreams) {
  struct Case {
    const char* what;
    Built entries;
  };
  std::vector<Case> cases;
  cases.push_back({"empty text", Built{}.leaf(QV_IDENT, "", 1)});
  {
    Built b;
    b.leaf(QV_IDENT, "x", 1).toks.back().text_len = 2;
    cases.push_back({"text past the end", b});
  }
  cases.push_back({"punct of two characters", Built{}.leaf(QV_PUNCT, "+=", 1)});
  cases.push_back({"a reuse entry", Built{}.leaf(QV_REUSE, "x", 1)});
  cases.push_back({"unknown kind", Built{}.leaf(9, "x", 1)});
  cases.push_back({"unknown delimiter", Built{}.open(4, 1).close(4)});
  cases.push_back({"close without open", Built{}.leaf(QV_IDENT, "x", 1).close(QV_PAREN)});
  cases.push_back({"open without close", Built{}.open(QV_BRACE, 1).leaf(QV_IDENT, "x", 2)});
  cases.push_back({"an opaque entry outside a group", Built{}.leaf(QV_IDENT, "x", 1).opaque(2)});
  cases.push_back({"an opaque entry before others of its group",
                   Built{}.open(QV_BRACE, 1).opaque(2).leaf(QV_IDENT, "x", 3).close(QV_BRACE)});
  cases.push_back(
      {"an opaque entry before a group of its group",
       Built{}.open(QV_BRACE, 1).opaque(2).open(QV_PAREN, 3).close(QV_PAREN).close(QV_BRACE)});
  cases.push_back(
      {"two opaque entries", Built{}.open(QV_BRACE, 1).opaque(2).opaque(3).close(QV_BRACE)});
  {
    Built b;
    b.open(QV_BRACE, 1).opaque(2).close(QV_BRACE).toks[1].text_len = 1;
    b.text = "x";
    cases.push_back({"an opaque entry with text", b});
  }
  for (const Case& c : cases) {
    syntax::TokenBuffer tokens;
    EXPECT_FALSE(c.entries.append_to(tokens)) << c.what;
  }
  // An opaque entry ends the stream's group, not one left open before it.
  syntax::TokenBuffer outer;
  outer.open(Delim::Brace, 0);
  EXPECT_FALSE(Built{}.opaque(1).append_to(outer));
  // A stream closes only its own groups, not one left open before it.
  syntax::TokenBuffer tokens;
  tokens.open(Delim::Paren, 0);
  EXPECT_FALSE(Built{}.close(QV_PAREN).open(QV_PAREN, 1).append_to(tokens));
}

// The rest of a group the host kept: a leaf of its own, last in its group,
// in groups nested or not.
TEST(Stream, AppendTakesAnOpaqueEntryLastInItsGroup) {
  Built b;
  b.open(QV_BRACE, 1).leaf(QV_PUNCT, "#", 2).open(QV_BRACKET, 3).opaque(4).close(QV_BRACKET);
  b.opaque(5).close(QV_BRACE).open(QV_PAREN, 6).opaque(7).close(QV_PAREN);
  syntax::TokenBuffer tokens;
  ASSERT_TRUE(b.append_to(tokens, 10));
  ASSERT_EQ(tokens.size(), 10u);
  for (uint32_t at : {3u, 5u, 8u}) {
    EXPECT_EQ(tokens[at].kind, TokenKind::Opaque) << at;
    EXPECT_TRUE(tokens[at].text.empty()) << at;
    EXPECT_EQ(tokens[at].origin, 10 + at) << at;
    EXPECT_EQ(tokens.tree_end(at), at + 1) << at;
  }
  EXPECT_EQ(tokens[5].span, 5u);
  EXPECT_EQ(tokens[0].partner, 6u);
  EXPECT_EQ(tokens[2].partner, 4u);
  EXPECT_EQ(tokens[7].partner, 9u);
}

// The core's input is two streams, each balanced on its own.
TEST(Stream, LoadInputBalancesEachStream) {
  Built b;
  b.open(QV_PAREN, 1).leaf(QV_IDENT, "a", 2).close(QV_PAREN).leaf(QV_IDENT, "f", 3);
  auto input = [&](uint32_t args_len) {
    return qv_input{b.toks.data(), args_len,      static_cast<uint32_t>(b.toks.size()) - args_len,
                    b.text.data(), b.text.size(), 9};
  };
  syntax::TokenBuffer ok;
  ASSERT_TRUE(load_input(input(3), ok));
  EXPECT_EQ(ok.call_site(), 9u);
  EXPECT_EQ(ok[3].origin, 3u);
  EXPECT_EQ(ok[0].partner, 2u);
  for (uint32_t split : {1u, 2u}) {
    syntax::TokenBuffer tokens;
    EXPECT_FALSE(load_input(input(split), tokens)) << split;
  }
}

TEST(Stream, LinkPartners) {
  const Built b = sample();
  std::vector<uint32_t> partner;
  ASSERT_TRUE(link_partners(b.toks.data(), b.toks.size(), partner));
  const std::vector<uint32_t> expected = {QV_NO_INDEX, 6, QV_NO_INDEX, QV_NO_INDEX, 5,
                                          4,           1, QV_NO_INDEX, QV_NO_INDEX, QV_NO_INDEX};
  EXPECT_EQ(partner, expected);
  EXPECT_EQ(tree_end(partner, 0), 1u);
  EXPECT_EQ(tree_end(partner, 1), 7u);
  EXPECT_EQ(tree_end(partner, 4), 6u);
  for (const Built& unbalanced : {Built{}.open(QV_PAREN, 1), Built{}.close(QV_PAREN),
                                  Built{}.close(QV_PAREN).open(QV_PAREN, 1)}) {
    EXPECT_FALSE(link_partners(unbalanced.toks.data(), unbalanced.toks.size(), partner));
  }
}

// Reused trees come back whole, respanned ones with the new span on both
// delimiters only; created entries in plain form, their text moved.
TEST(Stream, ResolveOutputRebuildsWhatTheHostWould) {
  const Built input = sample();
  Built created;
  created.leaf(QV_IDENT, "g", 50, QV_JOINT).open(QV_BRACE, 51).close(QV_BRACE, 77);
  std::vector<qv_token> output = created.toks;
  auto reuse = [](uint32_t source, uint32_t span) {
    qv_token t = make_leaf(QV_REUSE, 0, 0, span);
    t.source = source;
    return t;
  };
  output.insert(output.begin() + 2, reuse(1, QV_NO_INDEX));  // `( x , [ ] )` as it is
  output.push_back(reuse(1, 60));                            // the same, respanned
  output.push_back(reuse(0, 61));                            // `f`, respanned
  const qv_output out{QV_OK, output.data(), output.size(), created.text.data(),
                      created.text.size()};
  std::vector<qv_token> flat;
  ASSERT_EQ(resolve_output(input.toks.data(), input.toks.size(), out, 1000, 300, flat), "");
  ASSERT_EQ(flat.size(), 3 + 6 + 6 + 1);
  // Created: the ident's flag cleared, its text moved; the group's closing
  // entry takes the group's closing span.
  EXPECT_EQ(flat[0].text_offset, 1000u);
  EXPECT_EQ(flat[0].flag, 0u);
  EXPECT_EQ(flat[1].kind, QV_OPEN);
  EXPECT_EQ(flat[8].kind, QV_CLOSE);
  EXPECT_EQ(flat[8].span, 251u);
  // Reused unchanged, inside the created group.
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(flat[2 + k].kind, input.toks[1 + k].kind) << k;
    EXPECT_EQ(flat[2 + k].span, input.toks[1 + k].span) << k;
  }
  // Respanned: both delimiters take the span, the contents keep theirs.
  EXPECT_EQ(flat[9].span, 60u);
  EXPECT_EQ(flat[9].span_open, 60u);
  EXPECT_EQ(flat[9].span_close, 60u);
  EXPECT_EQ(flat[14].kind, QV_CLOSE);
  EXPECT_EQ(flat[14].span, 60u);
  EXPECT_EQ(flat[10].span, 3u);
  EXPECT_EQ(flat[12].span_open, 105u);
  EXPECT_EQ(flat[15].span, 61u);
  EXPECT_EQ(flat[15].text_offset, 0u);
}

// An opaque entry comes back as the trees the host held for it, with their
// own spans, wherever the output reuses it or a group around it.
TEST(Stream, ResolveOutputSplicesHeldTrees) {
  Built input;  // `f { x … }`, the opaque entry holding `y ( z )`
  input.leaf(QV_IDENT, "f", 1).open(QV_BRACE, 2).leaf(QV_IDENT, "x", 3);
  input.toks.push_back(make_leaf(QV_OPAQUE, 0, 0, 202));
  input.close(QV_BRACE, 202);
  Built kept;
  kept.leaf(QV_IDENT, "y", 10).open(QV_PAREN, 11).leaf(QV_IDENT, "z", 12).close(QV_PAREN, 211);
  const HeldTrees held[] = {{3, kept.toks.data(), kept.toks.size()}};
  auto reuse = [](uint32_t source, uint32_t span) {
    qv_token t = make_leaf(QV_REUSE, 0, 0, span);
    t.source = source;
    return t;
  };
  auto resolve = [&](std::vector<qv_token> output, std::span<const HeldTrees> with,
                     std::vector<qv_token>& flat) {
    const qv_output out{QV_OK, output.data(), output.size(), nullptr, 0};
    return resolve_output(input.toks.data(), input.toks.size(), out, 0, 300, flat, with);
  };
  std::vector<qv_token> flat;
  ASSERT_EQ(resolve({reuse(1, QV_NO_INDEX), reuse(3, 60), reuse(1, 61)}, held, flat), "");
  const std::vector<uint32_t> spans = {2,  3,  10, 11,  12, 211, 202,  // the group as it is
                                       10, 11, 12, 211,                // the held trees alone
                                       61, 3,  10, 11,  12, 211, 61};  // respanned: braces only
  ASSERT_EQ(flat.size(), spans.size());
  for (size_t k = 0; k < flat.size(); ++k) {
    EXPECT_EQ(flat[k].span, spans[k]) << k;
    EXPECT_NE(flat[k].kind, QV_OPAQUE) << k;
  }
  EXPECT_EQ(flat[2].text_offset, kept.toks[0].text_offset);
  // Nothing held for it, reused alone or in its group; an entry that starts
  // no tree.
  for (uint32_t source : {3u, 1u}) {
    flat.clear();
    EXPECT_EQ(resolve({reuse(source, QV_NO_INDEX)}, {}, flat),
              "reused opaque entry that holds nothing (entry 0)");
  }
  Built with_reuse;
  with_reuse.toks.push_back(reuse(0, QV_NO_INDEX));
  std::vector<qv_token> bad{reuse(0, QV_NO_INDEX)};
  const qv_output named{QV_OK, bad.data(), bad.size(), nullptr, 0};
  flat.clear();
  EXPECT_EQ(resolve_output(with_reuse.toks.data(), 1, named, 0, 300, flat),
            "reused index out of range (entry 0)");
}

// What render() writes is what the recognizer reads, and only that.
TEST(Stream, RecognizesARenderedCompileError) {
  syntax::TokenBuffer tokens;
  syntax::OutputStream out;
  render(error_at_call_site(7, "a \"b\""), 7, out);
  OutputEncoder encoder(tokens, 0);
  encoder.encode(out);
  const std::vector<qv_token> rendered = encoder.tokens();
  const std::string text = encoder.text();
  ASSERT_EQ(rendered.size(), kCompileErrorLen);
  const Entries v{rendered.data(), rendered.size(), text.data()};
  EXPECT_TRUE(is_compile_error(v, 0));
  EXPECT_EQ(v.text_of(kCompileErrorMessage), "\"a \\\"b\\\"\"");
  EXPECT_FALSE(is_compile_error(Entries{rendered.data(), rendered.size() - 1, text.data()}, 0));
  // Each entry changed in turn: its kind, or a leaf's text.
  const std::string other = text + "std";
  const auto other_text = static_cast<uint32_t>(text.size());
  for (size_t k = 0; k < kCompileErrorLen; ++k) {
    std::vector<qv_token> changed = rendered;
    changed[k].kind = changed[k].kind == QV_IDENT ? QV_LITERAL : QV_IDENT;
    EXPECT_FALSE(is_compile_error(Entries{changed.data(), changed.size(), other.data()}, 0)) << k;
    if (rendered[k].kind == QV_OPEN) {
      changed = rendered;
      changed[k].flag = QV_PAREN;
      EXPECT_FALSE(is_compile_error(Entries{changed.data(), changed.size(), other.data()}, 0));
    }
    if (rendered[k].kind > QV_LITERAL || k == kCompileErrorMessage) continue;
    changed = rendered;
    changed[k].text_offset = other_text;
    changed[k].text_len = 3;
    EXPECT_FALSE(is_compile_error(Entries{changed.data(), changed.size(), other.data()}, 0)) << k;
  }
}

}  // namespace
}  // namespace quorvel::stream
