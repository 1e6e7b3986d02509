#include "item_extent.h"

#include <cstdint>
#include <optional>

#include "lib.h"
#include "syntax/grammar.h"
#include "token_pool.h"
#include "token_view.h"

namespace quorvel::cli {
namespace {

// Items that end at their `;` even when a brace group comes first:
// `use a::{b, c};`, `const X: S = S {};`, `static Y: [u8; 2] = ..;`.
bool ends_at_semicolon(const TokenView& v, size_t i) {
  if (v.is_ident(i, "use") || v.is_ident(i, "let")) return true;
  if (v.is_ident(i, "const") || v.is_ident(i, "static")) {
    // `const fn`, `const unsafe fn`, `const extern "C" fn` are functions.
    return !(v.is_ident(i + 1, "fn") || v.is_ident(i + 1, "unsafe") || v.is_ident(i + 1, "async") ||
             v.is_ident(i + 1, "extern") || v.is_ident(i + 1, "safe"));
  }
  return false;
}

// Where the item would end by its tokens alone: after the first `;` or
// brace-group body at its level. Cheap, and right for nearly every item; the
// parser then confirms it or finds the real end.
size_t token_level_end(const qv_token* toks, size_t len, const char* text, size_t begin) {
  const TokenView v{toks, len, text};
  size_t i = begin;
  while (i < len && v.is_outer_attribute(i)) i = v.next_tree(i + 1);
  if (v.is_ident(i, "pub")) {
    ++i;
    if (v.is_open(i, QV_PAREN)) i = v.next_tree(i);
  }
  // Qualifiers before the keyword that decides the item's shape.
  while (v.is_ident(i, "default") || v.is_ident(i, "unsafe") || v.is_ident(i, "safe")) ++i;
  const bool semicolon_item = ends_at_semicolon(v, i);

  // `<` ... `>` nesting, so `fn f() -> S<{ N }>` does not end at `{ N }`.
  // `->` and `=>` are not closers.
  size_t angle = 0;
  while (i < len) {
    const qv_token& t = toks[i];
    if (t.kind == QV_CLOSE) return i;
    if (t.kind == QV_PUNCT) {
      const char c = text[t.text_offset];
      const bool after_joint_arrow_head =
          i > begin && toks[i - 1].kind == QV_PUNCT && toks[i - 1].flag == QV_JOINT &&
          (text[toks[i - 1].text_offset] == '-' || text[toks[i - 1].text_offset] == '=');
      // A `;` outside every group always ends the item: generics hold none.
      if (c == ';') return i + 1;
      if (c == '<') {
        ++angle;
      } else if (c == '>' && angle > 0 && !after_joint_arrow_head) {
        --angle;
      }
      ++i;
      continue;
    }
    if (t.kind == QV_OPEN) {
      const size_t next = v.next_tree(i);
      if (t.flag == QV_BRACE && angle == 0 && !semicolon_item) return next;
      i = next;
      continue;
    }
    ++i;
  }
  return len;
}

// The end of the item that the parser reads from [begin, end), if it reads
// one; `cut_short` tells that it ran into the end of the range.
std::optional<size_t> parsed_item_end(const qv_token* toks, size_t begin, size_t end,
                                      const char* text, bool& cut_short) {
  // Offsets were checked when the tokens were made: the text has no bound.
  const qv_input input = core_input(toks + begin, 0, end - begin, text, SIZE_MAX, 0);
  syntax::TokenBuffer tokens;
  if (!load_input(input, tokens)) return std::nullopt;
  syntax::Tree tree(tokens);
  syntax::Parser parser(tree, 0, tokens.size(), 0);
  if (syntax::parse_item(parser)) return begin + parser.position();
  cut_short = parser.error() && parser.error()->display().starts_with("unexpected end of input");
  return std::nullopt;
}

}  // namespace

size_t find_item_end(const qv_token* toks, size_t len, const char* text, size_t begin) {
  const size_t guess = token_level_end(toks, len, text, begin);
  bool cut_short = false;
  if (auto end = parsed_item_end(toks, begin, guess, text, cut_short)) return *end;
  if (cut_short && guess < len) {
    if (auto end = parsed_item_end(toks, begin, len, text, cut_short)) return *end;
  }
  return guess;  // not an item the parser reads: the macro will say why
}

}  // namespace quorvel::cli
