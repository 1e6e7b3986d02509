#include "parse.h"

#include <optional>
#include <string>

#include "syntax/grammar.h"
#include "syntax/nodes.h"
#include "syntax/verify.h"

namespace quorvel {

using syntax::Parser;

namespace {

// Only the failed error's text survives: the new error is placed at the
// current position, by the end-of-input rule again.
bool fail_with_context(Parser& p) {
  const std::optional<Error> error = p.take_error();
  const std::string_view text = error ? std::string_view(error->display()) : std::string_view();
  return p.error_here(syntax::join({"failed to parse macro arguments: ", text}));
}

}  // namespace

// `?Send` and `Sync`, separated by commas, a trailing comma allowed; after
// `?` only `Send` is tried, and a keyword matches the identifier's whole
// text (`r#Send` and `send` do not). Every argument is read before the
// count is checked, so three arguments never read as a duplicate.
bool RecursionArgs::parse(Parser& p, RecursionArgs& out) {
  unsigned not_send = 0;
  unsigned sync = 0;
  while (!p.at_end()) {
    const bool question = p.eat_punct('?');
    if (!p.expect_keyword(question ? "Send" : "Sync")) return fail_with_context(p);
    ++(question ? not_send : sync);
    if (!p.at_end() && !p.expect_punct(',')) return fail_with_context(p);
  }
  const SpanId call_site = p.tokens().call_site();
  if (not_send + sync > 2)
    return p.fail(error_at_call_site(call_site, "received too many arguments"));
  if (not_send == 2)
    return p.fail(error_at_call_site(call_site, "received duplicate argument: `?Send`"));
  if (sync == 2)
    return p.fail(error_at_call_site(call_site, "received duplicate argument: `Sync`"));
  out.send_bound = not_send == 0;
  out.sync_bound = sync != 0;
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
