/*
 * Moves a cursor over a flat token buffer and builds tree nodes from the bottom up. Consumed
 * entries are pushed onto one scratch stack, and finish folds those since a mark into a node that
 * takes their place. Entering a group narrows the readable range to its closing entry, and a
 * matching exit widens it again. Failure travels as a false return, with the first error kept
 * aside. A trial parse can be rewound with save and restore, and recursion is limited by measured
 * stack use.
 */
#include "syntax/parser.h"

#include <string>

#include "syntax/keywords.h"

namespace quorvel::syntax {

namespace {
// The current frame's address; its distance from the parser's own frame is
// the stack the grammar's recursion has used.
[[gnu::noinline]] uintptr_t stack_address() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
}  // namespace

bool is_keyword(std::string_view text) { return find_keyword(text) != nullptr; }

// The outermost scope stays at the bottom of the stack, so scope() has an entry as long as each
// exit matches an enter. The stack base is taken here, so parsing must run on the thread that
// constructed the parser.
Parser::Parser(Tree& tree, uint32_t begin, uint32_t end, SpanId scope_span)
    : tree_(&tree),
      pos_(begin),
      end_(end),
      scopes_{{end, scope_span, Delim::None}},
      stack_base_(stack_address()) {}

// `n` counts whole trees: at `(a) + b`, an `n` of 1 gives the `+`. Null means the scope ends
// first.
const Token* Parser::peek_ahead(uint32_t n) const {
  uint32_t i = pos_;
  for (; n > 0 && i < end_; --n) i = tokens().tree_end(i);
  return i < end_ ? &tokens()[i] : nullptr;
}

bool Parser::at_op_rest(std::string_view op, uint32_t n) const {
  uint32_t i = pos_;
  for (; n > 0 && i < end_; --n) i = tokens().tree_end(i);
  return op_at_entry(i, op);
}

// The last character's spacing isn't checked, so an operator also matches as the front of a longer
// one: `..` matches at `...`. Callers that care must test the longer one too.
bool Parser::op_at_entry(uint32_t index, std::string_view op) const {
  // Puncts are leaves: the operator's characters are consecutive entries.
  for (size_t k = 0; k < op.size(); ++k, ++index) {
    if (index >= end_) return false;
    const Token& t = tokens()[index];
    if (!t.is_punct(op[k])) return false;
    if (k + 1 < op.size() && t.spacing != Spacing::Joint) return false;
  }
  return true;
}

bool Parser::at_name(uint32_t n) const {
  const Token* t = peek(n);
  return t && t->kind == TokenKind::Ident && !is_keyword(t->text) && t->text != "_";
}

bool Parser::at_lifetime(uint32_t n) const {
  const Token* t = peek(n);
  if (!t || !t->is_punct('\'') || t->spacing != Spacing::Joint) return false;
  const Token* name = peek(n + 1);
  return name && name->kind == TokenKind::Ident;
}

// With a mark of 3 and 6 elements, elements 3 to 5 become the children and the stack ends with 4.
// `children` is a view into scratch_, so the node must be added before the truncation.
NodeId Parser::finish(Marker m, NodeKind kind) {
  std::span<const Element> children(scratch_.data() + m, scratch_.size() - m);
  const NodeId id = tree_->add(kind, children);
  truncate(m);
  push(Element::node(id));
  return id;
}

// Kept out of line (noinline): inlined, each caller would carry the
// vector's growth path again.
[[gnu::noinline]] void Parser::push(Element e) { scratch_.push_back(e); }

void Parser::replace_since(Marker m, Element e) {
  truncate(m);
  push(e);
}

void Parser::truncate(Marker m) { scratch_.erase(scratch_.begin() + m, scratch_.end()); }

void Parser::bump() {
  if (at_end()) return;
  const Token& t = tokens()[pos_];
  if (t.kind == TokenKind::Open) {
    // A group is taken unparsed as one raw element, delimiters included: opened at 5 and closed at
    // 9, it covers 5 entries and the cursor moves to 10.
    const uint32_t next = t.partner + 1;
    push(Element::raw(pos_, next - pos_));
    pos_ = next;
  } else {
    push(Element::token(pos_));
    ++pos_;
  }
}

// Checks nothing: the caller must have matched the operator already. Its `n` entries become one
// element.
void Parser::bump_op(uint32_t n) {
  push(Element::token(pos_, n));
  pos_ += n;
}

bool Parser::eat_punct(char c) {
  if (!at_punct(c)) return false;
  bump();
  return true;
}

bool Parser::eat_op(std::string_view op) {
  if (!at_op(op)) return false;
  bump_op(static_cast<uint32_t>(op.size()));
  return true;
}

bool Parser::eat_ident(std::string_view text) {
  if (!at_ident(text)) return false;
  bump();
  return true;
}

bool Parser::expect_punct(char c) {
  if (eat_punct(c)) return true;
  return error_here(join({"expected `", std::string_view(&c, 1), "`"}));
}

bool Parser::expect_op(std::string_view op) {
  if (eat_op(op)) return true;
  return error_here(join({"expected `", op, "`"}));
}

bool Parser::expect_keyword(std::string_view keyword) {
  if (eat_ident(keyword)) return true;
  return error_here(join({"expected `", keyword, "`"}));
}

bool Parser::expect_name() {
  if (at_name()) {
    Marker m = mark();
    bump();
    finish(m, NodeKind::Name);
    return true;
  }
  const Token* t = peek();
  if (t && t->kind == TokenKind::Ident && is_keyword(t->text)) {
    return error_here(join({"expected identifier, found keyword `", t->text, "`"}));
  }
  return error_here("expected identifier");
}

bool Parser::expect_lifetime() {
  if (!at_lifetime()) return error_here("expected lifetime");
  Marker m = mark();
  bump();
  bump();
  finish(m, NodeKind::Lifetime);
  return true;
}

bool Parser::enter(Delim delim) {
  if (!at_group(delim)) {
    switch (delim) {
      case Delim::Paren:
        return error_here("expected parentheses");
      case Delim::Brace:
        return error_here("expected curly braces");
      case Delim::Bracket:
        return error_here("expected square brackets");
      case Delim::None:
        return error_here("expected invisible group");
    }
  }
  const Token& t = tokens()[pos_];
  push(Element::token(pos_));
  scopes_.push_back({t.partner, t.span_close, delim});
  end_ = t.partner;
  ++pos_;
  return true;
}

void Parser::exit() {
  // The scan needs the scope that is about to be popped. Unread tokens are no error here: the
  // first leftover found is remembered, and the cursor jumps past the closing entry regardless.
  if (!leftover_) leftover_ = scan_leftover();
  uint32_t close = scope().end;
  push(Element::token(close));
  scopes_.pop_back();
  end_ = scope().end;
  pos_ = close + 1;
}

bool Parser::expect_scope_end() {
  if (at_end()) return true;
  // Even short of the end there may be no leftover, when only empty invisible groups remain; that
  // counts as success.
  if (auto left = scan_leftover()) return fail(leftover_error(*left));
  return true;
}

bool Parser::fail(Error error) {
  if (!error_) error_ = std::move(error);
  return false;
}

Error Parser::error_value_here(std::string_view text) const {
  if (at_end()) {
    return error_at_span(scope().span, join({"unexpected end of input, ", text}));
  }
  return error_at_span(tokens()[pos_].error_span(), text);
}

bool Parser::error_here(std::string_view text) { return fail(error_value_here(text)); }

std::optional<Error> Parser::take_error() {
  std::optional<Error> e = std::move(error_);
  // Moving from an optional leaves it engaged, so it must be cleared explicitly.
  error_.reset();
  return e;
}

std::optional<Leftover> Parser::scan_leftover() const {
  // Iterative descent through invisible groups, which may nest deeply.
  uint32_t p = pos_;
  uint32_t end = scope().end;
  Delim delim = scope().delim;
  std::vector<uint32_t> outer_ends;
  for (;;) {
    if (p == end) {
      if (outer_ends.empty()) return std::nullopt;
      p = end + 1;  // past the invisible group's closing entry
      end = outer_ends.back();
      outer_ends.pop_back();
      // Inside nested invisible groups the delimiter stays None; only back at the starting level
      // does the scope's own apply again.
      if (outer_ends.empty()) delim = scope().delim;
      continue;
    }
    const Token& t = tokens()[p];
    if (t.is_open(Delim::None)) {
      outer_ends.push_back(end);
      end = t.partner;
      p = p + 1;
      delim = Delim::None;
      continue;
    }
    return Leftover{t.span, delim};
  }
}

// Records sizes, not contents, so a trial may enter new scopes but must not exit one open at the
// save. Nodes it adds to the tree aren't removed by restore.
Parser::State Parser::save() const {
  return State{pos_, static_cast<uint32_t>(scopes_.size()), static_cast<uint32_t>(scratch_.size()),
               error_.has_value(), leftover_};
}

void Parser::restore(const State& state) {
  pos_ = state.pos;
  // Only ever shrinks, as truncate().
  scopes_.erase(scopes_.begin() + state.scope_count, scopes_.end());
  end_ = scope().end;
  truncate(state.scratch_size);
  // Drops an error raised during the trial. After exhaustion the error stays, since every later
  // Nest fails without reporting anything.
  if (!state.had_error && !exhausted_) error_.reset();
  leftover_ = state.leftover;
}

Parser::Nest::Nest(Parser& p) {
  const uintptr_t here = stack_address();
  const uintptr_t used = p.stack_base_ > here ? p.stack_base_ - here : here - p.stack_base_;
  ok_ = !p.exhausted_ && used <= kStackBudget;
  if (!ok_ && !p.exhausted_) {
    // fail keeps the first error, so an earlier one must be cleared for this message to be
    // recorded.
    p.error_.reset();
    p.error_here("nesting too deep");
    p.exhausted_ = true;
  }
}

}  // namespace quorvel::syntax
