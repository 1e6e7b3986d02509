#include "expand.h"

#include <optional>
#include <string_view>
#include <vector>

#include "reference_visitor.h"
#include "syntax/builder.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorvel {

using namespace syntax;

namespace {

bool is_node_of(const Tree& tree, const Element& e, NodeKind kind) {
  return e.is_node() && tree.kind(e.as_node()) == kind;
}

bool is_comma(const Tree& tree, const Element& e) {
  return e.is_token() && e.len == 1 && tree.token(e)->is_punct(',');
}

// One created token, not read back: punctuation or a keyword of a node the
// expansion assembles itself.
Element created_punct(Tree& tree, std::string_view chars) {
  TokenBuilder built(tree.tokens());
  built.punct(chars);
  return Element::token(built.begin(), built.end() - built.begin());
}

Element created_ident(Tree& tree, std::string_view text) {
  TokenBuilder built(tree.tokens());
  built.ident(text);
  return Element::token(built.begin());
}

// Generated nodes of a fixed shape are assembled from their parts rather
// than built as tokens and read back: each part is the element the parser
// makes of it (an identifier, an operator's characters, an existing node),
// so the node prints as its read-back would. A test reads every expansion's
// output back and compares.
class Assembly {
 public:
  explicit Assembly(Tree& tree) : tree_(tree) {}
  // `text` lives as long as the invocation (a literal, or input text): it
  // is not copied.
  Assembly& ident(std::string_view text) {
    TokenBuffer& tokens = tree_.tokens();
    parts_.push_back(Element::token(tokens.ident(text, tokens.call_site())));
    return *this;
  }
  // One punctuation character, or the characters of one operator.
  Assembly& op(std::string_view chars) {
    parts_.push_back(created_punct(tree_, chars));
    return *this;
  }
  Assembly& node(Element e) {
    parts_.push_back(e);
    return *this;
  }
  Assembly& node(NodeId id) { return node(Element::node(id)); }
  Assembly& empty_group(Delim delim) {
    TokenBuilder built(tree_.tokens());
    built.open(delim).close();
    parts_.push_back(Element::token(built.begin()));
    parts_.push_back(Element::token(built.begin() + 1));
    return *this;
  }
  NodeId finish(NodeKind kind) { return tree_.add(kind, parts_); }

 private:
  Tree& tree_;
  std::vector<Element> parts_;
};

// Appends `items` to the comma-separated list in children [first, last) of
// `node`: a list that does not end with a comma gets one (call-site span)
// before each new element, and the last new element has none after it.
void append_to_list(Tree& tree, NodeId node, size_t first, size_t last,
                    const std::vector<NodeId>& items) {
  if (items.empty()) return;
  auto old = tree.children(node);
  std::vector<Element> list(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(last));
  const std::vector<Element> tail(old.begin() + static_cast<std::ptrdiff_t>(last), old.end());
  bool ends_with_comma = true;
  for (size_t i = first; i < list.size(); ++i) ends_with_comma = is_comma(tree, list[i]);
  for (NodeId item : items) {
    if (!ends_with_comma) list.push_back(created_punct(tree, ","));
    list.push_back(Element::node(item));
    ends_with_comma = false;
  }
  list.insert(list.end(), tail.begin(), tail.end());
  tree.set_children(node, list);
}

// `<` ... `>`: new elements go before the closing `>`.
void append_generic_params(Tree& tree, NodeId fn, const std::vector<NodeId>& params) {
  if (params.empty()) return;
  NodeId generics = tree.child(fn, NodeKind::GenericParams);
  if (!generics.valid()) {
    const Element brackets[] = {created_punct(tree, "<"), created_punct(tree, ">")};
    generics = tree.add(NodeKind::GenericParams, brackets);
    tree.insert_child(fn, tree.child_position(fn, NodeKind::Name) + 1, Element::node(generics));
  }
  const size_t count = tree.children(generics).size();
  append_to_list(tree, generics, 1, count - 1, params);
}

bool has_node_child(const Tree& tree, NodeId node) {
  for (const Element& e : tree.children(node)) {
    if (e.is_node()) return true;
  }
  return false;
}

// `<` lifetimes, then the other parameters `>`, each with the comma that
// followed it; a created comma joins a last lifetime that had none to what
// follows. A list without parameters is dropped.
void order_generic_params(Tree& tree, NodeId fn) {
  const size_t at = tree.child_position(fn, NodeKind::GenericParams);
  if (at == Tree::npos) return;
  const NodeId generics = tree.children(fn)[at].as_node();
  if (!has_node_child(tree, generics)) {
    tree.remove_child(fn, at);
    return;
  }
  auto children = tree.children(generics);
  auto is_lifetime = [&](const Element& e) { return is_node_of(tree, e, NodeKind::LifetimeParam); };
  auto comma_after = [&](size_t i) {
    return i + 1 < children.size() && is_comma(tree, children[i + 1]);
  };
  std::vector<Element> order{children.front()};
  bool separated = true;  // the last parameter placed has its comma
  for (size_t i = 0; i < children.size(); ++i) {
    if (!is_lifetime(children[i])) continue;
    order.push_back(children[i]);
    separated = comma_after(i);
    if (separated) order.push_back(children[i + 1]);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].is_node() || is_lifetime(children[i])) continue;
    if (!separated) {
      order.push_back(created_punct(tree, ","));  // the buffer grows, not the tree
      separated = true;
    }
    order.push_back(children[i]);
    if (comma_after(i)) order.push_back(children[i + 1]);
  }
  order.push_back(children.back());
  tree.set_children(generics, order);
}

// A written `where` with no predicates, and none added, is dropped.
void drop_empty_where_clause(Tree& tree, NodeId fn) {
  const size_t at = tree.child_position(fn, NodeKind::WhereClause);
  if (at == Tree::npos) return;
  if (!has_node_child(tree, tree.children(fn)[at].as_node())) tree.remove_child(fn, at);
}

// Where a created where clause goes: before the body (or the `;`).
size_t where_clause_position(const Tree& tree, NodeId fn) {
  const size_t block = tree.child_position(fn, NodeKind::Block);
  return block != Tree::npos ? block : tree.children(fn).size() - 1;
}

NodeId ensure_where_clause(Tree& tree, NodeId fn) {
  NodeId where = tree.child(fn, NodeKind::WhereClause);
  if (where.valid()) return where;
  const Element keyword[] = {created_ident(tree, "where")};
  where = tree.add(NodeKind::WhereClause, keyword);
  tree.insert_child(fn, where_clause_position(tree, fn), Element::node(where));
  return where;
}

// The last block node under `node`, depth first: in the wrapper
// `{ Box::pin(async move {}) }`, the async block's own block.
NodeId innermost_block(const Tree& tree, NodeId node) {
  NodeId found;
  for (const Element& e : tree.children(node)) {
    if (!e.is_node()) continue;
    const NodeId child = e.as_node();
    if (tree.kind(child) == NodeKind::Block) found = child;
    if (const NodeId deeper = innermost_block(tree, child); deeper.valid()) found = deeper;
  }
  return found;
}

void remove_async(Tree& tree, NodeId fn) {
  auto children = tree.children(fn);
  for (size_t i = 0; i < children.size(); ++i) {
    const Token* token = tree.token(children[i]);
    if (!token) continue;
    if (token->is_ident("fn")) return;
    if (token->is_ident("async")) {
      tree.remove_child(fn, i);
      return;
    }
  }
}

void collect_parameter_lifetimes(Tree& tree, NodeId fn, ReferenceVisitor& visitor) {
  const NodeId params = tree.child(fn, NodeKind::ParamList);
  if (!params.valid()) return;
  // The walk rewrites parameters, not the list: its children stay put.
  std::vector<NodeId> walked;
  for (const Element& e : tree.children(params)) {
    if (is_node_of(tree, e, NodeKind::SelfParam) || is_node_of(tree, e, NodeKind::Param)) {
      walked.push_back(e.as_node());
    }
  }
  for (NodeId param : walked) visitor.walk_param(tree, param);
}

// The identifier of a type parameter: its first token, after its attributes.
std::string_view type_param_name(const Tree& tree, NodeId param) {
  for (const Element& e : tree.children(param)) {
    if (const Token* token = tree.token(e)) return token->text;
  }
  return {};
}

std::vector<std::string_view> type_param_names(const Tree& tree, NodeId fn) {
  std::vector<std::string_view> names;
  const NodeId generics = tree.child(fn, NodeKind::GenericParams);
  if (!generics.valid()) return names;
  for (const Element& e : tree.children(generics)) {
    if (is_node_of(tree, e, NodeKind::TypeParam)) {
      names.push_back(type_param_name(tree, e.as_node()));
    }
  }
  return names;
}

void path_bound(Assembly& type, std::string_view module, std::string_view name) {
  type.op("::").ident("core").op("::").ident(module).op("::").ident(name);
}

// `-> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = T> + bounds>>`
NodeId build_return_type(Tree& tree, NodeId fn, const RecursionArgs& args,
                         std::optional<NodeId> lifetime_bound) {
  const NodeId declared = tree.child(fn, NodeKind::RetType);
  Assembly type(tree);
  path_bound(type, "pin", "Pin");
  type.op("<").ident("Box").op("<").ident("dyn");
  path_bound(type, "future", "Future");
  type.op("<").ident("Output").op("=");
  if (declared.valid()) {
    // The declared type as written, with its own spans: `->` is its only
    // token child.
    for (const Element& e : tree.children(declared)) {
      if (e.is_node()) type.node(e);
    }
  } else {
    type.empty_group(Delim::Paren);
  }
  type.op(">");
  if (lifetime_bound) type.op("+").node(*lifetime_bound);
  if (args.send_bound) path_bound(type.op("+"), "marker", "Send");
  if (args.sync_bound) path_bound(type.op("+"), "marker", "Sync");
  type.op(">").op(">");  // `>>` closes two lists: two elements
  return Assembly(tree).op("->").node(type.finish(NodeKind::PathType)).finish(NodeKind::RetType);
}

void replace_return_type(Tree& tree, NodeId fn, NodeId ret) {
  const size_t old = tree.child_position(fn, NodeKind::RetType);
  if (old != Tree::npos) {
    tree.replace_child(fn, old, Element::node(ret));
  } else {
    tree.insert_child(fn, tree.child_position(fn, NodeKind::ParamList) + 1, Element::node(ret));
  }
}

// What the collector found, as the signature must declare and bound it.
struct LifetimePlan {
  std::vector<NodeId> declared;  // new generic parameters, in order
  std::vector<NodeId> bounded;   // lifetimes to bound by `'quorvel`, in order
  bool requires_lifetime = false;
};

NodeId lifetime_param(Tree& tree, NodeId lifetime) {
  return Assembly(tree).node(lifetime).finish(NodeKind::LifetimeParam);
}

// The introduced lifetimes, then `'life_self`, then `'quorvel` when the
// future borrows anything or holds a type parameter.
LifetimePlan plan_lifetimes(Tree& tree, ReferenceVisitor visitor, bool has_type_params,
                            NodeId quorvel) {
  LifetimePlan plan;
  plan.requires_lifetime =
      has_type_params || !visitor.lifetimes.empty() || visitor.requires_lifetime;
  for (ArgLifetime& entry : visitor.lifetimes) {
    const bool introduced = entry.kind == ArgLifetime::Kind::New;
    const NodeId lifetime = std::move(entry).lifetime();
    if (introduced) plan.declared.push_back(lifetime_param(tree, lifetime));
    plan.bounded.push_back(lifetime);
  }
  if (visitor.self_reference) {
    if (visitor.self_lifetime_elided) {
      plan.declared.push_back(lifetime_param(tree, make_lifetime(tree, "life_self")));
    }
    if (visitor.self_lifetime) plan.bounded.push_back(*visitor.self_lifetime);
    plan.requires_lifetime = true;
  }
  if (plan.requires_lifetime) plan.declared.push_back(lifetime_param(tree, quorvel));
  return plan;
}

// `T: 'quorvel` for each type parameter, then `'a: 'quorvel` for each
// lifetime; a lifetime written in the source keeps its spans.
std::vector<NodeId> outlives_predicates(Tree& tree,
                                        const std::vector<std::string_view>& type_params,
                                        const std::vector<NodeId>& lifetimes, NodeId quorvel) {
  std::vector<NodeId> predicates;
  for (std::string_view name : type_params) {
    predicates.push_back(
        Assembly(tree).ident(name).op(":").node(quorvel).finish(NodeKind::WherePred));
  }
  for (NodeId lifetime : lifetimes) {
    predicates.push_back(
        Assembly(tree).node(lifetime).op(":").node(quorvel).finish(NodeKind::WherePred));
  }
  return predicates;
}

}  // namespace

void expand(Tree& tree, AsyncItem& item, const RecursionArgs& args) {
  transform_sig(tree, item.fn, args);
  transform_block(tree, item.fn);
}

void transform_sig(Tree& tree, NodeId fn, const RecursionArgs& args) {
  remove_async(tree, fn);

  ReferenceVisitor visitor;
  collect_parameter_lifetimes(tree, fn, visitor);

  const NodeId quorvel = make_lifetime(tree, "quorvel");
  const std::vector<std::string_view> type_params = type_param_names(tree, fn);
  const LifetimePlan plan = plan_lifetimes(tree, std::move(visitor), !type_params.empty(), quorvel);
  append_generic_params(tree, fn, plan.declared);

  const std::vector<NodeId> predicates =
      outlives_predicates(tree, type_params, plan.bounded, quorvel);
  if (!predicates.empty()) {
    const NodeId where = ensure_where_clause(tree, fn);
    append_to_list(tree, where, 1, tree.children(where).size(), predicates);
  }
  order_generic_params(tree, fn);
  drop_empty_where_clause(tree, fn);

  const NodeId ret = build_return_type(
      tree, fn, args, plan.requires_lifetime ? std::optional(quorvel) : std::nullopt);
  replace_return_type(tree, fn, ret);
}

void transform_block(Tree& tree, NodeId fn) {
  const size_t at = tree.child_position(fn, NodeKind::Block);
  if (at == Tree::npos) return;
  const NodeId old_block = tree.children(fn)[at].as_node();
  const auto old_children = tree.children(old_block);
  const Token braces = tree.tokens()[old_children.front().index];

  // Inner attributes stay with the function: they head the new body, and
  // only the statements move into the async block.
  size_t head = 1;  // past the `{`
  while (head < old_children.size() && is_node_of(tree, old_children[head], NodeKind::InnerAttr)) {
    ++head;
  }
  const std::vector<Element> inner_attrs(old_children.begin() + 1, old_children.begin() + head);
  std::vector<Element> statements{old_children.front()};
  statements.insert(statements.end(), old_children.begin() + head, old_children.end());

  // The wrapper is read back around an empty block, which then takes the
  // old braces and statements: the same tree as reading back the printed
  // body, without printing and parsing the body again.
  TokenBuilder built(tree.tokens());
  built.group(Delim::Brace, [&](TokenBuilder& b) {
    b.ident("Box").punct("::").ident("pin").group(Delim::Paren, [&](TokenBuilder& args) {
      args.ident("async").ident("move").open(Delim::Brace).close();
    });
  });
  const NodeId block = read_back_node(tree, built, [](Parser& p) { return parse_block(p); });
  tree.set_children(innermost_block(tree, block), statements);

  auto children = tree.children(block);
  std::vector<Element> list(children.begin(), children.end());
  list.insert(list.begin() + 1, inner_attrs.begin(), inner_attrs.end());
  tree.set_children(block, list);

  // The new braces stand where the old ones did.
  Token& open = tree.tokens()[list.front().index];
  open.span = braces.span;
  open.span_open = braces.span_open;
  open.span_close = braces.span_close;
  tree.tokens()[list.back().index].span = braces.span_close;

  tree.replace_child(fn, at, Element::node(block));
}

void print_item(const Tree& tree, const AsyncItem& item, OutputStream& out) {
  print(tree, item.fn, out);
}

}  // namespace quorvel
