/*
 * Answers questions about token positions without keeping state: is this an attribute, is it ours,
 * where does its item end. The scans step from tree to tree with tree_end, so a `;` or `<` inside
 * a group is not seen from outside it. is_outer_attribute has to accept an index before
 * match_quorvel_attribute gets it, because the latter reads the bracket group's partner unchecked.
 */
#include "attribute.h"

#include <string_view>

namespace quorvel::cli {
namespace {

using syntax::Delim;
using syntax::Spacing;
using syntax::TokenBuffer;

// Reads t[i + 1], so callers first check that it lies before the closing entry. `: :` with a space
// is not Joint and fails.
bool is_path_sep(const TokenBuffer& t, uint32_t i) {
  return t[i].is_punct(':') && t[i].spacing == Spacing::Joint && t[i + 1].is_punct(':');
}

bool is_name(const TokenBuffer& t, uint32_t i) {
  return t[i].is_ident("quorvel") || t[i].is_ident("r#quorvel");
}

// What may stand between an item's visibility and its keyword. A `const`
// is one only before another qualifier or `fn`; else it is the keyword of a
// const item. `extern` before `crate` is a keyword too.
bool is_qualifier(const TokenBuffer& t, uint32_t i, uint32_t end) {
  const syntax::Token& token = t[i];
  if (token.kind != syntax::TokenKind::Ident) return false;
  const std::string_view name = token.text;
  // Only an ident counts as the next word: in `extern "C" fn` the literal leaves `next` empty,
  // which is not `crate`, so `extern` is a qualifier.
  const bool has_next = i + 1 < end && t[i + 1].kind == syntax::TokenKind::Ident;
  const std::string_view next = has_next ? t[i + 1].text : std::string_view();
  if (name == "const") {
    return next == "fn" || next == "async" || next == "unsafe" || next == "extern" ||
           next == "safe";
  }
  if (name == "extern") return next != "crate";
  return name == "async" || name == "unsafe" || name == "safe" || name == "default" ||
         name == "auto";
}

// The keywords of items that run to their `;`, brace groups and all.
bool ends_at_semicolon_only(const TokenBuffer& t, uint32_t i, uint32_t end) {
  return t[i].is_ident("use") || t[i].is_ident("static") || t[i].is_ident("type") ||
         t[i].is_ident("const") ||
         (t[i].is_ident("extern") && i + 1 < end && t[i + 1].is_ident("crate"));
}

// The `>` of `->`, which closes no `<`.
bool is_arrow_head(const TokenBuffer& t, uint32_t i, uint32_t begin) {
  return i > begin && t[i - 1].is_punct('-') && t[i - 1].spacing == Spacing::Joint;
}

// A brace group, or an invisible group holding just one (`$b:block`).
bool is_body_group(const TokenBuffer& t, uint32_t i) {
  // The second test rules out an empty group, the third one with more than a single tree inside.
  while (t[i].is_open(Delim::None) && i + 1 < t[i].partner && t.tree_end(i + 1) == t[i].partner) {
    ++i;
  }
  return t[i].is_open(Delim::Brace);
}

}  // namespace

bool is_outer_attribute(const TokenBuffer& tokens, uint32_t i, uint32_t end) {
  return i + 1 < end && tokens[i].is_punct('#') && tokens[i + 1].is_open(Delim::Bracket);
}

bool is_fn_head(const TokenBuffer& t, uint32_t begin, uint32_t last) {
  for (uint32_t i = begin; i < last; i = t.tree_end(i)) {
    const syntax::Token& token = t[i];
    switch (token.kind) {
      case syntax::TokenKind::Ident:
        if (token.text == "fn") return true;
        if (token.text != "pub" && token.text != "const" && token.text != "async" &&
            token.text != "unsafe" && token.text != "safe" && token.text != "default" &&
            token.text != "extern") {
          return false;
        }
        break;
      case syntax::TokenKind::Literal:
        break;
      case syntax::TokenKind::Punct:
        if (!token.is_punct('#')) return false;
        break;
      case syntax::TokenKind::Open:
        if (token.delim == Delim::Brace) return false;
        // The parentheses of `pub(crate)`, the brackets of an attribute and invisible groups are
        // stepped over whole.
        break;
      default:
        return false;
    }
  }
  return false;
}

bool match_quorvel_attribute(const TokenBuffer& t, uint32_t i, QuorvelAttribute& out) {
  // Inside the bracket group every look-ahead stops at its closing entry.
  const uint32_t close = t[i + 1].partner;
  uint32_t p = i + 2;
  if (p + 1 < close && is_path_sep(t, p)) p += 2;
  if (p >= close || !is_name(t, p)) return false;
  ++p;
  if (p + 1 < close && is_path_sep(t, p)) {
    if (p + 2 >= close || !is_name(t, p + 2)) return false;
    p += 3;
  }
  // Set before the last check, so after a false return `out` may be half filled and must not be
  // read. With `#[quorvel(x)]` at 0 the `]` is entry 6, giving end 7 and arguments [4, 5).
  out.begin = i;
  out.end = close + 1;
  if (p == close) {
    out.args_begin = out.args_end = p;
    return true;
  }
  // Anything but one parenthesis group reaching up to the `]` is refused, such as `#[quorvel =
  // x]`.
  if (!t[p].is_open(Delim::Paren) || t.tree_end(p) != close) return false;
  out.args_begin = p + 1;
  out.args_end = t[p].partner;
  return true;
}

uint32_t item_end(const TokenBuffer& t, uint32_t begin, uint32_t scope_end) {
  uint32_t i = begin;
  while (is_outer_attribute(t, i, scope_end)) i = t.tree_end(i + 1);
  if (i < scope_end && t[i].is_ident("pub")) {
    ++i;
    if (i < scope_end && t[i].is_open(Delim::Paren)) i = t.tree_end(i);
  }
  while (i < scope_end && is_qualifier(t, i, scope_end)) {
    const bool with_abi = t[i].is_ident("extern");
    ++i;
    if (with_abi && i < scope_end && t[i].kind == syntax::TokenKind::Literal) ++i;
  }
  // Must come after the qualifiers: a `const` still standing here belongs to a const item, since
  // the loop has passed that of `const fn`.
  const bool ends_at_semicolon = i < scope_end && ends_at_semicolon_only(t, i, scope_end);
  uint32_t angles = 0;  // `<` not yet closed at this level
  for (; i < scope_end; i = t.tree_end(i)) {
    const syntax::Token& token = t[i];
    if (token.is_punct(';')) return i + 1;
    if (ends_at_semicolon) continue;
    // A brace group is the body only outside angles: in `fn f() -> S<{ N }> {}` the first is met
    // at depth 1 and passed, the second at 0 and ends the item.
    if (token.is_punct('<')) {
      ++angles;
    } else if (token.is_punct('>') && angles > 0 && !is_arrow_head(t, i, begin)) {
      --angles;
    } else if (angles == 0 && is_body_group(t, i)) {
      return t.tree_end(i);
    }
  }
  return scope_end;
}

}  // namespace quorvel::cli
