#include "parse.h"

#include <optional>
#include <string>
#include <vector>

#include "syntax/grammar.h"
#include "syntax/nodes.h"
#include "syntax/verify.h"

namespace quorvel {

using syntax::Parser;

namespace kw {
namespace {

// The identifier's whole text must match: `r#Send` and `send` do not.
bool parse_keyword(Parser& p, std::string_view keyword, SpanId& span) {
  const syntax::Token* t = p.peek();
  const SpanId at = t ? t->span : 0;
  if (!p.expect_keyword(keyword)) return false;
  span = at;
  return true;
}

}  // namespace

bool Send::parse(Parser& p, Send& out) { return parse_keyword(p, "Send", out.span); }
bool Sync::parse(Parser& p, Sync& out) { return parse_keyword(p, "Sync", out.span); }

}  // namespace kw

std::string_view display(Arg arg) {
  switch (arg) {
    case Arg::NotSend:
      return "?Send";
    case Arg::Sync:
      return "Sync";
  }
  return {};
}

// After `?` only `Send` is tried.
bool parse_arg(Parser& p, Arg& out) {
  if (p.eat_punct('?')) {
    kw::Send send;
    if (!kw::Send::parse(p, send)) return false;
    out = Arg::NotSend;
    return true;
  }
  kw::Sync sync;
  if (!kw::Sync::parse(p, sync)) return false;
  out = Arg::Sync;
  return true;
}

namespace {

// Arguments separated by commas, a trailing comma allowed.
bool parse_arg_list(Parser& p, std::vector<Arg>& args) {
  while (!p.at_end()) {
    Arg arg;
    if (!parse_arg(p, arg)) return false;
    args.push_back(arg);
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  return true;
}

// Only the failed error's text survives: the new error is placed at the
// current position, by the end-of-input rule again.
bool fail_with_context(Parser& p) {
  const std::optional<Error> error = p.take_error();
  const std::string text = error ? error->display() : std::string();
  return p.error_here("failed to parse macro arguments: " + text);
}

}  // namespace

bool RecursionArgs::parse(Parser& p, RecursionArgs& out) {
  std::vector<Arg> args;
  if (!parse_arg_list(p, args)) return fail_with_context(p);
  // The count is checked first, so three arguments never read as a duplicate.
  if (args.size() > 2)
    return p.fail(error_at_call_site(p.tokens().call_site(), "received too many arguments"));
  if (args.size() == 2 && args[0] == args[1]) {
    return p.fail(
        error_at_call_site(p.tokens().call_site(),
                           "received duplicate argument: `" + std::string(display(args[0])) + "`"));
  }
  RecursionArgs result;
  for (Arg arg : args) {
    if (arg == Arg::NotSend) result.send_bound = false;
    if (arg == Arg::Sync) result.sync_bound = true;
  }
  out = result;
  return true;
}

namespace {

// The first token a node prints.
const syntax::Token* first_token(const syntax::Tree& tree, syntax::NodeId node) {
  for (;;) {
    const auto children = tree.children(node);
    if (children.empty()) return nullptr;
    if (!children.front().is_node()) return tree.token(children.front());
    node = children.front().as_node();
  }
}

// A bare parameter type (`fn f(Vec<u8>)`, of a 2015 trait method) is named
// `_: Type`, the created `_` and `:` carrying the span of the type's first
// token, so that the rewritten function takes it in every edition.
void name_bare_params(syntax::Tree& tree, syntax::NodeId params) {
  using syntax::Element;
  syntax::TokenBuffer& tokens = tree.tokens();
  for (size_t i = 0; i < tree.children(params).size(); ++i) {
    const Element e = tree.children(params)[i];
    if (!syntax::element_is(tree, e, syntax::NodeKind::Param)) continue;
    const syntax::NodeId param = e.as_node();
    const auto parts = tree.children(param);
    size_t type = 0;
    while (syntax::element_is(tree, parts[type], syntax::NodeKind::OuterAttr)) ++type;
    if (type + 1 != parts.size()) continue;  // `pattern : Type`
    const syntax::Token* first = first_token(tree, parts[type].as_node());
    if (!first) continue;
    const SpanId span = first->span;
    const Element pattern[] = {Element::token(tokens.ident("_", span))};
    const Element colon = Element::token(tokens.punct(':', syntax::Spacing::Alone, span));
    tree.insert_child(param, type, colon);
    tree.insert_child(param, type, Element::node(tree.add(syntax::NodeKind::WildPat, pattern)));
  }
}

}  // namespace

// The function is read as Rust reads it where it may stand; the macro then
// requires a body, at the `;` where a block would be, before the `async`
// check, so a malformed function reports its own error.
bool AsyncItem::parse(Parser& p, AsyncItem& out) {
  if (!syntax::parse_fn_item(p)) return false;
  const syntax::NodeId fn = p.last().as_node();
  const syntax::FnNode sig(p.tree(), fn);
  if (!sig.block().valid()) {
    const syntax::Token* semicolon = p.tree().token(p.tree().children(fn).back());
    return p.fail(syntax::error_at_span(semicolon->error_span(), "expected curly braces"));
  }
  if (sig.qualifier("async") == syntax::Tree::npos) {
    return p.fail(error_at_call_site(p.tokens().call_site(), "expected an async function"));
  }
  name_bare_params(p.tree(), sig.params());
  if constexpr (syntax::kVerifyShapes) syntax::check_shapes(p.tree(), fn, "parse");
  out.fn = fn;
  return true;
}

}  // namespace quorvel
