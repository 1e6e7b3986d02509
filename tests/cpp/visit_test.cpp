// The mutable tree walker and the token builder, on trees and tokens built
// by hand so that they hold exactly the shapes under test.
#include "syntax/visit.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "support.h"
#include "syntax/builder.h"
#include "syntax/tree.h"
#include "token_building.h"
#include "tree_dump.h"

namespace quorvel::syntax {
namespace {

// Nothing here checks the shapes, so a test can leave out children a parser would supply, such as
// the segments of a Path. Nested `node` calls make the children first and the parent last.
class HandTree {
 public:
  // Every token is added as an identifier with span 0, even `&` or `#`: the walk passes over
  // tokens, so the text only helps the reader.
  Element token(std::string_view text) { return Element::token(tokens.ident(text, 0)); }
  Element node(NodeKind kind, std::initializer_list<Element> children = {}) {
    return Element::node(tree.add(kind, std::vector<Element>(children)));
  }

  TokenBuffer tokens;
  // Must stay below `tokens`: members are initialized in declaration order, and the tree is built
  // on that buffer.
  Tree tree{tokens};
};

// Writes `Kind(children...)` as the walk goes; the handlers stop at the
// kinds in `stop_at`.
class Recorder : public VisitMut {
 public:
  explicit Recorder(std::vector<NodeKind> stop_at = {}) : stop_at_(std::move(stop_at)) {}

  Descend visit_self_param(Tree& tree, NodeId node) override { return reach(tree, node); }
  Descend visit_ref_type(Tree& tree, NodeId node) override { return reach(tree, node); }
  Descend visit_node(Tree& tree, NodeId node) override { return reach(tree, node); }
  // Also called for a node whose handler said No, which is why a stopped node still gets its `)`,
  // as in `SelfParam()`.
  void leave_node(Tree&, NodeId) override { trace += ")"; }

  std::string trace;

 private:
  Descend reach(const Tree& tree, NodeId node) {
    // A space goes between siblings only: after `Param(` none is written, after
    // `OuterAttr(Path())` one is.
    if (!trace.empty() && trace.back() != '(') trace += " ";
    trace += node_kind_name(tree.kind(node));
    trace += "(";
    // The name and `(` are already written, so a kind in `stop_at_` still appears, just without
    // its children.
    for (NodeKind kind : stop_at_) {
      if (tree.kind(node) == kind) return Descend::No;
    }
    return Descend::Yes;
  }
  std::vector<NodeKind> stop_at_;
};

struct WalkCase {
  const char* name;
  std::function<Element(HandTree&)> build;
  std::vector<NodeKind> stop_at;
  const char* trace;
};

TEST(Walk, OrderAndStops) {
  using K = NodeKind;
  const WalkCase cases[] = {
      {"pre-order, source order; raw runs and tokens are not nodes",
       [](HandTree& h) {
         // Ten elements, seven of them nodes: the tokens `#` and `:` and the raw run under
         // MacroCall leave nothing in the trace.
         return h.node(
             K::Param,
             {h.node(K::OuterAttr, {h.token("#"), h.node(K::Path)}), h.node(K::IdentPat),
              h.token(":"),
              h.node(K::MacroType, {h.node(K::MacroCall, {h.node(K::Path), Element::raw(0, 1)})})});
       },
       {},
       "Param(OuterAttr(Path()) IdentPat() MacroType(MacroCall(Path())))"},
      {"a handler that does not descend",
       [](HandTree& h) {
         // No skips a subtree, not what follows it: the children of SelfParam and of the RefType
         // are missing from the trace, while the last Param is walked in full.
         return h.node(
             K::ParamList,
             {h.node(K::SelfParam, {h.node(K::OuterAttr), h.node(K::PathType)}),
              h.node(K::Param, {h.node(K::IdentPat), h.node(K::RefType, {h.node(K::PathType)})}),
              h.node(K::Param, {h.node(K::IdentPat), h.node(K::TupleType)})});
       },
       {K::SelfParam, K::RefType},
       "ParamList(SelfParam() Param(IdentPat() RefType()) Param(IdentPat() TupleType()))"},
      {"the typed handlers' kinds nest like any other",
       [](HandTree& h) {
         return h.node(K::SelfParam, {h.node(K::RefType, {h.node(K::PathType)})});
       },
       {},
       "SelfParam(RefType(PathType()))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandTree h;
    const Element root = c.build(h);
    Recorder recorder(c.stop_at);
    walk_mut(h.tree, root.as_node(), recorder);
    EXPECT_EQ(recorder.trace, c.trace);
  }
}

// Only sees nodes as the walk leaves them: every handler is the default.
class LeaveRecorder : public VisitMut {
 public:
  void leave_node(Tree& tree, NodeId node) override {
    if (!trace.empty()) trace += " ";
    trace += node_kind_name(tree.kind(node));
  }
  std::string trace;
};

TEST(Walk, DefaultHandlersDescend) {
  // Each node is left after its children, which only a default handler that
  // descends lets the walk reach; one that stopped would leave its node with
  // none before it.
  using K = NodeKind;
  HandTree h;
  const Element root =
      h.node(K::ParamList,
             {h.node(K::SelfParam, {h.node(K::RefType, {h.node(K::PathType, {h.node(K::Path)})})}),
              h.node(K::Param, {h.node(K::IdentPat), h.node(K::RefType, {h.node(K::TupleType)})})});
  LeaveRecorder recorder;
  walk_mut(h.tree, root.as_node(), recorder);
  EXPECT_EQ(recorder.trace,
            "Path PathType RefType SelfParam IdentPat TupleType RefType Param ParamList");
}

// Gives every reference a Lifetime child, then descends into it.
class LifetimeWriter : public Recorder {
 public:
  Descend visit_ref_type(Tree& tree, NodeId node) override {
    const Element lifetime = Element::node(tree.add(NodeKind::Lifetime, {}));
    // The handler changes the child list before it returns, so the walk must read that list only
    // afterwards; one read earlier would miss the new node.
    tree.insert_child(node, 0, lifetime);
    return Recorder::visit_ref_type(tree, node);
  }
};

TEST(Walk, HandlerRewritesBeforeTheDescent) {
  HandTree h;
  const Element root = h.node(
      NodeKind::Param, {h.node(NodeKind::RefType, {h.token("&"), h.node(NodeKind::PathType)})});
  LifetimeWriter writer;
  walk_mut(h.tree, root.as_node(), writer);
  EXPECT_EQ(writer.trace, "Param(RefType(Lifetime() PathType()))");
}

class Counter : public VisitMut {
 public:
  Descend visit_node(Tree&, NodeId) override {
    ++reached;
    return Descend::Yes;
  }
  void leave_node(Tree&, NodeId) override { ++left; }
  size_t reached = 0, left = 0;
};

TEST(Walk, DeepTreeNeedsNoStack) {
  // `&&...&u8` with 100,000 references: a chain as deep as it is long.
  constexpr size_t kDepth = 100000;
  HandTree h;
  Element type = h.node(NodeKind::PathType);
  for (size_t i = 0; i < kDepth; ++i) type = h.node(NodeKind::RefType, {h.token("&"), type});
  Counter counter;
  // Only the walk runs on the small stack. 256 << 10 is 262,144, under 3 bytes for each of the
  // 100,001 nodes, so a walk that took a stack frame per level would overflow.
  testing::on_small_stack(256 << 10, [&] { walk_mut(h.tree, type.as_node(), counter); });
  EXPECT_EQ(counter.reached, kDepth + 1);
  EXPECT_EQ(counter.left, counter.reached);
}

// ---- The token builder ----

constexpr SpanId kCallSite = 42;

struct Entry {
  TokenKind kind;
  std::string text;
  // Compared for Punct tokens only; in the other rows Alone is a filler.
  Spacing spacing;
};

TEST(TokenBuilder, CreatedTokens) {
  TokenBuffer tokens;
  tokens.set_call_site(kCallSite);
  // Occupies index 0, so that the check of `begin()` shows the builder starting at the end of what
  // the buffer already holds.
  tokens.ident("before", 1);
  TokenBuilder built(tokens);
  // A two-character operator is split into two Puncts, the first Joint: `->` becomes a Joint `-`
  // and an Alone `>`. A lifetime becomes a Joint `'` and an identifier.
  built.ident("x").punct("->").punct("::").punct(">>").punct("+").lifetime("life0");
  group(built, Delim::Paren, [](TokenBuilder& b) { b.ident("y"); });
  const std::vector<Entry> expected = {
      {TokenKind::Ident, "x", Spacing::Alone}, {TokenKind::Punct, "-", Spacing::Joint},
      {TokenKind::Punct, ">", Spacing::Alone}, {TokenKind::Punct, ":", Spacing::Joint},
      {TokenKind::Punct, ":", Spacing::Alone}, {TokenKind::Punct, ">", Spacing::Joint},
      {TokenKind::Punct, ">", Spacing::Alone}, {TokenKind::Punct, "+", Spacing::Alone},
      {TokenKind::Punct, "'", Spacing::Joint}, {TokenKind::Ident, "life0", Spacing::Alone},
      {TokenKind::Open, "", Spacing::Alone},   {TokenKind::Ident, "y", Spacing::Alone},
      {TokenKind::Close, "", Spacing::Alone},
  };
  // This check and the next are ASSERTs because the loop indexes the buffer from `begin()`; with a
  // short range it would read past the end.
  ASSERT_EQ(built.begin(), 1u);
  ASSERT_EQ(built.end() - built.begin(), expected.size());
  for (uint32_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const Token& t = tokens[built.begin() + i];
    EXPECT_EQ(t.kind, expected[i].kind);
    EXPECT_EQ(t.text, expected[i].text);
    if (t.kind == TokenKind::Punct) {
      EXPECT_EQ(t.spacing, expected[i].spacing);
    }
    EXPECT_EQ(t.span, kCallSite);
    EXPECT_EQ(t.origin, kNoIndex);
  }
  // Row 10 of `expected` is the Open, at buffer index 11, and its Close is at 13. Partners are
  // indices into the whole buffer, not offsets from `begin()`.
  const uint32_t open = built.begin() + 10;
  EXPECT_EQ(tokens[open].partner, open + 2);
  EXPECT_EQ(tokens[open + 2].partner, open);
  EXPECT_EQ(tokens[open].span_open, kCallSite);
  EXPECT_EQ(tokens[open].span_close, kCallSite);
}

TEST(TokenBuilder, EmbeddedNodesKeepTheirTokens) {
  TokenBuffer tokens;
  tokens.set_call_site(kCallSite);
  Tree tree(tokens);
  const uint32_t quote = tokens.punct('\'', Spacing::Joint, 7);
  tokens.ident("a", 8);
  // Sets an origin by hand so that the copy can be told from a created token, whose origin is
  // kNoIndex.
  tokens[quote].origin = quote;
  const Element parts[] = {Element::token(quote), Element::token(quote + 1)};
  const NodeId lifetime = tree.add(NodeKind::Lifetime, parts);

  TokenBuilder built(tokens);
  embed(built, tree, lifetime).punct(":");
  ASSERT_EQ(built.end() - built.begin(), 3u);
  const Token& copied_quote = tokens[built.begin()];
  EXPECT_EQ(copied_quote.span, 7u);
  // The copy sits at index 2 but names index 0, the original.
  EXPECT_EQ(copied_quote.origin, quote);
  EXPECT_EQ(copied_quote.spacing, Spacing::Joint);
  EXPECT_EQ(tokens[built.begin() + 1].span, 8u);
  EXPECT_EQ(tokens[built.begin() + 2].span, kCallSite);
}

// In each row exactly one of `dump` and `panic` is non-empty, and that one says which outcome is
// expected.
struct ReadBackCase {
  const char* name;
  std::function<void(TokenBuilder&)> build;
  const char* dump;   // of the node read back, or empty
  const char* panic;  // the internal fault, or empty
};

TEST(TokenBuilder, ReadBack) {
  const ReadBackCase cases[] = {
      {"a lifetime", [](TokenBuilder& b) { b.lifetime("quorvel"); }, "(Lifetime ' quorvel)", ""},
      {"the parser's message", [](TokenBuilder& b) { b.ident("fn"); }, "", "expected lifetime"},
      {"the leftover rule", [](TokenBuilder& b) { b.lifetime("a").ident("b"); }, "",
       "unexpected token"},
      {"at the end of the tokens", [](TokenBuilder&) {}, "",
       "unexpected end of input, expected lifetime"},
      {"an unclosed group", [](TokenBuilder& b) { b.open(Delim::Paren); }, "",
       "generated tokens have an unclosed group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenBuffer tokens;
    Tree tree(tokens);
    TokenBuilder built(tokens);
    c.build(built);
    try {
      // The lambda parses the built tokens. Its failure, tokens left after it and a group still
      // open each come out as a Panic: after `'a` the token `b` remains, hence `unexpected token`.
      const NodeId node =
          read_back_node(tree, built, [](Parser& p) { return p.expect_lifetime(); });
      EXPECT_EQ(dump(tree, node), c.dump);
      // Reached only when nothing was thrown, so it fails a row that expected a fault; the check
      // of `dump` in the catch block does the reverse. STREQ compares characters, where EQ on two
      // C strings would compare addresses.
      EXPECT_STREQ("", c.panic);
    } catch (const Panic& panic) {
      EXPECT_EQ(panic.message, c.panic);
      EXPECT_STREQ("", c.dump);
    }
  }
}

TEST(TokenBuilder, ClosingWhatIsNotOpenIsAFault) {
  TokenBuffer tokens;
  TokenBuilder built(tokens);
  EXPECT_THROW(built.close(), Panic);
}

// Each kind has its own handler, named in the kinds table; a handler not
// overridden goes to visit_node, and one that says No keeps the walk out.
class PathsApart : public VisitMut {
 public:
  // Does not pass the node on to `visit_node`, so a PathType is counted here and never named in
  // `others`.
  Descend visit_path_type(Tree&, NodeId) override {
    ++paths;
    return Descend::Yes;
  }
  Descend visit_paren_type(Tree&, NodeId) override { return Descend::No; }
  Descend visit_node(Tree& tree, NodeId node) override {
    others += std::string(node_kind_name(tree.kind(node))) + " ";
    return Descend::Yes;
  }
  size_t paths = 0;
  std::string others;
};

TEST(Walk, EachKindHasItsHandler) {
  HandTree h;
  const Element root =
      h.node(NodeKind::TupleType,
             {h.token("("), h.node(NodeKind::PathType), h.token(","),
              h.node(NodeKind::ParenType, {h.node(NodeKind::PathType)}), h.token(","),
              h.node(NodeKind::RefType, {h.token("&"), h.node(NodeKind::PathType)}), h.token(")")});
  PathsApart visitor;
  walk_mut(h.tree, root.as_node(), visitor);
  // The tree holds three PathTypes; the one inside the ParenType is out of reach, which leaves the
  // one directly in the tuple and the one under the reference.
  EXPECT_EQ(visitor.paths, 2u);
  EXPECT_EQ(visitor.others, "TupleType RefType ");
}

}  // namespace
}  // namespace quorvel::syntax
