// Node shapes as a contract: verify() against trees of other shapes, and
// every expansion's tree against the tree its printed tokens read back as,
// the signature node for node, over the golden inputs and the corpus
// (QUORVEL_CORPUS).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi.h"
#include "expand.h"
#include "lib.h"
#include "parse.h"
#include "support.h"
#include "syntax/grammar.h"
#include "syntax/nodes.h"
#include "syntax/printer.h"
#include "syntax/verify.h"
#include "tree_dump.h"

namespace quorvel {
namespace {

using namespace syntax;

// A parsed function and a buffer to make nodes in.
struct Parsed {
  // The whole text must be one function item, since the parse is given the full range up to the
  // source's end. A failed parse is recorded by EXPECT and does not stop the constructor.
  explicit Parsed(std::string_view text) : source(testing::lex(text)), tree(source->tokens) {
    Element e;
    auto error = parse_whole(tree, 0, source->end, source->call_site, parse_fn_item, e);
    EXPECT_FALSE(error) << error->display();
    fn = e.as_node();
  }
  Element created(std::string_view text) {
    return Element::token(tree.tokens().ident(tree.tokens().intern(text), 0));
  }
  Element created_punct(char c) {
    return Element::token(tree.tokens().punct(c, Spacing::Alone, 0));
  }
  // The order of these members matters: they are initialized as declared, and the tree is built
  // from `source->tokens`.
  std::unique_ptr<testing::Source> source;
  Tree tree;
  NodeId fn;
};

TEST(Shapes, ParsedTreesMatch) {
  Parsed p(
      "pub async fn f<'a, T: Clone, const N: usize = { 1 }>(#[k = 1] x: &'a T, (a, b): (u8, u8),"
      " c: [u8; N]) -> Vec<u8> where T: 'a { #![a] let v = [1, 2]; v.iter().sum() }");
  EXPECT_EQ(verify(p.tree, p.fn), std::nullopt);
}

// Each case rewrites one child of the parsed function into a shape the
// parser never gives; verify must name the node.
TEST(Shapes, OtherShapesAreFaults) {
  struct Case {
    const char* what;
    const char* kind;  // the node verify must report
    void (*rewrite)(Parsed&);
  };
  const Case cases[] = {
      {"a where predicate `T : 'a` with a bare ident and lifetime", "(WherePred T : Lifetime)",
       [](Parsed& p) {
         const NodeId where = FnNode(p.tree, p.fn).where_clause();
         const NodeId lifetime =
             p.tree.child(p.tree.children(where)[1].as_node(), NodeKind::Bounds);
         const Element parts[] = {p.created("T"), p.created_punct(':'),
                                  p.tree.children(p.tree.children(lifetime)[0].as_node())[0]};
         p.tree.replace_child(where, 1, Element::node(p.tree.add(NodeKind::WherePred, parts)));
       }},
      {"a path type of flat tokens", "(PathType :: core)",
       [](Parsed& p) {
         const NodeId ret = FnNode(p.tree, p.fn).ret();
         const uint32_t colons = p.tree.tokens().punct(':', Spacing::Joint, 0);
         p.tree.tokens().punct(':', Spacing::Alone, 0);
         const Element parts[] = {Element::token(colons, 2), p.created("core")};
         p.tree.replace_child(ret, 1, Element::node(p.tree.add(NodeKind::PathType, parts)));
       }},
      {"a block where the parameters go", "(Fn ",
       [](Parsed& p) {
         const FnNode sig(p.tree, p.fn);
         p.tree.replace_child(p.fn, sig.position(sig.params()), Element::node(sig.block()));
       }},
      {"a missing `>`", "(GenericParams ",
       [](Parsed& p) {
         const NodeId generics = FnNode(p.tree, p.fn).generics();
         p.tree.remove_child(generics, p.tree.children(generics).size() - 1);
       }},
      {"a body without its closing brace", "(Block ",
       [](Parsed& p) {
         const NodeId block = FnNode(p.tree, p.fn).block();
         p.tree.remove_child(block, p.tree.children(block).size() - 1);
       }},
      {"an array length that is a node", "(ArrayType ",
       [](Parsed& p) {
         const NodeId param = p.tree.children(FnNode(p.tree, p.fn).params())[1].as_node();
         const NodeId array = p.tree.children(param).back().as_node();
         p.tree.replace_child(array, 3, Element::node(p.tree.add(NodeKind::Name, {})));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p("fn f<T>(x: [T; 2]) -> u8 where T: 'static { a + b }");
    ASSERT_EQ(verify(p.tree, p.fn), std::nullopt);
    c.rewrite(p);
    const auto fault = verify(p.tree, p.fn);
    ASSERT_TRUE(fault.has_value());
    EXPECT_TRUE(fault->starts_with(c.kind)) << *fault;
  }
}

// The expansion of one invocation, printed and read back as a function
// item: the two trees must be the same, kinds and tokens, and print the
// same tokens with the same delimiters, spacing, spans and origins.
struct ReadBack {
  size_t compared = 0;
  std::vector<std::string> mismatches;
};

// The dump of a function up to its body, the one Block a signature holds.
std::string signature_dump(const Tree& tree, NodeId fn) {
  const std::string dumped = dump(tree, fn);
  return dumped.substr(0, dumped.find(" (Block {"));
}

void compare(const qv_input& input, ReadBack& result) {
  TokenBuffer tokens;
  if (!load_input(input, tokens)) return;
  Tree tree(tokens);
  Element parsed;
  AsyncItem item;
  RecursionArgs args;
  if (parse_whole(
          tree, input.args_len, input.args_len + input.item_len, input.call_site,
          [&](Parser& p) { return AsyncItem::parse(p, item); }, parsed) ||
      parse_whole(
          tree, 0, input.args_len, input.call_site,
          [&](Parser& p) { return RecursionArgs::parse(p, args); }, parsed)) {
    return;
  }
  expand(tree, item, args);
  ++result.compared;
  auto fail = [&](std::string what) {
    if (result.mismatches.size() < 10) result.mismatches.push_back(std::move(what));
  };
  if (auto fault = verify(tree, item.fn)) fail("expanded tree: " + *fault);
  std::string error;
  const NodeId fn = testing::read_back_fn(tree, item.fn, input.call_site, error);
  if (!fn.valid()) {
    fail("does not read back: " + error);
    return;
  }
  // The signature node for node. A body reads back as token trees, where
  // the rewrite put its old block among created tokens: the bodies are
  // compared by their printed tokens, with everything else, below.
  const std::string built = signature_dump(tree, item.fn), read = signature_dump(tree, fn);
  if (built != read) fail("built " + built + "\nread back " + read);
  OutputStream a, b;
  print_item(tree, item, a);
  print(tree, fn, b);
  const std::string where = testing::first_difference(a, b);
  if (!where.empty()) fail("printed tokens differ at " + where + ": " + testing::joined(a));
}

TEST(Shapes, ExpansionsAreTheTreesTheyReadBackAs) {
  ReadBack result;
  for (const std::string& path : testing::expansion_inputs()) {
    EXPECT_TRUE(
        testing::for_each_invocation(path, [&](const qv_input& input) { compare(input, result); }))
        << path << " does not lex";
  }
  // Without this check the test would pass when no input was found or none of them parsed.
  EXPECT_GT(result.compared, 0u);
  for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  std::cout << "compared " << result.compared << " expansions\n";
}

}  // namespace
}  // namespace quorvel
