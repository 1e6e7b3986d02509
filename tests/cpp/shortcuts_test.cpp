// Two shortcuts of the expansion against the plain ways they replace,
// over real functions:
// - the body rewrite splices the parsed statements into an assembled
//   wrapper; the plain way prints the whole new body, the old attributes,
//   braces and statements included, with the token builder and reads it
//   back with the grammar. Both must print the same tokens with the same
//   kinds, texts, spacing, spans and origins, for every function the core
//   expands.
// - the printer hands a block that prints as its input group to the
//   output encoder whole; printed token by token instead, the encoded output
//   must be the same entries.
//
// (That the assembled nodes are the ones their printed tokens read back as
// is shapes_test's.)
//
// Inputs: the golden inputs, and the conformance corpus when
// QUORVEL_CORPUS names its folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "abi.h"
#include "expand.h"
#include "expander.h"
#include "lexer.h"
#include "lib.h"
#include "output_encoder.h"
#include "parse.h"
#include "support.h"
#include "syntax/builder.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "token_building.h"
#include "token_pool.h"

namespace quorvel {
namespace {

using namespace syntax;

// The plain way: `{ #![inner] Box::pin(async move { STATEMENTS }) }` printed
// with the old body's attributes, braces and statements, and read back as a
// block; the new braces stand where the old ones did.
void read_back_block(Tree& tree, NodeId fn) {
  const size_t at = tree.child_position(fn, NodeKind::Block);
  if (at == Tree::npos) return;
  const auto children = tree.children(tree.children(fn)[at].as_node());
  const std::vector<Element> old(children.begin(), children.end());
  const Token braces = tree.tokens()[old.front().index];
  size_t head = 1;
  while (head < old.size() && old[head].is_node() &&
         tree.kind(old[head].as_node()) == NodeKind::InnerAttr) {
    ++head;
  }
  std::vector<Element> statements{old.front()};
  statements.insert(statements.end(), old.begin() + head, old.end());
  const NodeId body = tree.add(NodeKind::Block, statements);

  TokenBuilder built(tree.tokens());
  group(built, Delim::Brace, [&](TokenBuilder& b) {
    for (size_t i = 1; i < head; ++i) embed(b, tree, old[i]);
    group(b.ident("Box").punct("::").ident("pin"), Delim::Paren,
          [&](TokenBuilder& args) { embed(args.ident("async").ident("move"), tree, body); });
  });
  const NodeId block = read_back_node(tree, built, [](Parser& p) { return parse_block(p); });
  const auto braced = tree.children(block);
  Token& open = tree.tokens()[braced.front().index];
  open.span = braces.span;
  open.span_open = braces.span_open;
  open.span_close = braces.span_close;
  tree.tokens()[braced.back().index].span = braces.span_close;
  tree.replace_child(fn, at, Element::node(block));
}

// One invocation's printed output, with the body rewritten by `rewrite`;
// empty when the item or the arguments are rejected.
template <typename Rewrite>
std::vector<OutToken> printed(const qv_input& input, Rewrite rewrite, TokenBuffer& tokens,
                              OutputStream& out) {
  if (!load_input(input, tokens)) return {};
  Tree tree(tokens);
  Element parsed;
  AsyncItem item;
  const uint32_t end = input.args_len + input.item_len;
  if (parse_whole(
          tree, input.args_len, end, input.call_site,
          [&](Parser& p) { return AsyncItem::parse(p, item); }, parsed)) {
    return {};
  }
  RecursionArgs args;
  if (parse_whole(
          tree, 0, input.args_len, input.call_site,
          [&](Parser& p) { return RecursionArgs::parse(p, args); }, parsed)) {
    return {};
  }
  transform_sig(tree, item.fn, args);
  rewrite(tree, item.fn);
  print_item(tree, item, out);
  return out.tokens();
}

struct Comparison {
  size_t compared = 0;
  size_t whole_groups = 0;  // invocations where a block went to the host whole
  std::vector<std::string> mismatches;
};

void compare(const qv_input& input, Comparison& result) {
  TokenBuffer spliced_tokens, reference_tokens;  // the printed texts point into them
  OutputStream spliced_out, reference_out;
  const auto spliced = printed(input, transform_block, spliced_tokens, spliced_out);
  const auto reference = printed(input, read_back_block, reference_tokens, reference_out);
  if (spliced.empty() && reference.empty()) return;
  ++result.compared;
  const std::string where = testing::first_difference(spliced_out, reference_out);
  if (!where.empty() && result.mismatches.size() < 10) result.mismatches.push_back(where);

  TokenBuffer whole_tokens;
  OutputStream whole_out;
  whole_out.reuse_input_groups();
  printed(input, transform_block, whole_tokens, whole_out);
  const uint32_t input_count = input.args_len + input.item_len;
  OutputEncoder plain(spliced_tokens, input_count), whole(whole_tokens, input_count);
  plain.encode(spliced_out);
  whole.encode(whole_out);
  for (const OutToken& t : whole_out.tokens()) {
    if (t.whole) {
      ++result.whole_groups;
      break;
    }
  }
  const auto& a = plain.tokens();
  const auto& b = whole.tokens();
  bool same = a.size() == b.size() && plain.text() == whole.text();
  for (size_t i = 0; same && i < a.size(); ++i) {
    same = a[i].kind == b[i].kind && a[i].flag == b[i].flag && a[i].span == b[i].span &&
           a[i].source == b[i].source && a[i].text_offset == b[i].text_offset &&
           a[i].text_len == b[i].text_len;
  }
  if (!same && result.mismatches.size() < 10) {
    result.mismatches.push_back("encoded output differs with whole groups, " +
                                std::to_string(a.size()) + " and " + std::to_string(b.size()) +
                                " entries");
  }
}

// Expands every `#[quorvel]` item of `source`, comparing the two rewrites on
// each invocation before handing it to the real core.
void compare_source(const std::string& source, Comparison& result) {
  cli::TokenPool pool(source);
  cli::LexError error;
  ASSERT_TRUE(cli::lex(pool, error)) << error.message;
  const size_t compared_before = result.compared;
  cli::Expander expander(pool, [&](const qv_input* input, qv_sink sink, void* context) {
    compare(*input, result);
    qv_expand(input, sink, context);
  });
  cli::ExpansionResult expanded;
  expander.run(expanded);
  // Every function the core expanded was compared: none skipped unread.
  EXPECT_EQ(result.compared - compared_before,
            expanded.expansions - expanded.compile_errors - expanded.internal_faults);
}

TEST(Shortcuts, GiveThePlainOutput) {
  const std::vector<std::string> files = testing::expansion_inputs();
  Comparison result;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    compare_source(text.str(), result);
  }
  for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  std::cout << "compared " << result.compared << " functions from " << files.size() << " files; "
            << result.whole_groups << " with a body that went whole\n";
}

// The whole-group comparison is not vacuous: a body that only moves goes to
// the host whole, one that loses its inner attribute does not.
TEST(Shortcuts, UnchangedBodyGoesWhole) {
  struct Case {
    const char* source;
    size_t whole;
  };
  const Case cases[] = {
      {"#[quorvel] async fn f(x: &u8) -> u8 { let y = *x + 1; y }", 1},
      {"#[quorvel] async fn f(x: &u8) -> u8 { #![allow(unused)] let y = *x + 1; y }", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Comparison result;
    compare_source(c.source, result);
    EXPECT_EQ(result.compared, 1u);
    EXPECT_EQ(result.whole_groups, c.whole);
    for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  }
}

}  // namespace
}  // namespace quorvel
