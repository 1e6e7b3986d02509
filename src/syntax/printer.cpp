#include "syntax/printer.h"

#include <vector>

#include "syntax/host.h"

namespace quorvel::syntax {

namespace {

// A created comma: the one the generic parameter list may add.
constexpr Element kCreatedComma{Element::Kind::Token, kNoIndex, 0};

bool is_lifetime_param(const Tree& tree, const Element& e) {
  return e.is_node() && tree.kind(e.as_node()) == NodeKind::LifetimeParam;
}

bool is_comma(const Tree& tree, const Element& e) {
  return e.is_token() && e.len == 1 && tree.tokens()[e.index].is_punct(',');
}

// The children of a generic parameter list in print order.
std::vector<Element> generic_params_order(const Tree& tree, NodeId node) {
  auto children = tree.children(node);

  // `<` params-with-commas `>`; params are nodes, each maybe followed by `,`.
  std::vector<Element> params, order;
  bool any = false;
  for (const Element& e : children) any = any || e.is_node();
  if (!any) return {};
  order.push_back(children.front());
  bool trailing_or_empty = true;
  for (size_t i = 0; i < children.size(); ++i) {
    if (!is_lifetime_param(tree, children[i])) continue;
    order.push_back(children[i]);
    bool comma = i + 1 < children.size() && is_comma(tree, children[i + 1]);
    if (comma) order.push_back(children[i + 1]);
    trailing_or_empty = comma;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].is_node() || is_lifetime_param(tree, children[i])) continue;
    if (!trailing_or_empty) {
      order.push_back(kCreatedComma);
      trailing_or_empty = true;
    }
    order.push_back(children[i]);
    if (i + 1 < children.size() && is_comma(tree, children[i + 1]))
      order.push_back(children[i + 1]);
  }
  order.push_back(children.back());
  return order;
}

// Token sink shared by both print targets.
template <typename Emit>
void walk(const Tree& tree, const Element& root, Emit&& emit) {
  const TokenBuffer& tokens = tree.tokens();
  auto leaf = [&](const Element& e) {
    if (e.index == kNoIndex) {  // created comma
      Token comma;
      comma.kind = TokenKind::Punct;
      comma.text = ",";
      comma.span = call_site_span();
      emit(comma, Spacing::Alone);
      return;
    }
    if (e.kind == Element::Kind::Raw) {
      for (uint32_t i = 0; i < e.len; ++i) emit(tokens[e.index + i], tokens[e.index + i].spacing);
      return;
    }
    for (uint32_t i = 0; i < e.len; ++i) {
      const Token& t = tokens[e.index + i];
      bool joint = i + 1 < e.len || t.is_punct('\'');
      emit(t, joint ? Spacing::Joint : Spacing::Alone);
    }
  };
  if (!root.is_node()) {
    leaf(root);
    return;
  }
  struct Frame {
    std::span<const Element> order;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<std::vector<Element>> reordered;  // storage for GenericParams orders
  // The generic-list and where-clause rules shape the signature of the item
  // being printed: they apply to the root's own children only, so whatever
  // stands deeper (items in a body) prints exactly as written.
  auto enter = [&](NodeId node) {
    const bool signature_part = stack.size() == 1;
    switch (signature_part ? tree.kind(node) : NodeKind::Error) {
      case NodeKind::GenericParams:
        reordered.push_back(generic_params_order(tree, node));
        stack.push_back({reordered.back(), 0});
        return;
      case NodeKind::WhereClause: {
        auto children = tree.children(node);
        bool any = false;
        for (const Element& e : children) any = any || e.is_node();
        if (any) stack.push_back({children, 0});
        return;
      }
      default:
        stack.push_back({tree.children(node), 0});
    }
  };
  enter(root.as_node());
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.order.size()) {
      stack.pop_back();
      continue;
    }
    Element e = f.order[f.next++];
    if (e.is_node()) {
      enter(e.as_node());
    } else {
      leaf(e);
    }
  }
}

}  // namespace

void print(const Tree& tree, const Element& element, OutputStream& out) {
  walk(tree, element, [&](const Token& t, Spacing spacing) { out.token(t, spacing); });
}

void print(const Tree& tree, NodeId node, OutputStream& out) {
  print(tree, Element::node(node), out);
}

void print_to_buffer(const Tree& tree, const Element& element, TokenBuffer& buffer) {
  // Collect first: appending to the buffer may move the tokens being read.
  std::vector<Token> printed;
  walk(tree, element, [&](const Token& t, Spacing spacing) {
    Token copy = t;
    if (copy.kind == TokenKind::Punct) copy.spacing = spacing;
    printed.push_back(copy);
  });
  std::vector<uint32_t> opens;
  for (Token& t : printed) {
    if (t.kind == TokenKind::Open) {
      uint32_t index = buffer.push(t);
      opens.push_back(index);
    } else if (t.kind == TokenKind::Close) {
      uint32_t open = opens.back();
      opens.pop_back();
      t.partner = open;
      t.span = buffer[open].span_close;
      uint32_t index = buffer.push(t);
      buffer[open].partner = index;
    } else {
      buffer.push(t);
    }
  }
}

}  // namespace quorvel::syntax
