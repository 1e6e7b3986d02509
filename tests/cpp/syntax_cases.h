// Table-driven checks shared by the grammar tests of attributes, paths,
// generics, types, patterns and function items: a case is Rust text and the tree it must
// give (and print back unchanged), or the error and the position it must
// give. `$<` and `$>` in a case's text stand for the delimiters of an
// invisible group, the way a macro_rules fragment reaches a macro.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "support.h"
#include "syntax/grammar.h"
#include "syntax/output.h"
#include "syntax/printer.h"
#include "syntax/verify.h"
#include "tree_dump.h"

namespace quorvel::testing {

using ParseFn = bool (*)(syntax::Parser&);

struct ShapeCase {
  const char* text;
  const char* tree;
};

struct ErrorCase {
  const char* text;
  const char* error;
  const char* at;  // "L:C", or "call-site" for the end of the input
};

// A dump with one-identifier paths and path types, literals and lifetimes
// shown by their text, so a case shows the shape under test.
inline std::string compact(std::string dump) {
  static const std::regex kPathType(R"(\(PathType \(Path \(PathSegment ([^()\s]+)\)\)\))");
  static const std::regex kPath(R"(\(Path \(PathSegment ([^()\s]+)\)\))");
  static const std::regex kLiteral(R"(\(Literal ([^()\s]+)\))");
  static const std::regex kLifetime(R"(\(Lifetime ' ([^()\s]+)\))");
  dump = std::regex_replace(dump, kPathType, "$1");
  dump = std::regex_replace(dump, kPath, "$1");
  dump = std::regex_replace(dump, kLiteral, "$1");
  return std::regex_replace(dump, kLifetime, "'$1");
}

inline std::string full(std::string dump) { return dump; }

// Parses `text` with `$<` `$>` turned into an invisible group's delimiters.
// Positions are not kept: only the tree, the printed tokens and the error
// message are compared.
inline Outcome parse_grouped(std::string_view text, ParseFn parse_fn) {
  Outcome outcome;
  auto source = lex(text);
  if (!source->lex_error.empty()) {
    outcome.error = "lex error: " + source->lex_error;
    return outcome;
  }
  const syntax::TokenBuffer& in = source->tokens;
  syntax::TokenBuffer tokens;
  for (uint32_t i = 0; i < source->end; ++i) {
    const syntax::Token& t = in[i];
    const bool marker = t.is_punct('$') && i + 1 < source->end;
    if (marker && in[i + 1].is_punct('<')) {
      tokens.open(syntax::Delim::None, t.span);
      ++i;
    } else if (marker && in[i + 1].is_punct('>')) {
      tokens.close();
      ++i;
    } else if (t.kind == syntax::TokenKind::Open) {
      const uint32_t open = tokens.open(t.delim, t.span);
      tokens[open].span_open = t.span_open;
      tokens[open].span_close = t.span_close;
    } else if (t.kind == syntax::TokenKind::Close) {
      tokens.close();
    } else {
      tokens.push(t);
    }
  }
  syntax::Tree tree(tokens);
  syntax::Element element;
  auto error = syntax::parse_whole(tree, 0, tokens.size(), source->call_site, parse_fn, element);
  if (error) {
    outcome.error = error->display();
    return outcome;
  }
  if (element.is_node()) {
    if (auto fault = syntax::verify(tree, element.as_node())) {
      outcome.error = "tree shape: " + *fault;
      return outcome;
    }
  }
  outcome.ok = true;
  syntax::OutputStream out;
  syntax::print(tree, element, out);
  outcome.printed = joined(out);
  if (element.is_node()) outcome.tree = syntax::dump(tree, element.as_node());
  return outcome;
}

// Each case parses, gives its tree and prints back as its own tokens.
template <size_t N>
void expect_shapes(const ShapeCase (&cases)[N], ParseFn parse_fn,
                   std::string (*shown)(std::string) = compact) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome outcome = parse(c.text, parse_fn);
    ASSERT_TRUE(outcome.ok) << outcome.error << " at " << outcome.at;
    EXPECT_EQ(shown(outcome.tree), c.tree);
    EXPECT_EQ(outcome.printed, normalize(c.text));
  }
}

template <size_t N>
void expect_errors(const ErrorCase (&cases)[N], ParseFn parse_fn) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome outcome = parse(c.text, parse_fn);
    ASSERT_FALSE(outcome.ok) << "accepted as " << outcome.tree;
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.at, c.at);
  }
}

// The text's tokens with the group markers printed as « ».
inline std::string normalize_grouped(std::string_view text) {
  std::string s = normalize(text);
  for (auto [marker, delim] : {std::pair{"$ <", "«"}, std::pair{"$ >", "»"}}) {
    for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker)) {
      s.replace(at, 3, delim);
    }
  }
  return s;
}

// Grouped cases: the tree, and the printed tokens with the groups kept.
template <size_t N>
void expect_grouped_shapes(const ShapeCase (&cases)[N], ParseFn parse_fn) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome outcome = parse_grouped(c.text, parse_fn);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(compact(outcome.tree), c.tree);
    EXPECT_EQ(outcome.printed, normalize_grouped(c.text));
  }
}

}  // namespace quorvel::testing
