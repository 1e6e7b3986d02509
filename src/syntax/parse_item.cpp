// Items: every item that may stand in a block or in a module, trait, impl or
// extern body, and a function item on its own.
#include <initializer_list>
#include <string_view>

#include "syntax/grammar.h"
#include "syntax/parse_helpers.h"

namespace quorvel::syntax {

namespace {

using Marker = Parser::Marker;

// Where an item stands: it decides which kinds and qualifiers are allowed.
enum class ItemContext : uint8_t { Module, Trait, Impl, Extern };

// The forms a function takes where it stands.
struct FnRules {
  bool allow_default = false;       // `default fn` in impls
  bool allow_safe = false;          // `safe fn` in extern blocks
  bool anonymous_params = false;    // 2015 trait methods: `fn f(u8);`
  bool generic_bare_types = false;  // only those no pattern starts: `fn f(Vec<u8>);`
};

// A module leaves every rule off. `generic_bare_types` is not set here: no context asks for it,
// only parse_fn_item_at when the place is unknown.
FnRules fn_rules_for(ItemContext context) {
  FnRules rules;
  rules.allow_default = context == ItemContext::Impl;
  rules.allow_safe = context == ItemContext::Extern;
  rules.anonymous_params = context == ItemContext::Trait;
  return rules;
}

// --- Looking ahead ---

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// Accepts `"C"`, `r"C"` and `r#"C"#`. Prefixed forms such as `b"C"` fail on their first character,
// as do numbers.
bool is_string_literal(const Token& t) {
  if (t.kind != TokenKind::Literal) return false;
  const std::string_view text = t.text;
  return text.starts_with('"') || text.starts_with("r\"") || text.starts_with("r#");
}

// An ABI string; `$abi:literal` arrives as an invisible group around it.
bool is_abi_string(const Parser& p, const Token* t) {
  if (!t) return false;
  if (t->is_open(Delim::None)) {
    // `t` is only a pointer, so its index is found by going to the closing token and back. The
    // group must hold exactly one token: with the opening at 10, the literal is at 11 and the
    // closing at 12.
    const uint32_t open = p.tokens()[t->partner].partner;
    return t->partner == open + 2 && is_string_literal(p.tokens()[open + 1]);
  }
  return is_string_literal(*t);
}

// The answer of classify, which parse_item_form turns into a call. `MacroItem` is a fallback for
// anything that starts a path, and is not proof of a `!`.
enum class ItemForm : uint8_t {
  None,
  Fn,
  Struct,
  Union,
  Enum,
  Trait,
  Impl,
  Mod,
  Use,
  ExternCrate,
  ExternBlock,
  Const,
  Static,
  TypeAlias,
  MacroRules,
  MacroItem,
};

// Whether `word`, followed by the identifier `next`, qualifies the item
// keyword after it (`extern` aside). Each item's parser then checks which
// qualifiers it takes, and in which order.
bool is_qualifier(std::string_view word, std::string_view next, ItemContext context) {
  if (word == "async" || word == "unsafe") return true;
  // `const` before any other word is the item keyword itself, as in `const N: u8 = 1;`, so it must
  // not be skipped.
  if (word == "const") return is_one_of(next, {"fn", "async", "unsafe", "extern"});
  if (word == "default") {
    return is_one_of(next, {"fn", "const", "async", "unsafe", "extern", "type", "impl"});
  }
  if (word == "auto") return next == "trait";
  if (word == "safe") {
    // Outside extern blocks `safe` is an ordinary name.
    return context == ItemContext::Extern && is_one_of(next, {"fn", "static", "extern"});
  }
  return false;
}

// The item whose keyword `t` stands n trees ahead, after `n` qualifiers.
ItemForm item_form_at(const Parser& p, const Token* t, uint32_t n) {
  if (!t || t->kind != TokenKind::Ident) {
    // A macro call takes no qualifiers, so it is considered only at `n` 0: `unsafe m!{}` is no
    // item.
    return n == 0 && at_path_start(p) ? ItemForm::MacroItem : ItemForm::None;
  }
  struct Entry {
    std::string_view word;
    ItemForm form;
  };
  // These words settle the form alone. The ones tested after the table also need the tokens behind
  // them.
  static constexpr Entry kKeywords[] = {
      {"fn", ItemForm::Fn},       {"struct", ItemForm::Struct},  {"enum", ItemForm::Enum},
      {"trait", ItemForm::Trait}, {"impl", ItemForm::Impl},      {"mod", ItemForm::Mod},
      {"use", ItemForm::Use},     {"type", ItemForm::TypeAlias},
  };
  const std::string_view word = t->text;
  for (const Entry& k : kKeywords) {
    if (k.word == word) return k.form;
  }
  // `const {}` is a block and `static ||` a closure; `union` and
  // `macro_rules` are names elsewhere.
  if (word == "const" && (p.at_name(n + 1) || p.at_ident("_", n + 1))) return ItemForm::Const;
  if (word == "static" && (p.at_name(n + 1) || p.at_ident("mut", n + 1))) return ItemForm::Static;
  if (word == "union" && p.at_name(n + 1)) return ItemForm::Union;
  // The name after `!` is required here. `macro_rules! { }` falls through to the last line and is
  // treated as an ordinary macro call.
  if (word == "macro_rules" && p.at_punct('!', n + 1) && p.at_any_ident(n + 2)) {
    return ItemForm::MacroRules;
  }
  return n == 0 && at_path_start(p) ? ItemForm::MacroItem : ItemForm::None;
}

// Which item starts at the position (after attributes and visibility).
ItemForm classify(const Parser& p, ItemContext context) {
  // `n` counts the trees skipped so far, a group being one tree. For `unsafe extern "C" fn f`,
  // `unsafe` moves it to 1, `extern` with its ABI to 3, and `fn` found there gives Fn. Nothing is
  // consumed, so the item's parser reads the qualifiers again.
  for (uint32_t n = 0;;) {
    const Token* t = p.peek(n);
    const Token* next = p.peek(n + 1);
    if (t && t->is_ident("extern")) {
      if (next && next->is_ident("crate")) return ItemForm::ExternCrate;
      n += is_abi_string(p, next) ? 2 : 1;
      // Only a brace right after the ABI makes a block; otherwise `extern` was a qualifier and the
      // scan goes on behind it.
      if (p.at_group(Delim::Brace, n)) return ItemForm::ExternBlock;
      continue;
    }
    const bool qualifier = t && t->kind == TokenKind::Ident && next &&
                           next->kind == TokenKind::Ident &&
                           is_qualifier(t->text, next->text, context);
    if (!qualifier) return item_form_at(p, t, n);
    ++n;
  }
}

// None is refused in every context, so parse_item_in needs no separate test for it. Bodies of
// traits and impls take no statics, and extern blocks take no constants.
bool allowed_in(ItemForm form, ItemContext context) {
  switch (context) {
    case ItemContext::Module:
      return form != ItemForm::None;
    case ItemContext::Trait:
    case ItemContext::Impl:
      return form == ItemForm::Fn || form == ItemForm::Const || form == ItemForm::TypeAlias ||
             form == ItemForm::MacroItem;
    case ItemContext::Extern:
      return form == ItemForm::Fn || form == ItemForm::Static || form == ItemForm::TypeAlias ||
             form == ItemForm::MacroItem;
  }
  return false;
}

// `pub` is enough by itself, whatever follows. MacroItem does not count, because classify gives it
// for any path, including one that begins an expression such as `x + 1`; `macro_rules! m` does
// count.
bool starts_item_here(const Parser& p) {
  if (p.at_ident("pub")) return true;
  const ItemForm form = classify(p, ItemContext::Module);
  return form != ItemForm::None && form != ItemForm::MacroItem;
}

// Looks through invisible groups: `$i:item`, or `$vis` (maybe empty)
// before the item's keyword. Moves the parser.
bool starts_item_through_groups(Parser& p) {
  // Counts the groups opened here, so that only those are left again. For an empty `$vis` before
  // `struct S;` the loop enters the group, finds its end, leaves it and then sees `struct`.
  uint32_t entered = 0;
  for (;;) {
    if (p.at_group(Delim::None)) {
      p.enter(Delim::None);
      ++entered;
    } else if (p.at_end() && entered > 0) {
      p.exit();
      --entered;
    } else if (at_outer_attr(p)) {
      // This really parses and pushes the attributes, which is why at_item_start restores the
      // saved state afterwards.
      if (!parse_outer_attrs(p)) return false;
    } else {
      return starts_item_here(p);
    }
  }
}

// Whether the invisible group at the position holds a whole item
// (`$i:item`) rather than a visibility (`$vis:vis`, maybe empty): anything
// but nothing, or `pub`/`crate` with at most one group after it.
bool group_holds_item(const Parser& p) {
  const TokenBuffer& tokens = p.tokens();
  // The position must be at an invisible group. With it opening at 5, `pub(crate)` has `pub` at 6
  // and its parentheses at 7 to 9, so `i` ends at 10, the closing token, and the group is a
  // visibility. In `pub struct S;` tokens remain after `pub`, so it is an item.
  const uint32_t close = tokens[p.position()].partner;
  uint32_t i = p.position() + 1;
  if (i == close) return false;
  if (!tokens[i].is_ident("pub") && !tokens[i].is_ident("crate")) return true;
  ++i;
  if (i < close && tokens[i].is_open(Delim::Paren)) i = tokens[i].partner + 1;
  return i < close;
}

// --- Shared pieces ---

// Any item where `context` allows it, its outer attributes pushed since `m`.
bool parse_item_in(Parser& p, Marker m, ItemContext context);

// `open` (element `,`)* `close`: an element, then a comma unless the group
// ends there.
bool parse_comma_list(Parser& p, Delim delim, bool (*parse_element)(Parser&)) {
  if (!p.enter(delim)) return false;
  // A trailing comma ends the loop through the condition, and an empty group never enters it. A
  // second comma in a row reaches `parse_element`, which has to reject it.
  while (!p.at_end()) {
    if (!parse_element(p)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  p.exit();
  return true;
}

// `{` InnerAttr* item* `}`, pushed into the enclosing item's node.
bool parse_item_list(Parser& p, ItemContext context) {
  // Inner attributes are read once, before the first item.
  if (!p.enter(Delim::Brace) || !parse_inner_attrs(p)) return false;
  while (!p.at_end()) {
    // Marked before the outer attributes, so that each item's node includes its own.
    const Marker m = p.mark();
    if (!parse_outer_attrs(p) || !parse_item_in(p, m, context)) return false;
  }
  p.exit();
  return true;
}

// The string is optional: plain `extern` gives an Abi node holding just the keyword.
bool parse_abi(Parser& p) {
  const Marker m = p.mark();
  if (!p.expect_keyword("extern")) return false;
  if (is_abi_string(p, p.peek())) {
    if (p.at_group(Delim::None)) {
      // The group is entered so that the string inside is pushed, and not the group as one raw
      // tree.
      p.enter(Delim::None);
      p.bump();
      p.exit();
    } else {
      p.bump();
    }
  }
  p.finish(m, NodeKind::Abi);
  return true;
}

// `as` followed by a name or `_`, if present.
bool parse_rename(Parser& p) {
  if (!p.eat_ident("as")) return true;
  if (p.eat_ident("_")) return true;
  return p.expect_name();
}

// A name, or `_` where the item may be anonymous.
bool parse_name_or_underscore(Parser& p) { return p.eat_ident("_") || p.expect_name(); }

// `= Expr`, if present.
bool parse_initializer(Parser& p) { return !p.eat_punct('=') || parse_expr(p); }

// --- Functions ---

bool parse_fn_qualifiers(Parser& p, const FnRules& rules) {
  // The order of these lines is the required order. classify accepts qualifiers in other orders
  // too, so `unsafe const fn f()` gets this far and then fails at `const`, where `fn` is expected.
  if (rules.allow_default) p.eat_ident("default");
  p.eat_ident("const");
  p.eat_ident("async");
  // `safe` is tried only when there was no `unsafe`, so a function cannot have both.
  if (!p.eat_ident("unsafe") && rules.allow_safe) p.eat_ident("safe");
  if (p.at_ident("extern") && !parse_abi(p)) return false;
  return p.expect_keyword("fn");
}

// Tells parse_param_list what was read: receivers have a fixed place, and a variadic parameter
// ends the list.
enum class ParamShape : uint8_t { Receiver, Typed, Variadic };

struct ParsedParam {
  ParamShape shape = ParamShape::Typed;
  SpanId self_span = 0;  // a receiver's `self`
};

// `&`? lifetime? `mut`? `self`, where `self` does not start a path.
bool at_receiver(const Parser& p) {
  // `n` is the offset of the next tree to test. In `&'a mut self`, `&` is at 0, the lifetime fills
  // 1 and 2, `mut` is at 3 and `self` at 4.
  uint32_t n = 0;
  if (p.at_punct('&')) {
    n = 1;
    if (p.at_lifetime(n)) n += 2;
  }
  if (p.at_ident("mut", n)) ++n;
  return p.at_ident("self", n) && !p.at_op("::", n + 1);
}

// A receiver takes an explicit type only in its by-value form.
bool parse_receiver(Parser& p, Marker m, SpanId& self_span) {
  const bool by_reference = p.eat_punct('&');
  if (by_reference && p.at_lifetime() && !detail::parse_lifetime(p)) return false;
  p.eat_ident("mut");
  // Saved before the bump, since ReceiverPlacement judges the position later and reports at this
  // `self`.
  self_span = p.peek()->span;
  p.bump();
  // For `&self: T` the colon is left unread, and the parameter list then fails where it expects a
  // comma.
  if (!by_reference && p.eat_punct(':') && !parse_type(p)) return false;
  p.finish(m, NodeKind::SelfParam);
  return true;
}

// `...` with its comma when one follows; anything after that is left for
// the leftover rule.
bool finish_variadic(Parser& p, Marker m) {
  p.bump_op(3);
  if (!p.at_end() && !p.expect_punct(',')) return false;
  p.finish(m, NodeKind::VariadicParam);
  return true;
}

// In 2015 trait methods a parameter may be a bare type; it has a name when
// a pattern and `:` start it.
bool at_named_param(Parser& p) {
  // A trial run: the pattern is parsed, the next token is tested, and the state is restored
  // whatever the result. `u8` alone parses as a pattern but lacks the `:`, so it is taken as a
  // type; a named parameter has its pattern parsed a second time by parse_param.
  const Parser::State start = p.save();
  const bool named = parse_pat_no_top_alt(p) && p.at_punct(':') && !p.at_op("::");
  p.restore(start);
  return named;
}

bool parse_param(Parser& p, const FnRules& rules, ParsedParam& out) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p)) return false;
  // `...` and receivers are tested before patterns, because they are not ordinary parameters and
  // the list needs to know their shape.
  if (p.at_op("...")) {
    out.shape = ParamShape::Variadic;
    return finish_variadic(p, m);
  }
  if (at_receiver(p)) {
    out.shape = ParamShape::Receiver;
    return parse_receiver(p, m, out.self_span);
  }
  out.shape = ParamShape::Typed;
  // A name directly followed by `<` cannot begin a pattern, so `Vec<u8>` is a type without a trial
  // parse. A bare `u8` is not recognised by this rule and goes on to the pattern branch.
  const bool generic_type = rules.generic_bare_types && p.at_name() && p.at_punct('<', 1);
  if (generic_type || (rules.anonymous_params && !at_named_param(p))) {
    if (!parse_type(p)) return false;
    p.finish(m, NodeKind::Param);
    return true;
  }
  const Parser::State pattern_start = p.save();
  if (!parse_pat_no_top_alt(p)) return false;
  if (p.at_punct('|') && !p.at_op("||")) {
    // Goes back so that the error is placed at the start of the pattern and not at the `|`.
    p.restore(pattern_start);
    return p.error_here("function parameters require top-level or-patterns in parentheses");
  }
  if (!p.expect_punct(':')) return false;
  // The named form, `args: ...`, gives the same node and shape as a bare `...`.
  if (p.at_op("...")) {
    out.shape = ParamShape::Variadic;
    return finish_variadic(p, m);
  }
  if (!parse_type(p)) return false;
  p.finish(m, NodeKind::Param);
  return true;
}

// A receiver comes first and only once; the second-receiver check wins.
struct ReceiverPlacement {
  bool seen_receiver = false;
  bool seen_typed = false;

  // Called for each parameter in order, except a variadic one, which ends the list first. For
  // `(self, x: u8, self)` both flags are set at the last `self`, and it is reported as a second
  // receiver.
  bool check(Parser& p, const ParsedParam& param) {
    if (param.shape != ParamShape::Receiver) {
      seen_typed = true;
      return true;
    }
    if (seen_receiver) {
      return p.fail(error_at_span(param.self_span, "unexpected second method receiver"));
    }
    if (seen_typed) return p.fail(error_at_span(param.self_span, "unexpected method receiver"));
    seen_receiver = true;
    return true;
  }
};

bool parse_param_list(Parser& p, const FnRules& rules) {
  const Marker m = p.mark();
  if (!p.enter(Delim::Paren)) return false;
  ReceiverPlacement placement;
  while (!p.at_end()) {
    ParsedParam param;
    if (!parse_param(p, rules, param)) return false;
    // Leaves the loop even if tokens remain; finish_variadic has already taken the comma.
    if (param.shape == ParamShape::Variadic) break;
    if (!placement.check(p, param)) return false;
    if (p.at_end()) break;
    if (!p.expect_punct(',')) return false;
  }
  p.exit();
  p.finish(m, NodeKind::ParamList);
  return true;
}

// A missing body is accepted in every context, not only in traits and extern blocks.
bool parse_fn_body(Parser& p) { return p.eat_punct(';') || parse_block(p); }

// `m` was set before the attributes and visibility, so the Fn node includes them. The where clause
// is read after the return type and before the body.
bool parse_fn(Parser& p, Marker m, const FnRules& rules) {
  if (!parse_fn_qualifiers(p, rules) || !p.expect_name() || !parse_generic_params(p) ||
      !parse_param_list(p, rules) || !parse_ret_type(p) || !parse_where_clause(p) ||
      !parse_fn_body(p)) {
    return false;
  }
  p.finish(m, NodeKind::Fn);
  return true;
}

// --- Data types ---

bool parse_named_field(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_visibility(p)) return false;
  // `unsafe` is taken as a qualifier only with a field name behind it; otherwise expect_name
  // reports the error.
  if (p.at_ident("unsafe") && p.at_name(1)) p.bump();
  // The initializer allows a default value, as in `x: u8 = 1`.
  if (!p.expect_name() || !p.expect_punct(':') || !parse_type(p) || !parse_initializer(p)) {
    return false;
  }
  p.finish(m, NodeKind::NamedField);
  return true;
}

bool parse_tuple_field(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_visibility(p) || !parse_type(p)) return false;
  p.finish(m, NodeKind::TupleField);
  return true;
}

bool parse_named_fields(Parser& p) {
  const Marker m = p.mark();
  if (!parse_comma_list(p, Delim::Brace, parse_named_field)) return false;
  p.finish(m, NodeKind::NamedFields);
  return true;
}

bool parse_tuple_fields(Parser& p) {
  const Marker m = p.mark();
  if (!parse_comma_list(p, Delim::Paren, parse_tuple_field)) return false;
  p.finish(m, NodeKind::TupleFields);
  return true;
}

// The where clause moves with the form: after the fields in `struct S<T>(T) where T: A;`, before
// them in `struct S<T> where T: A { x: T }`. The tuple and unit forms need `;`, the braced one
// does not.
bool parse_struct(Parser& p, Marker m) {
  if (!p.expect_keyword("struct") || !p.expect_name() || !parse_generic_params(p)) return false;
  if (p.at_group(Delim::Paren)) {
    if (!parse_tuple_fields(p) || !parse_where_clause(p) || !p.expect_punct(';')) return false;
  } else {
    if (!parse_where_clause(p)) return false;
    if (p.at_group(Delim::Brace)) {
      if (!parse_named_fields(p)) return false;
    } else if (!p.eat_punct(';')) {
      return p.error_here("expected `{`, `(` or `;`");
    }
  }
  p.finish(m, NodeKind::Struct);
  return true;
}

// Unlike a struct, a union must have a brace group, because parse_named_fields fails without one.
bool parse_union(Parser& p, Marker m) {
  if (!p.expect_keyword("union") || !p.expect_name() || !parse_generic_params(p) ||
      !parse_where_clause(p) || !parse_named_fields(p)) {
    return false;
  }
  p.finish(m, NodeKind::Union);
  return true;
}

bool parse_variant(Parser& p) {
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_visibility(p) || !p.expect_name()) return false;
  if (p.at_group(Delim::Brace) && !parse_named_fields(p)) return false;
  if (p.at_group(Delim::Paren) && !parse_tuple_fields(p)) return false;
  // The discriminant comes after any fields, so both `A = 1` and `B(u8) = 2` are read.
  if (!parse_initializer(p)) return false;
  p.finish(m, NodeKind::Variant);
  return true;
}

bool parse_enum(Parser& p, Marker m) {
  if (!p.expect_keyword("enum") || !p.expect_name() || !parse_generic_params(p) ||
      !parse_where_clause(p) || !parse_comma_list(p, Delim::Brace, parse_variant)) {
    return false;
  }
  p.finish(m, NodeKind::Enum);
  return true;
}

// --- Traits and impls ---

// Bounds after `:` may be empty: `trait T: {}`, `type A: = B;`.
bool parse_optional_bounds(Parser& p) {
  // These are the tokens that can follow an empty list in a trait, a trait alias or an associated
  // type. Anything else must be a bound, since parse_bounds does not accept none.
  if (p.at_group(Delim::Brace) || p.at_punct(';') || p.at_punct('=') || p.at_ident("where")) {
    return true;
  }
  return parse_bounds(p);
}

bool finish_trait_alias(Parser& p, Marker m) {
  if (!parse_optional_bounds(p) || !parse_where_clause(p) || !p.expect_punct(';')) return false;
  p.finish(m, NodeKind::TraitAlias);
  return true;
}

bool parse_trait(Parser& p, Marker m) {
  p.eat_ident("unsafe");
  p.eat_ident("auto");
  if (!p.expect_keyword("trait") || !p.expect_name() || !parse_generic_params(p)) return false;
  // An alias is recognised only directly after the generics. Once a `:` has introduced
  // supertraits, the where clause and the body must follow.
  if (p.eat_punct('=')) return finish_trait_alias(p, m);
  if (p.eat_punct(':') && !parse_optional_bounds(p)) return false;
  if (!parse_where_clause(p) || !parse_item_list(p, ItemContext::Trait)) return false;
  p.finish(m, NodeKind::Trait);
  return true;
}

// After `impl`, `<` opens generic parameters unless it starts a qualified
// path (`impl <T as Trait>::Out {}`); `<T>` alone is taken as parameters.
bool at_impl_generics(const Parser& p) {
  if (!p.at_punct('<')) return false;
  // `<>`, `<#[..] T>` and `<const N: usize>` can only be parameter lists, so the first token
  // inside settles them.
  if (p.at_punct('>', 1) || p.at_punct('#', 1) || p.at_ident("const", 1)) return true;
  // Offset of the tree behind the first parameter: 2 after an identifier, 3 after a lifetime,
  // which takes two trees. In `<T: A>` a `:` stands there and this is a parameter list; in `<T as
  // Tr>` it is `as`, and in `<T::A as Tr>` it is `::`, so both are types.
  uint32_t after = 2;
  if (p.at_lifetime(1)) {
    after = 3;
  } else if (!p.at_any_ident(1)) {
    return false;
  }
  return p.at_punct('>', after) || p.at_punct(',', after) || p.at_punct('=', after) ||
         (p.at_punct(':', after) && !p.at_op("::", after));
}

// `!` makes the impl negative when a type follows (`impl !Send for T`,
// `impl !! {}`); in `impl ! {}` the `!` is the type.
bool at_negative_polarity(Parser& p) {
  if (!p.at_punct('!')) return false;
  // The `!` is consumed only to see what follows and is then given back; parse_impl takes it for
  // good.
  const Parser::State start = p.save();
  p.bump();
  const bool negative = at_type_start(p);
  p.restore(start);
  return negative;
}

bool parse_impl(Parser& p, Marker m) {
  p.eat_ident("default");
  p.eat_ident("unsafe");
  if (!p.expect_keyword("impl")) return false;
  if (at_impl_generics(p) && !parse_generic_params(p)) return false;
  p.eat_ident("const");
  if (at_negative_polarity(p)) p.bump();
  // This first type is the trait when `for` follows and the implementing type when it does not.
  // Both are read as plain types, so the tree does not tell them apart here.
  if (!parse_type(p)) return false;
  if (p.eat_ident("for") && !parse_type(p)) return false;
  if (!parse_where_clause(p) || !parse_item_list(p, ItemContext::Impl)) return false;
  p.finish(m, NodeKind::Impl);
  return true;
}

// --- Modules and imports ---

bool parse_mod(Parser& p, Marker m) {
  p.eat_ident("unsafe");
  if (!p.expect_keyword("mod") || !p.expect_name()) return false;
  // `mod m;` ends here, while an inline module reads its items with the module rules again.
  if (!p.eat_punct(';') && !parse_item_list(p, ItemContext::Module)) return false;
  p.finish(m, NodeKind::Mod);
  return true;
}

// A name or a path keyword such as `self` or `crate`. `_` and all other keywords are refused.
bool at_use_segment(const Parser& p, uint32_t n) {
  const Token* t = p.peek(n);
  if (!t || t->kind != TokenKind::Ident || t->text == "_") return false;
  return !is_keyword(t->text) || detail::is_path_keyword(t->text);
}

bool at_use_path(const Parser& p) {
  // `::` counts as two trees, so the segment behind it is at offset 2.
  return at_use_segment(p, 0) || (p.at_op("::") && at_use_segment(p, 2));
}

// [`::`] segment (`::` segment)*, stopping before a `::` that leads to `*`
// or `{`.
void parse_use_path(Parser& p) {
  // The caller must have checked at_use_path: the first segment is bumped unseen, and nothing here
  // can report failure. In `a::b::{c}` the path is `a::b`, and the `::` before the brace is left
  // for parse_use_tree.
  const Marker m = p.mark();
  p.eat_op("::");
  for (;;) {
    const Marker segment = p.mark();
    p.bump();
    p.finish(segment, NodeKind::PathSegment);
    if (!p.at_op("::") || !at_use_segment(p, 2)) break;
    p.bump_op(2);
  }
  p.finish(m, NodeKind::Path);
}

bool parse_use_tree(Parser& p);

// What follows a path's `::` (or starts the tree): `*` or `{ ... }`.
bool parse_use_tail(Parser& p) {
  if (p.eat_punct('*')) return true;
  if (p.at_group(Delim::Brace)) return parse_comma_list(p, Delim::Brace, parse_use_tree);
  // A usable segment has already been taken by parse_use_path, so this line mainly supplies the
  // error.
  return p.expect_name();
}

// Brace lists call back here for each element, so the nest guard covers every level of
// `a::{b::{c}}`.
bool parse_use_tree(Parser& p) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (at_use_path(p)) {
    parse_use_path(p);
    // After a path comes either `::` with a tail or an optional `as`, never both, so `a::* as b`
    // leaves its `as` unread for the caller to reject.
    if (p.eat_op("::") ? !parse_use_tail(p) : !parse_rename(p)) return false;
  } else {
    // Trees without a leading path: `*`, `{a, b}`, `::*` and `::{a}`.
    p.eat_op("::");
    if (!parse_use_tail(p)) return false;
  }
  p.finish(m, NodeKind::UseTree);
  return true;
}

bool parse_use(Parser& p, Marker m) {
  if (!p.expect_keyword("use") || !parse_use_tree(p) || !p.expect_punct(';')) return false;
  p.finish(m, NodeKind::Use);
  return true;
}

bool parse_extern_crate(Parser& p, Marker m) {
  if (!p.expect_keyword("extern") || !p.expect_keyword("crate")) return false;
  // `self` is a keyword that expect_name may not be relied on to take, so `extern crate self as
  // me;` is handled first.
  if (!p.eat_ident("self") && !p.expect_name()) return false;
  if (!parse_rename(p) || !p.expect_punct(';')) return false;
  p.finish(m, NodeKind::ExternCrate);
  return true;
}

bool parse_extern_block(Parser& p, Marker m) {
  p.eat_ident("unsafe");
  if (!parse_abi(p) || !parse_item_list(p, ItemContext::Extern)) return false;
  p.finish(m, NodeKind::ExternBlock);
  return true;
}

// --- Constants, statics, type aliases ---

bool parse_const(Parser& p, Marker m, bool allow_default) {
  // Outside impls `default` is not eaten. classify still skips it, so `default const A: u8 = 1;`
  // in a trait is recognised as a constant and then fails at `default`.
  if (allow_default) p.eat_ident("default");
  // The where clause stands after the value, unlike in functions and structs. The value is
  // optional everywhere, as in `const A: u8;`.
  if (!p.expect_keyword("const") || !parse_name_or_underscore(p) || !parse_generic_params(p) ||
      !p.expect_punct(':') || !parse_type(p) || !parse_initializer(p) || !parse_where_clause(p) ||
      !p.expect_punct(';')) {
    return false;
  }
  p.finish(m, NodeKind::Const);
  return true;
}

bool parse_static(Parser& p, Marker m, bool in_extern_block) {
  // At most one of the two words is taken, and only in an extern block. Elsewhere a leading
  // `unsafe` makes the next line fail.
  if (in_extern_block && !p.eat_ident("safe")) p.eat_ident("unsafe");
  if (!p.expect_keyword("static")) return false;
  p.eat_ident("mut");
  if (!p.expect_name() || !p.expect_punct(':') || !parse_type(p) || !parse_initializer(p) ||
      !p.expect_punct(';')) {
    return false;
  }
  p.finish(m, NodeKind::Static);
  return true;
}

bool parse_type_alias(Parser& p, Marker m, bool allow_default) {
  if (allow_default) p.eat_ident("default");
  if (!p.expect_keyword("type") || !p.expect_name() || !parse_generic_params(p)) return false;
  if (p.eat_punct(':') && !parse_optional_bounds(p)) return false;
  if (!parse_where_clause(p)) return false;
  // The where clause may stand on either side of the type: `type A<T> where T: B = C;` or `type
  // A<T> = C where T: B;`. Without `=` the alias has only bounds, as an associated type does.
  if (p.eat_punct('=') && (!parse_type(p) || !parse_where_clause(p))) return false;
  if (!p.expect_punct(';')) return false;
  p.finish(m, NodeKind::TypeAlias);
  return true;
}

// --- Macros ---

// A macro body: braces stand alone, parentheses and brackets need `;`.
bool parse_macro_body(Parser& p) {
  if (p.at_group(Delim::Brace)) {
    // The whole group is taken as one raw tree; its contents are not parsed.
    p.bump();
    return true;
  }
  if (!p.at_group(Delim::Paren) && !p.at_group(Delim::Bracket)) {
    return p.error_here("expected `(`, `[` or `{`");
  }
  p.bump();
  return p.expect_punct(';');
}

bool parse_macro_rules(Parser& p, Marker m) {
  p.bump();  // `macro_rules`
  p.bump();  // `!`
  if (!p.expect_name() || !parse_macro_body(p)) return false;
  p.finish(m, NodeKind::MacroRules);
  return true;
}

bool macro_call_ends_in_braces(Parser& p, NodeId call) {
  const auto children = p.tree().children(call);
  if (children.empty()) return false;
  // The arguments are the last child of the call, kept as a raw tree, so the token at its index is
  // the opening delimiter.
  const Element last = children.back();
  return last.kind == Element::Kind::Raw && p.tokens()[last.index].is_open(Delim::Brace);
}

bool parse_macro_item(Parser& p, Marker m) {
  if (!parse_macro_call(p, PathStyle::Module)) return false;
  const NodeId call = p.last().as_node();
  // `m! { .. }` ends by itself, while `m!(..)` and `m![..]` need a `;`, which becomes part of the
  // MacroItem node.
  if (call.valid() && !macro_call_ends_in_braces(p, call) && !p.expect_punct(';')) return false;
  p.finish(m, NodeKind::MacroItem);
  return true;
}

// --- Dispatch ---

bool parse_item_form(Parser& p, Marker m, ItemForm form, ItemContext context) {
  switch (form) {
    case ItemForm::Fn:
      return parse_fn(p, m, fn_rules_for(context));
    case ItemForm::Struct:
      return parse_struct(p, m);
    case ItemForm::Union:
      return parse_union(p, m);
    case ItemForm::Enum:
      return parse_enum(p, m);
    case ItemForm::Trait:
      return parse_trait(p, m);
    case ItemForm::Impl:
      return parse_impl(p, m);
    case ItemForm::Mod:
      return parse_mod(p, m);
    case ItemForm::Use:
      return parse_use(p, m);
    case ItemForm::ExternCrate:
      return parse_extern_crate(p, m);
    case ItemForm::ExternBlock:
      return parse_extern_block(p, m);
    case ItemForm::Const:
      return parse_const(p, m, context == ItemContext::Impl);
    case ItemForm::Static:
      return parse_static(p, m, context == ItemContext::Extern);
    case ItemForm::TypeAlias:
      return parse_type_alias(p, m, context == ItemContext::Impl);
    case ItemForm::MacroRules:
      return parse_macro_rules(p, m);
    case ItemForm::MacroItem:
      return parse_macro_item(p, m);
    case ItemForm::None:
      break;
  }
  return p.error_here("expected item");
}

// An item passed whole as `$i:item`: its own attributes and item inside.
bool parse_group_item(Parser& p, Marker m, ItemContext context) {
  p.enter(Delim::None);
  // There are two markers: attributes before the group belong to the GroupItem node from `m`,
  // those inside it to the inner item. A group directly inside this one is handled by the
  // recursive call.
  const Marker inner = p.mark();
  if (!parse_outer_attrs(p) || !parse_item_in(p, inner, context)) return false;
  p.exit();
  p.finish(m, NodeKind::GroupItem);
  return true;
}

bool parse_item_in(Parser& p, Marker m, ItemContext context) {
  auto nest = p.nest();
  if (!nest) return false;
  // Must precede parse_visibility: an invisible group can also be a visibility, and only
  // group_holds_item tells the two apart.
  if (p.at_group(Delim::None) && group_holds_item(p)) return parse_group_item(p, m, context);
  const uint32_t before = p.pushed();
  if (!parse_visibility(p)) return false;
  // parse_visibility succeeds with or without a visibility, so the element count shows whether one
  // was read. It is needed to reject `pub m!{}`, since macros take none.
  const bool has_visibility = p.pushed() != before;
  const ItemForm form = classify(p, context);
  const bool is_macro = form == ItemForm::MacroItem || form == ItemForm::MacroRules;
  if (!allowed_in(form, context) || (has_visibility && is_macro)) {
    return p.error_here("expected item");
  }
  return parse_item_form(p, m, form, context);
}

}  // namespace

bool parse_item(Parser& p) {
  const Marker m = p.mark();
  return parse_outer_attrs(p) && parse_item_in(p, m, ItemContext::Module);
}

// For callers that have already read the attributes: `attrs_marker` must come from before them, or
// they stay outside the item's node.
bool parse_item_after_attrs(Parser& p, Parser::Marker attrs_marker) {
  return parse_item_in(p, attrs_marker, ItemContext::Module);
}

bool at_item_start(Parser& p) {
  // Without an invisible group the answer comes from looking ahead alone. Only groups have to be
  // entered, which needs the state saved and restored.
  if (!p.at_group(Delim::None)) return starts_item_here(p);
  const Parser::State start = p.save();
  const bool starts = starts_item_through_groups(p);
  p.restore(start);
  return starts;
}

bool parse_fn_item_at(Parser& p, FnPlace place) {
  auto nest = p.nest();
  if (!nest) return false;
  const Marker m = p.mark();
  if (!parse_outer_attrs(p) || !parse_visibility(p)) return false;
  FnRules rules;
  switch (place) {
    case FnPlace::Module:
      break;
    case FnPlace::Trait:
      rules = fn_rules_for(ItemContext::Trait);
      break;
    case FnPlace::Impl:
      rules = fn_rules_for(ItemContext::Impl);
      break;
    case FnPlace::Extern:
      rules = fn_rules_for(ItemContext::Extern);
      break;
    case FnPlace::Unknown:
      // With the place unknown, only bare types that cannot be patterns are accepted: `fn
      // f(Vec<u8>);` parses, but `fn f(u8);` fails for want of a `:`. `default` and `safe` stay
      // off as well.
      rules.generic_bare_types = true;
      break;
  }
  // classify is not consulted, so any other kind of item fails in parse_fn_qualifiers, where `fn`
  // is expected.
  return parse_fn(p, m, rules);
}

bool parse_fn_item(Parser& p) { return parse_fn_item_at(p, FnPlace::Module); }

}  // namespace quorvel::syntax
