// The parser's cursor, tree builder and error state, shared by every
// grammar area (parse_*.cpp).
//
// A Parser reads one scope at a time: the whole input, or the contents of a
// delimited group entered with enter() and left with exit(). From outside,
// a group is one token. Grammar functions push exactly one child element
// (usually a node) per construct they parse and return false on the first
// error, which the Parser keeps; nothing recovers from an error.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace quorvel::syntax {

// Strict and reserved keywords of the 2018+ editions: never a name.
bool is_keyword(std::string_view text);

class Parser {
 public:
  // Reads entries [begin, end) of the tree's buffer as the top-level scope.
  Parser(Tree& tree, uint32_t begin, uint32_t end, SpanId scope_span);

  Tree& tree() { return *tree_; }
  const TokenBuffer& tokens() const { return tree_->tokens(); }

  // --- Looking at the current scope ---
  bool at_end() const { return pos_ == end_; }
  // The token n token trees ahead, or nullptr at or past the end of scope.
  const Token* peek(uint32_t n = 0) const {
    if (n == 0) return pos_ < end_ ? &tokens()[pos_] : nullptr;
    return peek_ahead(n);
  }
  uint32_t position() const { return pos_; }
  // The entry that ends the current scope: its closing delimiter, or the
  // end of the input.
  uint32_t scope_end() const { return end_; }
  // `op` at entry `index` of the current scope, by at_op's rule; for
  // look-ahead over leaves, where entries and token trees coincide.
  bool op_at_entry(uint32_t index, std::string_view op) const;
  bool at_punct(char c, uint32_t n = 0) const {
    const Token* t = peek(n);
    return t && t->is_punct(c);
  }
  // `op` as consecutive punct tokens n token trees ahead, each but the
  // last joint (`::`, `..=`).
  bool at_op(std::string_view op, uint32_t n = 0) const {
    const Token* t = peek(n);
    if (!t || !t->is_punct(op[0])) return false;
    return op.size() == 1 || at_op_rest(op, n);
  }
  bool at_ident(std::string_view text, uint32_t n = 0) const {  // keywords too
    const Token* t = peek(n);
    return t && t->is_ident(text);
  }
  bool at_name(uint32_t n = 0) const;  // an identifier that is not a keyword
  bool at_any_ident(uint32_t n = 0) const {
    const Token* t = peek(n);
    return t && t->kind == TokenKind::Ident;
  }
  bool at_lifetime(uint32_t n = 0) const;  // `'` joint, then an ident
  bool at_literal(uint32_t n = 0) const {
    const Token* t = peek(n);
    return t && t->kind == TokenKind::Literal;
  }
  bool at_group(Delim delim, uint32_t n = 0) const {
    const Token* t = peek(n);
    return t && t->is_open(delim);
  }

  // --- Building the tree ---
  using Marker = uint32_t;
  Marker mark() const { return static_cast<Marker>(scratch_.size()); }
  // Turns the children pushed since `m` into one node, pushed in their place.
  NodeId finish(Marker m, NodeKind kind);
  // Every child goes through here: the list's growth path is compiled once.
  void push(Element e);
  // Replaces the children pushed since `m` with `e`.
  void replace_since(Marker m, Element e);
  // The element pushed last (the construct just parsed).
  Element last() const { return scratch_.back(); }
  uint32_t pushed() const { return static_cast<uint32_t>(scratch_.size()); }
  // The current token tree as one child: a leaf token, or a whole group raw.
  void bump();
  // The rest of the current scope as one raw child, nothing when it is
  // empty: token trees kept as written, never parsed.
  void bump_rest() {
    if (pos_ < end_) push(Element::raw(pos_, end_ - pos_));
    pos_ = end_;
  }
  // The next n punct tokens as one operator child.
  void bump_op(uint32_t n);
  bool eat_punct(char c);
  bool eat_op(std::string_view op);
  bool eat_ident(std::string_view text);
  bool expect_punct(char c);                      // "expected `c`"
  bool expect_op(std::string_view op);            // "expected `op`"
  bool expect_keyword(std::string_view keyword);  // "expected `keyword`"
  // A non-keyword identifier as a Name node ("expected identifier" /
  // "expected identifier, found keyword `k`").
  bool expect_name();
  // A lifetime as a Lifetime node ("expected lifetime").
  bool expect_lifetime();

  // --- Groups ---
  // Enters the group at the position, pushing its opening token. Fails with
  // "expected parentheses" / "expected curly braces" / "expected square
  // brackets" when the token is not such a group.
  bool enter(Delim delim);
  // Leaves the current group: records a leftover if tokens are unread and
  // pushes the closing token.
  void exit();
  // Fails with the leftover error when a token of the current scope is
  // unread, so it is reported before anything parsed later.
  bool expect_scope_end();

  // --- Errors ---
  bool fail(Error error);
  // An error at the current position, by the end-of-input rule.
  bool error_here(std::string_view text);
  const std::optional<Error>& error() const { return error_; }
  std::optional<Error> take_error();
  Error error_value_here(std::string_view text) const;

  // --- Leftovers ---
  const std::optional<Leftover>& leftover() const { return leftover_; }
  // The first unread token from the position, looking into invisible groups.
  std::optional<Leftover> scan_leftover() const;

  // --- Look-ahead ---
  // A look-ahead is a saved state: parse on, then restore() to abandon what
  // was read (tokens, nodes, errors and leftovers recorded since), or simply
  // carry on to commit it.
  struct State {
    uint32_t pos;
    uint32_t scope_count;
    uint32_t scratch_size;
    bool had_error;
    std::optional<Leftover> leftover;
  };
  State save() const;
  void restore(const State& state);

  // --- Depth budget ---
  // Recursion follows the input, so every recursive grammar entry takes a
  // Nest. The budget is stack space, not a count: frame sizes differ between
  // builds, and what must never happen is an overflow. Running out is an
  // error ("nesting too deep") that no look-ahead can undo.
  class Nest {
   public:
    explicit Nest(Parser& p);
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    explicit operator bool() const { return ok_; }

   private:
    bool ok_;
  };
  // Use at each recursive entry: `auto nest = p.nest(); if (!nest) return false;`
  Nest nest() { return Nest(*this); }
  static constexpr uintptr_t kStackBudget = 512 * 1024;

 private:
  struct Scope {
    uint32_t end;  // index of the closing entry, or the end of input
    SpanId span;   // scope span: the closing delimiter, or the call site
    Delim delim;
  };
  const Scope& scope() const { return scopes_.back(); }
  const Token* peek_ahead(uint32_t n) const;
  // Drops the children pushed since `m`: erased, not resized, since the
  // list only shrinks here and resize() would compile a growth path.
  void truncate(Marker m);
  // at_op past its first character, which the caller has checked.
  bool at_op_rest(std::string_view op, uint32_t n) const;

  Tree* tree_;
  uint32_t pos_;
  uint32_t end_;  // scope().end, kept at hand for the look-ahead
  std::vector<Scope> scopes_;
  std::vector<Element> scratch_;
  std::optional<Error> error_;
  std::optional<Leftover> leftover_;
  uintptr_t stack_base_;  // address of a local of the constructor
  bool exhausted_ = false;
};

// Parses entries [begin, end) as exactly one construct: runs `parse` with a
// top-level parser whose scope span is `scope_span`, then applies the
// leftover rule (a recorded leftover first, then unread top-level tokens).
// On success `out` is the element `parse` pushed.
template <typename ParseFn>
std::optional<Error> parse_whole(Tree& tree, uint32_t begin, uint32_t end, SpanId scope_span,
                                 ParseFn&& parse, Element& out) {
  Parser p(tree, begin, end, scope_span);
  if (!parse(p)) return p.take_error();
  if (p.leftover()) return leftover_error(*p.leftover());
  if (auto top = p.scan_leftover()) return leftover_error(*top);
  out = p.pushed() ? p.last() : Element{};
  return std::nullopt;
}

}  // namespace quorvel::syntax
