// The shape checker: each pattern of kinds/*.def is compiled to a small
// expression tree and matched against a node's children as the set of
// positions it can reach. Compiled only with QUORVEL_VERIFY.
#ifdef QUORVEL_VERIFY

#include "syntax/verify.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/error.h"

namespace quorvel::syntax {

namespace {

// The order must match kCategoryNames: word() casts a name's index there to a Category.
enum class Category : uint8_t { Other, Type, Pat, Item, Bound, GenericParam };

struct KindInfo {
  std::string_view name;
  Category category;
  std::string_view shape;
};

// Indexed by NodeKind in both directions: element_matches() and verify() look up a kind's row, and
// word() casts a row's index back to the kind. The rows must therefore stand in the order of
// NodeKind's values.
constexpr KindInfo kKinds[] = {
#define QV_NODE(name, hook, category, shape) {#name, Category::category, shape},
#include "syntax/kinds/all.def"
#undef QV_NODE
};

constexpr std::string_view kCategoryNames[] = {"Other", "Type",  "Pat",
                                               "Item",  "Bound", "GenericParam"};

// Kind to Any test a single element, in element_matches(). Seq to Star combine other patterns and
// are handled by advance() itself.
enum class Op : uint8_t {
  Kind,      // a node of `kind`
  Category,  // a node of a kind in `category`
  Text,      // a token element with `text`
  Ident,
  Literal,
  Punct,
  Token,
  Raw,
  Any,
  Seq,       // parts in order
  Alt,       // one of the parts
  Optional,  // parts[0] or nothing
  Star,      // parts[0] any number of times
};

// Which fields count depends on `op`; the rest keep their defaults. `text` is a view into the
// shape string or a literal, so its source must outlive the pattern.
struct Pattern {
  Op op = Op::Seq;
  NodeKind kind{};
  Category category{};
  std::string_view text;
  std::vector<uint32_t> parts;  // indexes into Compiled::nodes
};

struct Compiled {
  // A pattern is added after its parts, so a part's index is lower than its user's and no cycle
  // can arise. Indexes stay good when the vector grows, and one pattern may be used twice: `a+` is
  // a Seq of `a` and a Star of the same `a`.
  std::vector<Pattern> nodes;
  uint32_t root = 0;
};

// Reads one pattern; a malformed one is a fault of the table.
class PatternReader {
 public:
  PatternReader(std::string_view source, Compiled& out) : source_(source), out_(out) {}

  // Descends by precedence: alternatives(), sequence(), postfix(), atom(). A closing bracket that
  // was never opened stops the descent early and is caught here as left-over text.
  uint32_t read() {
    const uint32_t root = alternatives();
    skip_space();
    if (pos_ != source_.size()) fail("unexpected text");
    return root;
  }

 private:
  uint32_t add(Pattern p) {
    out_.nodes.push_back(std::move(p));
    return static_cast<uint32_t>(out_.nodes.size() - 1);
  }
  uint32_t add(Op op, std::vector<uint32_t> parts) {
    Pattern p;
    p.op = op;
    p.parts = std::move(parts);
    return add(std::move(p));
  }
  void skip_space() {
    while (pos_ < source_.size() && source_[pos_] == ' ') ++pos_;
  }
  bool eat(char c) {
    skip_space();
    if (pos_ < source_.size() && source_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  [[noreturn]] void fail(std::string_view what) {
    panic("shape pattern `" + std::string(source_) + "`: " + std::string(what) + " at " +
          std::to_string(pos_));
  }

  uint32_t alternatives() {
    std::vector<uint32_t> choices{sequence()};
    while (eat('|')) choices.push_back(sequence());
    return choices.size() == 1 ? choices[0] : add(Op::Alt, std::move(choices));
  }

  // Stops before a `|` or a closing bracket and leaves it to the caller. Without items it gives an
  // empty Seq, which consumes nothing, so an empty shape accepts just a node without children.
  uint32_t sequence() {
    std::vector<uint32_t> items;
    for (;;) {
      skip_space();
      if (pos_ == source_.size()) break;
      const char c = source_[pos_];
      if (c == '|' || c == ')' || c == ']' || c == '}') break;
      items.push_back(postfix());
    }
    return items.size() == 1 ? items[0] : add(Op::Seq, std::move(items));
  }

  // A suffix must touch its atom, as no space is skipped here: in `ident *` the star starts a new
  // item and fails in word(). Suffixes stack, so `ident*?` becomes an Optional around a Star.
  uint32_t postfix() {
    uint32_t item = atom();
    for (;;) {
      if (pos_ >= source_.size()) return item;
      const char c = source_[pos_];
      if (c == '*') {
        item = add(Op::Star, {item});
      } else if (c == '+') {
        item = add(Op::Seq, {item, add(Op::Star, {item})});
      } else if (c == '?') {
        item = add(Op::Optional, {item});
      } else {
        return item;
      }
      ++pos_;
    }
  }

  uint32_t atom() {
    if (eat('(')) {
      const uint32_t inner = alternatives();
      if (!eat(')')) fail("expected `)`");
      return inner;
    }
    if (eat('[')) {
      const uint32_t inner = alternatives();
      if (!eat(']')) fail("expected `]`");
      return add(Op::Optional, {inner});
    }
    if (eat('{')) {
      // [A (`,` A)* [`,`]]
      const uint32_t item = alternatives();
      if (!eat('}')) fail("expected `}`");
      // For the children `A , A ,` the item reaches position 1, the Star adds 3, and the optional
      // comma adds 2 and 4. As 4 is the child count, the list matches.
      const uint32_t comma = text(",");
      const uint32_t more = add(Op::Star, {add(Op::Seq, {comma, item})});
      return add(Op::Optional, {add(Op::Seq, {item, more, add(Op::Optional, {comma})})});
    }
    if (eat('`')) {
      const size_t end = source_.find('`', pos_);
      if (end == std::string_view::npos || end == pos_) fail("unclosed token");
      const uint32_t t = text(source_.substr(pos_, end - pos_));
      pos_ = end + 1;
      return t;
    }
    return word();
  }

  uint32_t text(std::string_view t) {
    Pattern p;
    p.op = Op::Text;
    p.text = t;
    return add(std::move(p));
  }

  // Looks the word up among the fixed words, then the categories, then the kinds, so the earlier
  // table wins if a name stands in two. A character that starts no word, such as a stray `*`,
  // leaves `w` empty and fails.
  uint32_t word() {
    const size_t start = pos_;
    while (pos_ < source_.size() && (std::isalnum(static_cast<unsigned char>(source_[pos_])))) {
      ++pos_;
    }
    const std::string_view w = source_.substr(start, pos_ - start);
    if (w.empty()) fail("expected a pattern");
    Pattern p;
    static constexpr std::pair<std::string_view, Op> kWords[] = {
        {"ident", Op::Ident}, {"literal", Op::Literal}, {"punct", Op::Punct},
        {"token", Op::Token}, {"raw", Op::Raw},         {"any", Op::Any},
    };
    for (const auto& [name, op] : kWords) {
      if (w == name) {
        p.op = op;
        return add(std::move(p));
      }
    }
    for (size_t i = 0; i < std::size(kCategoryNames); ++i) {
      if (w == kCategoryNames[i]) {
        p.op = Op::Category;
        p.category = static_cast<Category>(i);
        return add(std::move(p));
      }
    }
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      if (w == kKinds[i].name) {
        p.op = Op::Kind;
        p.kind = static_cast<NodeKind>(i);
        return add(std::move(p));
      }
    }
    fail("unknown word `" + std::string(w) + "`");
  }

  std::string_view source_;
  Compiled& out_;
  size_t pos_ = 0;
};

// Every kind's pattern.
class Shapes {
 public:
  // Reads the whole table, so a malformed pattern panics even when the tree at hand has no node of
  // its kind.
  Shapes() {
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      Compiled c;
      c.root = PatternReader(kKinds[i].shape, c).read();
      compiled_.push_back(std::move(c));
    }
  }

  // Position n means that the first n children are consumed. The pattern starts at 0, and the node
  // matches if the child count is among the ends: reaching 2 of 3 children is not enough.
  bool matches(const Tree& tree, NodeId node) const {
    const Compiled& c = compiled_[static_cast<size_t>(tree.kind(node))];
    const auto children = tree.children(node);
    Positions out;
    advance(tree, children, c, c.root, {0}, out);
    for (uint32_t end : out) {
      if (end == children.size()) return true;
    }
    return false;
  }

 private:
  using Positions = std::vector<uint32_t>;

  // Sets stay sorted; positions mostly come in increasing order, so a long
  // list of children costs linear time.
  static void add_position(Positions& set, uint32_t at) {
    if (set.empty() || set.back() < at) {
      set.push_back(at);
      return;
    }
    // `at` is not above the last position here, so lower_bound finds an entry and `it` can be
    // read. Adding 2 to {1, 3} inserts it before the 3; adding 3 changes nothing.
    const auto it = std::lower_bound(set.begin(), set.end(), at);
    if (*it != at) set.insert(it, at);
  }

  // Ident and Literal demand an element of exactly one token, while Text compares the text of the
  // whole element, whatever its length.
  static bool element_matches(const Tree& tree, const Pattern& p, const Element& e) {
    const Token* t = tree.token(e);
    switch (p.op) {
      case Op::Kind:
        return e.is_node() && tree.kind(e.as_node()) == p.kind;
      case Op::Category:
        return e.is_node() &&
               kKinds[static_cast<size_t>(tree.kind(e.as_node()))].category == p.category;
      case Op::Text:
        return t && element_text(tree, e) == p.text;
      case Op::Ident:
        return t && e.len == 1 && t->kind == TokenKind::Ident;
      case Op::Literal:
        return t && e.len == 1 && t->kind == TokenKind::Literal;
      case Op::Punct:
        return t && t->kind == TokenKind::Punct;
      case Op::Token:
        return t != nullptr;
      case Op::Raw:
        return e.kind == Element::Kind::Raw;
      case Op::Any:
        return true;
      default:
        return false;
    }
  }

  // The positions `pattern` reaches from any of `from`.
  void advance(const Tree& tree, std::span<const Element> children, const Compiled& c,
               uint32_t index, const Positions& from, Positions& out) const {
    // The recursion follows the nesting of the pattern, not the number of children. `out` is added
    // to and never cleared, which lets alternatives merge their ends; Seq passes a fresh set for
    // each part to keep the steps apart.
    const Pattern& p = c.nodes[index];
    switch (p.op) {
      case Op::Seq: {
        Positions at = from;
        for (uint32_t part : p.parts) {
          Positions next;
          advance(tree, children, c, part, at, next);
          if (next.empty()) return;
          at = std::move(next);
        }
        for (uint32_t end : at) add_position(out, end);
        return;
      }
      case Op::Alt:
        for (uint32_t part : p.parts) advance(tree, children, c, part, from, out);
        return;
      case Op::Optional:
        for (uint32_t start : from) add_position(out, start);
        advance(tree, children, c, p.parts[0], from, out);
        return;
      case Op::Star: {
        Positions frontier = from;
        for (uint32_t start : from) add_position(out, start);
        while (!frontier.empty()) {
          Positions next;
          advance(tree, children, c, p.parts[0], frontier, next);
          frontier.clear();
          for (uint32_t end : next) {
            const size_t before = out.size();
            add_position(out, end);
            if (out.size() != before) frontier.push_back(end);
          }
        }
        return;
      }
      default:
        for (uint32_t start : from) {
          // A start equals the child count once the last child is consumed, and nothing is left to
          // test there. A match moves on by one element, however many tokens that element spans.
          if (start < children.size() && element_matches(tree, p, children[start])) {
            add_position(out, start + 1);
          }
        }
    }
  }

  std::vector<Compiled> compiled_;
};

// The children as a line: kinds of nodes, texts of tokens.
std::string describe(const Tree& tree, NodeId node) {
  std::string out = "(" + std::string(node_kind_name(tree.kind(node)));
  for (const Element& e : tree.children(node)) {
    out += ' ';
    if (e.is_node()) {
      out += node_kind_name(tree.kind(e.as_node()));
    } else if (e.is_token()) {
      out += element_text(tree, e);
    } else {
      out += "<raw>";
    }
  }
  out += ")";
  return out;
}

// Elements that name nothing in the tree or the buffer.
bool elements_in_range(const Tree& tree, NodeId node) {
  const uint32_t tokens = tree.tokens().size();
  for (const Element& e : tree.children(node)) {
    // With 10 tokens, a run of 2 from index 8 ends at 10 and passes, while a run of 3 fails. An
    // empty run fails wherever it starts.
    if (e.is_node() ? e.index >= tree.node_count() : e.len == 0 || e.index + e.len > tokens) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Goes depth first with its own stack, a node before its children and the last child first. With
// faults in several subtrees of a node, the one in the rightmost is therefore reported.
std::optional<std::string> verify(const Tree& tree, NodeId root) {
  const Shapes shapes;
  std::vector<NodeId> stack{root};
  if (!root.valid() || root.index >= tree.node_count()) return "no such node";
  while (!stack.empty()) {
    const NodeId node = stack.back();
    stack.pop_back();
    if (!elements_in_range(tree, node)) return describe(tree, node) + ": element out of range";
    // Matching reads the kinds and tokens that the elements name, so it has to come after the
    // range check.
    if (!shapes.matches(tree, node)) {
      const KindInfo& info = kKinds[static_cast<size_t>(tree.kind(node))];
      return describe(tree, node) + " is not " + std::string(info.name) + "'s " +
             std::string(info.shape);
    }
    // These elements have passed the range check, so a node pushed here has an index below
    // node_count(), as was checked for the root.
    for (const Element& e : tree.children(node)) {
      if (e.is_node()) stack.push_back(e.as_node());
    }
  }
  return std::nullopt;
}

void check_shapes(const Tree& tree, NodeId root, const char* phase) {
  if (auto fault = verify(tree, root)) panic(std::string(phase) + ": tree shape: " + *fault);
}

}  // namespace quorvel::syntax

#endif  // QUORVEL_VERIFY
