#include "expand.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "reference_visitor.h"
#include "syntax/builder.h"
#include "syntax/nodes.h"
#include "syntax/printer.h"
#include "syntax/verify.h"

namespace quorvel {

using namespace syntax;

namespace {

// Generated nodes are assembled from their parts in the shape the parser
// gives their printed tokens (kinds/*.def): each part is a created token
// with the call-site span, an operator's characters as one element, or an
// existing node. A test reads every expansion back and compares.

// `text` lives as long as the invocation (a literal, or input text): it is
// not copied.
Element ident(Tree& tree, std::string_view text) {
  TokenBuffer& tokens = tree.tokens();
  return Element::token(tokens.ident(text, tokens.call_site()));
}

NodeId add(Tree& tree, NodeKind kind, std::initializer_list<Element> parts) {
  return tree.add(kind, std::span<const Element>(parts.begin(), parts.size()));
}

Element node(NodeId id) { return Element::node(id); }

NodeId segment(Tree& tree, std::string_view name) {
  return add(tree, NodeKind::PathSegment, {ident(tree, name)});
}

// `::core::module::last`
NodeId core_path(Tree& tree, std::string_view module, NodeId last) {
  return add(tree, NodeKind::Path,
             {make_punct(tree, "::"), node(segment(tree, "core")), make_punct(tree, "::"),
              node(segment(tree, module)), make_punct(tree, "::"), node(last)});
}

// `::core::module::name` as a bound.
NodeId core_trait_bound(Tree& tree, std::string_view module, std::string_view name) {
  return add(tree, NodeKind::TraitBound, {node(core_path(tree, module, segment(tree, name)))});
}

// A list of elements under construction: every list the rewrite builds
// grows through push() and push_range(), out of line, so the vector's growth
// path is compiled once, not inlined at each of the two dozen places that
// add to one (noinline: the compiler would inline it there again).
class ElementList {
 public:
  void push(Element e);
  void push_range(std::span<const Element> elements);
  void push_node(NodeId id) { push(Element::node(id)); }
  std::span<const Element> elements() const { return items_; }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<Element> items_;
};

[[gnu::noinline]] void ElementList::push(Element e) { items_.push_back(e); }

void ElementList::push_range(std::span<const Element> elements) {
  items_.insert(items_.end(), elements.begin(), elements.end());
}

bool is_comma(const Tree& tree, const Element& e) {
  return e.is_token() && e.len == 1 && tree.token(e)->is_punct(',');
}

// Appends `items` (nodes) to the comma-separated list in children
// [first, last) of `list_node`: a list that does not end with a comma gets
// one before each new element, and the last new element has none after it.
void append_to_list(Tree& tree, NodeId list_node, size_t first, size_t last,
                    const ElementList& items) {
  if (items.empty()) return;
  bool ends_with_comma = true;
  for (size_t i = first; i < last; ++i)
    ends_with_comma = is_comma(tree, tree.children(list_node)[i]);
  // Creating tokens grows the buffer, not the tree: the old children are
  // read after.
  ElementList added;
  for (const Element& item : items.elements()) {
    if (!ends_with_comma) added.push(make_punct(tree, ","));
    added.push(item);
    ends_with_comma = false;
  }
  const auto old = tree.children(list_node);
  ElementList list;
  list.push_range(old.first(last));
  list.push_range(added.elements());
  list.push_range(old.subspan(last));
  tree.set_children(list_node, list.elements());
}

// `<` ... `>`: new parameters go before the closing `>`.
void append_generic_params(Tree& tree, NodeId fn, const ElementList& params) {
  if (params.empty()) return;
  NodeId generics = FnNode(tree, fn).generics();
  if (!generics.valid()) {
    generics = add(tree, NodeKind::GenericParams, {make_punct(tree, "<"), make_punct(tree, ">")});
    tree.insert_child(fn, FnNode(tree, fn).generics_position(), node(generics));
  }
  append_to_list(tree, generics, 1, tree.children(generics).size() - 1, params);
}

// `<` lifetimes, then the other parameters `>`, each with the comma that
// followed it; a created comma joins a last lifetime that had none to what
// follows. A list without parameters is dropped.
void order_generic_params(Tree& tree, NodeId fn) {
  const FnNode sig(tree, fn);
  const NodeId generics = sig.generics();
  if (!generics.valid()) return;
  if (!has_child_node(tree, generics)) {
    tree.remove_child(fn, sig.position(generics));
    return;
  }
  const auto children = tree.children(generics);
  ElementList order;
  order.push(children.front());
  bool separated = true;  // the last parameter placed has its comma
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < children.size(); ++i) {
      if (!children[i].is_node()) continue;
      const bool lifetime = element_is(tree, children[i], NodeKind::LifetimeParam);
      if (lifetime != (pass == 0)) continue;
      if (!separated) order.push(make_punct(tree, ","));  // the buffer grows, not the tree
      order.push(children[i]);
      separated = i + 1 < children.size() && is_comma(tree, children[i + 1]);
      if (separated) order.push(children[i + 1]);
      if (pass == 1) separated = true;  // only a lifetime's missing comma is made up
    }
  }
  order.push(children.back());
  tree.set_children(generics, order.elements());
}

// A written `where` with no predicates, and none added, is dropped.
void drop_empty_where_clause(Tree& tree, NodeId fn) {
  const FnNode sig(tree, fn);
  const NodeId where = sig.where_clause();
  if (where.valid() && !has_child_node(tree, where)) tree.remove_child(fn, sig.position(where));
}

NodeId ensure_where_clause(Tree& tree, NodeId fn) {
  NodeId where = FnNode(tree, fn).where_clause();
  if (where.valid()) return where;
  where = add(tree, NodeKind::WhereClause, {ident(tree, "where")});
  tree.insert_child(fn, FnNode(tree, fn).where_position(), node(where));
  return where;
}

void remove_async(Tree& tree, NodeId fn) {
  const size_t at = FnNode(tree, fn).qualifier("async");
  if (at != Tree::npos) tree.remove_child(fn, at);
}

void collect_parameter_lifetimes(Tree& tree, NodeId fn, ReferenceVisitor& visitor) {
  const NodeId params = FnNode(tree, fn).params();
  // The walk rewrites parameters, not the list: its children stay put.
  const auto children = tree.children(params);
  for (size_t i = 0; i < children.size(); ++i) {
    const Element e = tree.children(params)[i];
    if (element_is(tree, e, NodeKind::SelfParam) || element_is(tree, e, NodeKind::Param)) {
      visitor.walk_param(tree, e.as_node());
    }
  }
}

bool has_type_params(const Tree& tree, NodeId generics) {
  if (!generics.valid()) return false;
  for (const Element& e : tree.children(generics)) {
    if (element_is(tree, e, NodeKind::TypeParam)) return true;
  }
  return false;
}

// `-> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = T> + bounds>>`
NodeId build_return_type(Tree& tree, NodeId fn, const RecursionArgs& args, NodeId lifetime_bound) {
  const NodeId declared = FnNode(tree, fn).ret();
  // The declared type as written, with its own spans: `->` Type.
  NodeId output;
  if (declared.valid()) {
    output = tree.children(declared).back().as_node();
  } else {
    TokenBuffer& tokens = tree.tokens();
    const uint32_t open = tokens.open(Delim::Paren, tokens.call_site());
    tokens.close();
    output = add(tree, NodeKind::TupleType, {Element::token(open), Element::token(open + 1)});
  }
  const NodeId binding = add(tree, NodeKind::AssocBinding,
                             {ident(tree, "Output"), make_punct(tree, "="), node(output)});
  const NodeId future_args = add(tree, NodeKind::GenericArgs,
                                 {make_punct(tree, "<"), node(binding), make_punct(tree, ">")});
  const NodeId future =
      add(tree, NodeKind::PathSegment, {ident(tree, "Future"), node(future_args)});

  ElementList bounds;
  bounds.push_node(add(tree, NodeKind::TraitBound, {node(core_path(tree, "future", future))}));
  if (lifetime_bound.valid()) {
    bounds.push(make_punct(tree, "+"));
    bounds.push_node(add(tree, NodeKind::LifetimeBound, {node(lifetime_bound)}));
  }
  if (args.send_bound) {
    bounds.push(make_punct(tree, "+"));
    bounds.push_node(core_trait_bound(tree, "marker", "Send"));
  }
  if (args.sync_bound) {
    bounds.push(make_punct(tree, "+"));
    bounds.push_node(core_trait_bound(tree, "marker", "Sync"));
  }
  const NodeId dyn = add(tree, NodeKind::DynTraitType,
                         {ident(tree, "dyn"), node(tree.add(NodeKind::Bounds, bounds.elements()))});

  // `Box<dyn ...>` and `Pin<Box<...>>`; `>>` closes two lists: two elements.
  const NodeId box_args =
      add(tree, NodeKind::GenericArgs, {make_punct(tree, "<"), node(dyn), make_punct(tree, ">")});
  const NodeId box = add(
      tree, NodeKind::PathType,
      {node(add(tree, NodeKind::Path,
                {node(add(tree, NodeKind::PathSegment, {ident(tree, "Box"), node(box_args)}))}))});
  const NodeId pin_args =
      add(tree, NodeKind::GenericArgs, {make_punct(tree, "<"), node(box), make_punct(tree, ">")});
  const NodeId pin = add(tree, NodeKind::PathSegment, {ident(tree, "Pin"), node(pin_args)});
  const NodeId type = add(tree, NodeKind::PathType, {node(core_path(tree, "pin", pin))});
  return add(tree, NodeKind::RetType, {make_punct(tree, "->"), node(type)});
}

void replace_return_type(Tree& tree, NodeId fn, NodeId ret) {
  const FnNode sig(tree, fn);
  const NodeId old = sig.ret();
  if (old.valid()) {
    tree.replace_child(fn, sig.position(old), node(ret));
  } else {
    tree.insert_child(fn, sig.ret_position(), node(ret));
  }
}

// What the collector found, as the signature must declare and bound it.
struct LifetimePlan {
  ElementList declared;  // new generic parameters, in order
  ElementList bounded;   // lifetimes to bound by `'quorvel`, in order
  bool requires_lifetime = false;
};

NodeId lifetime_param(Tree& tree, NodeId lifetime) {
  return add(tree, NodeKind::LifetimeParam, {node(lifetime)});
}

// The introduced lifetimes, then `'life_self`, then `'quorvel` when the
// future borrows anything or holds a type parameter.
void plan_lifetimes(Tree& tree, ReferenceVisitor& visitor, bool type_params, NodeId quorvel,
                    LifetimePlan& plan) {
  plan.requires_lifetime = type_params || !visitor.lifetimes.empty() || visitor.requires_lifetime;
  for (const ArgLifetime& entry : visitor.lifetimes) {
    const bool introduced = entry.kind == ArgLifetime::Kind::New;
    const NodeId lifetime = entry.lifetime();
    if (introduced) plan.declared.push_node(lifetime_param(tree, lifetime));
    plan.bounded.push_node(lifetime);
  }
  if (visitor.self_reference) {
    if (visitor.self_lifetime_elided) {
      plan.declared.push_node(lifetime_param(tree, make_lifetime(tree, "life_self")));
    }
    if (visitor.self_lifetime) plan.bounded.push_node(*visitor.self_lifetime);
    plan.requires_lifetime = true;
  }
  if (plan.requires_lifetime) plan.declared.push_node(lifetime_param(tree, quorvel));
}

// `T: 'quorvel` for each type parameter of `generics`, then `'a: 'quorvel`
// for each lifetime; a lifetime written in the source keeps its spans.
void outlives_predicates(Tree& tree, NodeId generics, const ElementList& lifetimes, NodeId quorvel,
                         ElementList& predicates) {
  if (generics.valid()) {
    for (size_t i = 0; i < tree.children(generics).size(); ++i) {
      const Element e = tree.children(generics)[i];
      if (!element_is(tree, e, NodeKind::TypeParam)) continue;
      const NodeId name = segment(tree, type_param_ident(tree, e.as_node()).text);
      const NodeId type =
          add(tree, NodeKind::PathType, {node(add(tree, NodeKind::Path, {node(name)}))});
      const NodeId bound = add(tree, NodeKind::LifetimeBound, {node(quorvel)});
      predicates.push_node(add(
          tree, NodeKind::WherePred,
          {node(type), make_punct(tree, ":"), node(add(tree, NodeKind::Bounds, {node(bound)}))}));
    }
  }
  for (const Element& lifetime : lifetimes.elements()) {
    predicates.push_node(
        add(tree, NodeKind::WherePred, {lifetime, make_punct(tree, ":"), node(quorvel)}));
  }
}

}  // namespace

void expand(Tree& tree, AsyncItem& item, const RecursionArgs& args) {
  transform_sig(tree, item.fn, args);
  transform_block(tree, item.fn);
  if constexpr (kVerifyShapes) check_shapes(tree, item.fn, "expand");
}

void transform_sig(Tree& tree, NodeId fn, const RecursionArgs& args) {
  remove_async(tree, fn);

  ReferenceVisitor visitor;
  collect_parameter_lifetimes(tree, fn, visitor);

  const NodeId quorvel = make_lifetime(tree, "quorvel");
  const NodeId written_generics = FnNode(tree, fn).generics();
  LifetimePlan plan;
  plan_lifetimes(tree, visitor, has_type_params(tree, written_generics), quorvel, plan);
  // The predicates name the type parameters as written, before any is added.
  ElementList predicates;
  outlives_predicates(tree, written_generics, plan.bounded, quorvel, predicates);
  append_generic_params(tree, fn, plan.declared);

  if (!predicates.empty()) {
    const NodeId where = ensure_where_clause(tree, fn);
    append_to_list(tree, where, 1, tree.children(where).size(), predicates);
  }
  order_generic_params(tree, fn);
  drop_empty_where_clause(tree, fn);

  replace_return_type(
      tree, fn, build_return_type(tree, fn, args, plan.requires_lifetime ? quorvel : NodeId{}));
}

void transform_block(Tree& tree, NodeId fn) {
  const FnNode sig(tree, fn);
  const NodeId old_block = sig.block();
  if (!old_block.valid()) return;
  const size_t at = sig.position(old_block);
  const size_t head = block_rest_start(tree, old_block);

  // `{` inner attributes `Box::pin(async move {` rest `}) }`: the inner
  // attributes stay with the function, at the head of the new body; the
  // async block takes the old braces and the rest as written. The new braces
  // stand where the old ones did.
  TokenBuffer& tokens = tree.tokens();
  const Token braces = tokens[tree.children(old_block).front().index];
  const uint32_t open = tokens.open(Delim::Brace, braces.span);
  tokens[open].span_open = braces.span_open;
  tokens[open].span_close = braces.span_close;
  const Element box = ident(tree, "Box");
  const Element colons = make_punct(tree, "::");
  const Element pin = ident(tree, "pin");
  const uint32_t paren = tokens.open(Delim::Paren, tokens.call_site());
  const Element keyword_async = ident(tree, "async");
  const Element keyword_move = ident(tree, "move");
  const uint32_t paren_close = tokens.close();
  const uint32_t close = tokens.close();
  tokens[close].span = braces.span_close;

  ElementList async_parts;
  async_parts.push(tree.children(old_block).front());
  async_parts.push_range(tree.children(old_block).subspan(head));
  const NodeId async_block = tree.add(NodeKind::Block, async_parts.elements());

  ElementList block;
  block.push(Element::token(open));
  block.push_range(tree.children(old_block).subspan(1, head - 1));
  const Element call[] = {box,
                          colons,
                          pin,
                          Element::token(paren),
                          keyword_async,
                          keyword_move,
                          node(async_block),
                          Element::token(paren_close),
                          Element::token(close)};
  block.push_range(call);
  tree.replace_child(fn, at, node(tree.add(NodeKind::Block, block.elements())));
}

void print_item(const Tree& tree, const AsyncItem& item, OutputStream& out) {
  print(tree, item.fn, out);
}

}  // namespace quorvel
