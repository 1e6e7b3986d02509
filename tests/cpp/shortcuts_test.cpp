// Two shortcuts of the expansion against the plain ways they replace,
// over real functions:
// - the body rewrite splices the parsed statements into an assembled
//   wrapper; the plain way prints the wrapper around the old body and reads
//   the whole of it back. Both must print the same tokens with the same
//   kinds, texts, spacing, spans and origins.
// - the printer hands a block that prints as its input group to the
//   encoder whole; printed token by token instead, the encoded output must
//   be the same entries.
// - generated nodes are assembled from their parts, not read back; the
//   whole rewritten item, printed and read back as a
//   function item, must print the same tokens again.
//
// Inputs: the golden inputs, and the conformance corpus when
// QUORVEL_CORPUS names its folder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "abi.h"
#include "encoder.h"
#include "expand.h"
#include "lib.h"
#include "parse.h"
#include "support.h"
#include "syntax/builder.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorvel {
namespace {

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
                              OutputStream& out, OutputStream* read_back = nullptr) {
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
  if (read_back) {
    // The output as generated tokens read back: what building every node
    // as tokens and reading it would give.
    std::string error;
    const NodeId fn = testing::read_back_fn(tree, item.fn, input.call_site, error);
    if (!fn.valid()) {
      ADD_FAILURE() << "the output does not read back: " << error;
      return {};
    }
    print(tree, fn, *read_back);
  }
  return out.tokens();
}

struct Comparison {
  size_t compared = 0;
  size_t whole_groups = 0;  // invocations where a block went to the host whole
  std::vector<std::string> mismatches;
};

std::string describe(const OutputStream& out, const OutToken& t) {
  std::ostringstream s;
  s << "kind " << int(t.kind) << " delim " << int(t.delim) << " spacing " << int(t.spacing)
    << " text '" << out.text_of(t) << "' span " << t.span << " origin " << t.origin;
  return s.str();
}

// Where two printed streams first differ in kind, delimiter, spacing, text,
// span or origin; empty when they are the same.
std::string first_difference(const OutputStream& a_out, const OutputStream& b_out) {
  const auto& a = a_out.tokens();
  const auto& b = b_out.tokens();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const OutToken &x = a[i], &y = b[i];
    const bool same = x.kind == y.kind && x.delim == y.delim && x.spacing == y.spacing &&
                      x.span == y.span && x.origin == y.origin && x.text() == y.text();
    if (!same) {
      return "token " + std::to_string(i) + ": " + describe(a_out, x) + " vs " + describe(b_out, y);
    }
  }
  if (a.size() != b.size()) {
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }
  return {};
}

void compare(const qv_input& input, Comparison& result) {
  TokenBuffer spliced_tokens, reference_tokens;  // the printed texts point into them
  OutputStream spliced_out, reference_out, read_back_out;
  const auto spliced = printed(input, transform_block, spliced_tokens, spliced_out, &read_back_out);
  const auto reference = printed(input, reference_transform_block, reference_tokens, reference_out);
  if (spliced.empty() && reference.empty()) return;
  ++result.compared;
  std::string where = first_difference(spliced_out, reference_out);
  if (!where.empty() && result.mismatches.size() < 10) result.mismatches.push_back(where);
  where = first_difference(spliced_out, read_back_out);
  if (!where.empty() && result.mismatches.size() < 10) {
    result.mismatches.push_back("read back: " + where);
  }

  TokenBuffer whole_tokens;
  OutputStream whole_out;
  whole_out.reuse_input_groups();
  printed(input, transform_block, whole_tokens, whole_out);
  const uint32_t input_count = input.args_len + input.item_len;
  Encoder plain(spliced_tokens, input_count), whole(whole_tokens, input_count);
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

TEST(Shortcuts, GiveThePlainOutput) {
  const std::vector<std::string> files = testing::expansion_inputs();
  Comparison result;
  for (const std::string& file : files) {
    EXPECT_TRUE(
        testing::for_each_invocation(file, [&](const qv_input& input) { compare(input, result); }))
        << file << " does not lex";
  }
  EXPECT_GE(result.compared, 20u) << "too few functions compared";
  EXPECT_GE(result.whole_groups, 10u) << "too few bodies went to the host whole";
  for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  std::cout << "compared " << result.compared << " functions from " << files.size() << " files; "
            << result.whole_groups << " with a body that went whole\n";
}

}  // namespace
}  // namespace quorvel
