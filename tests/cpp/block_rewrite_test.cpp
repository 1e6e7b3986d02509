// The body rewrite splices the parsed statements into a read-back wrapper.
// The plain way to get that tree is to print the wrapper around the old
// body and read the whole of it back; this test keeps that way as the
// reference and checks, over real functions, that both print the same
// tokens with the same kinds, texts, spacing, spans and origins.
//
// Inputs: the golden inputs, and the conformance corpus when
// QUORVEL_CORPUS names its folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abi.h"
#include "expand.h"
#include "expander.h"
#include "lexer.h"
#include "lib.h"
#include "parse.h"
#include "syntax/builder.h"
#include "syntax/grammar.h"
#include "syntax/host.h"
#include "syntax/printer.h"
#include "token_pool.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace syntax;

// `{ Box::pin(async move BODY) }` with BODY printed and everything read back.
void reference_transform_block(Tree& tree, NodeId fn) {
  const size_t at = tree.child_position(fn, NodeKind::Block);
  if (at == Tree::npos) return;
  const NodeId old_block = tree.children(fn)[at].as_node();
  const auto old_children = tree.children(old_block);
  const Token braces = tree.tokens()[old_children.front().index];
  size_t head = 1;
  while (head < old_children.size() && old_children[head].is_node() &&
         tree.kind(old_children[head].as_node()) == NodeKind::InnerAttr) {
    ++head;
  }
  const std::vector<Element> inner_attrs(old_children.begin() + 1, old_children.begin() + head);
  std::vector<Element> statements{old_children.front()};
  statements.insert(statements.end(), old_children.begin() + head, old_children.end());
  const NodeId body = tree.add(NodeKind::Block, statements);

  TokenBuilder built(tree.tokens());
  built.group(Delim::Brace, [&](TokenBuilder& b) {
    b.ident("Box").punct("::").ident("pin").group(Delim::Paren, [&](TokenBuilder& args) {
      args.ident("async").ident("move").embed(tree, body);
    });
  });
  const NodeId block = read_back_node(tree, built, [](Parser& p) { return parse_block(p); });
  auto children = tree.children(block);
  std::vector<Element> list(children.begin(), children.end());
  list.insert(list.begin() + 1, inner_attrs.begin(), inner_attrs.end());
  tree.set_children(block, list);
  Token& open = tree.tokens()[list.front().index];
  open.span = braces.span;
  open.span_open = braces.span_open;
  open.span_close = braces.span_close;
  tree.tokens()[list.back().index].span = braces.span_close;
  tree.replace_child(fn, at, Element::node(block));
}

// One invocation's printed output, with the body rewritten by `rewrite`;
// empty when the item or the arguments are rejected.
template <typename Rewrite>
std::vector<OutToken> printed(const qv_input& input, Rewrite rewrite, TokenBuffer& tokens,
                              OutputStream& out) {
  if (!load_input(input, tokens)) return {};
  const HostConnection connection{input.call_site};
  HostCall call(connection);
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
  std::vector<std::string> mismatches;
};

std::string describe(const OutputStream& out, const OutToken& t) {
  std::ostringstream s;
  s << "kind " << int(t.kind) << " delim " << int(t.delim) << " spacing " << int(t.spacing)
    << " text '" << out.text_of(t) << "' span " << t.span << " origin " << t.origin;
  return s.str();
}

void compare(const qv_input& input, Comparison& result) {
  TokenBuffer spliced_tokens, reference_tokens;  // the printed texts point into them
  OutputStream spliced_out, reference_out;
  const auto spliced = printed(input, transform_block, spliced_tokens, spliced_out);
  const auto reference = printed(input, reference_transform_block, reference_tokens, reference_out);
  if (spliced.empty() && reference.empty()) return;
  ++result.compared;
  std::string where;
  if (spliced.size() != reference.size()) {
    where =
        "lengths " + std::to_string(spliced.size()) + " and " + std::to_string(reference.size());
  }
  for (size_t i = 0; where.empty() && i < spliced.size(); ++i) {
    const OutToken &a = spliced[i], &b = reference[i];
    const bool same = a.kind == b.kind && a.delim == b.delim && a.spacing == b.spacing &&
                      a.span == b.span && a.origin == b.origin &&
                      spliced_out.text_of(a) == reference_out.text_of(b);
    if (!same) {
      where = "token " + std::to_string(i) + ": " + describe(spliced_out, a) + " vs " +
              describe(reference_out, b);
    }
  }
  if (!where.empty() && result.mismatches.size() < 10) result.mismatches.push_back(where);
}

// Expands every `#[quorvel]` item of `path`, comparing the two rewrites on
// each invocation before handing it to the real core.
void compare_file(const fs::path& path, Comparison& result) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  cli::TokenPool pool(text.str());
  cli::LexError error;
  ASSERT_TRUE(cli::lex(pool, error)) << path << ": " << error.message;
  cli::Expander expander(pool, [&](const qv_input* input, qv_sink sink, void* context) {
    compare(*input, result);
    qv_expand(input, sink, context);
  });
  cli::ExpansionResult expanded;
  expander.run(0, pool.tokens.size(), expanded);
}

std::vector<fs::path> rust_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".rs") files.push_back(entry.path());
  }
  return files;
}

TEST(BlockRewrite, SplicedBodyPrintsLikeTheReadBackBody) {
  std::vector<fs::path> files =
      rust_files(fs::path(QUORVEL_SOURCE_DIR) / "tests" / "golden" / "expand");
  const char* corpus = std::getenv("QUORVEL_CORPUS");
  if (corpus && *corpus) {
    for (const fs::path& file : rust_files(corpus)) files.push_back(file);
  }
  Comparison result;
  for (const fs::path& file : files) compare_file(file, result);
  EXPECT_GE(result.compared, 20u) << "too few functions compared";
  for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  std::cout << "compared " << result.compared << " functions from " << files.size() << " files\n";
}

}  // namespace
}  // namespace quorvel
