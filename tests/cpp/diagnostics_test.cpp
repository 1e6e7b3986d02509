// Error positions, the leftover rule and the rendering of errors.
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <thread>

#include "support.h"
#include "syntax/output.h"
#include "syntax/string_literal.h"

namespace quorvel {
namespace {

using syntax::Delim;
using syntax::Parser;
using syntax::Spacing;
using testing::parse;

bool read_ident(Parser& p) { return p.expect_name(); }

bool read_ident_in(Parser& p, Delim delim) {
  if (!p.enter(delim) || !p.expect_name()) return false;
  p.exit();
  return true;
}

bool read_ident_in_parens(Parser& p) { return read_ident_in(p, Delim::Paren); }

// Reads each parenthesized group's first identifier, leaving the rest.
bool read_first_of_each_group(Parser& p) {
  while (!p.at_end()) {
    if (!read_ident_in_parens(p)) return false;
  }
  return true;
}

struct PositionCase {
  const char* source;
  std::function<bool(Parser&)> fn;
  const char* error;
  const char* at;
};

TEST(Diagnostics, ErrorPositions) {
  const PositionCase cases[] = {
      // End of the top-level input: prefix, call-site span.
      {"", read_ident, "unexpected end of input, expected identifier", "call-site"},
      // End of a group: prefix, the closing delimiter.
      {"()", read_ident_in_parens, "unexpected end of input, expected identifier", "1:2"},
      // A group at the position: its opening delimiter.
      {"  (a)", read_ident, "expected identifier", "1:3"},
      // A leftover at the top level, a token and a whole group.
      {"a x", read_ident, "unexpected token", "1:3"},
      {"a [x]", read_ident, "unexpected token", "1:3"},
      // A group left with unread tokens, reported after the parse succeeded.
      {"(a b)", read_ident_in_parens, "unexpected token, expected `)`", "1:4"},
      {"{a b}", [](Parser& p) { return read_ident_in(p, Delim::Brace); },
       "unexpected token, expected `}`", "1:4"},
      {"[a b]", [](Parser& p) { return read_ident_in(p, Delim::Bracket); },
       "unexpected token, expected `]`", "1:4"},
      // The group's leftover wins over a top-level one.
      {"(a b) c", read_ident_in_parens, "unexpected token, expected `)`", "1:4"},
      // Two groups with unread tokens: the first recorded is reported.
      {"(a b) (c d)", read_first_of_each_group, "unexpected token, expected `)`", "1:4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto outcome = parse(c.source, c.fn);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.at, c.at);
  }
}

// Invisible groups are looked through by the leftover scan.
TEST(Diagnostics, LeftoverScanThroughInvisibleGroups) {
  syntax::TokenBuffer tokens;
  tokens.ident("a", 1);
  tokens.open(Delim::None, 2);  // empty: no leftover
  tokens.close();
  syntax::Tree tree(tokens);
  syntax::Element out;
  EXPECT_FALSE(syntax::parse_whole(tree, 0, tokens.size(), 0, read_ident, out).has_value());

  tokens.open(Delim::None, 3);
  tokens.open(Delim::None, 4);
  tokens.ident("x", 5);
  tokens.close();
  tokens.close();
  auto error = syntax::parse_whole(tree, 0, tokens.size(), 0, read_ident, out);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->display(), "unexpected token");
  EXPECT_EQ(error->messages().front().start, 5u);
}

// A look-ahead that is abandoned forgets the leftovers it recorded.
TEST(Diagnostics, AbandonedLookAheadRecordsNothing) {
  auto outcome = parse("(a b) c", [](Parser& p) {
    auto state = p.save();
    if (!read_ident_in_parens(p)) return false;
    p.restore(state);
    p.bump();  // the group, unread
    return p.expect_name();
  });
  EXPECT_TRUE(outcome.ok) << outcome.error;
}

TEST(Diagnostics, DisplayKeepsThePrefix) {
  auto outcome = parse("", [](Parser& p) { return p.expect_keyword("fn"); });
  EXPECT_EQ(outcome.error, "unexpected end of input, expected `fn`");
}

TEST(Diagnostics, RenderingIsEightTokensWithTheSpans) {
  syntax::OutputStream out;
  render(Error(3, 9, "expected an async function"), 42, out);
  EXPECT_EQ(testing::joined(out, true),
            ":: core :: compile_error ! { \"expected an async function\" }");
  ASSERT_EQ(out.tokens().size(), 10u);  // 8 trees: the group is open, literal, close
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(out.tokens()[i].span, 3u) << i;
  }
  EXPECT_EQ(out.tokens()[7].span, 9u);
  EXPECT_EQ(out.tokens()[8].span, 9u);
  EXPECT_EQ(out.tokens()[7].delim, Delim::Brace);

  syntax::OutputStream at_call_site;
  render(error_at_call_site(42, "x"), 42, at_call_site);
  for (const auto& t : at_call_site.tokens()) {
    if (t.kind != syntax::TokenKind::Close) {
      EXPECT_EQ(t.span, 42u);
    }
  }
}

TEST(Diagnostics, EscapesInTheLiteral) {
  EXPECT_EQ(syntax::escape_string_literal("a \"b\" \\ c\n\t\r\x01"),
            "a \\\"b\\\" \\\\ c\\n\\t\\r\\u{1}");
  EXPECT_EQ(syntax::escape_string_literal("`fn` é"), "`fn` é");
  EXPECT_EQ(syntax::escape_string_literal(std::string_view("\0x\x7f\x1f", 4)),
            "\\0x\\u{7f}\\u{1f}");
}

TEST(Diagnostics, ErrorFromAnotherThreadRendersAtTheCallSite) {
  std::optional<Error> made;
  uintptr_t there = 0;
  std::thread([&] {
    made.emplace(5, 6, "elsewhere");
    there = syntax::current_thread_id();
  }).join();
  const Error here(5, 6, "here");
  EXPECT_EQ(here.messages().front().creator, syntax::current_thread_id());
  EXPECT_NE(there, syntax::current_thread_id());
  EXPECT_EQ(made->messages().front().creator, there);
  // The same error made on this thread keeps its spans.
  syntax::OutputStream out, own;
  render(*made, 42, out);
  render(here, 42, own);
  ASSERT_EQ(out.tokens().size(), own.tokens().size());
  for (size_t i = 0; i < out.tokens().size(); ++i) {
    if (out.tokens()[i].kind != syntax::TokenKind::Close) {
      EXPECT_EQ(out.tokens()[i].span, 42u) << i;
      EXPECT_NE(own.tokens()[i].span, 42u) << i;
    }
  }
}

}  // namespace
}  // namespace quorvel
