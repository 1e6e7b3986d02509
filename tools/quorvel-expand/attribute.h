// Recognizing the macro's own attribute in a token stream, and the item it
// stands on.
#pragma once

#include <cstdint>

#include "syntax/token.h"

namespace quorvel::cli {

struct QuorvelAttribute {
  uint32_t begin = 0;       // the `#`
  uint32_t end = 0;         // one past the bracket group
  uint32_t args_begin = 0;  // inside the parenthesis group; empty without one
  uint32_t args_end = 0;
};

// `#` then a bracket group at `i`, before `end`: an outer attribute.
bool is_outer_attribute(const syntax::TokenBuffer& tokens, uint32_t i, uint32_t end);

// Whether the outer attribute at `i` is `#[quorvel]`, `#[quorvel(..)]` or the
// same with the path `quorvel::quorvel`, either with a leading `::`.
bool match_quorvel_attribute(const syntax::TokenBuffer& tokens, uint32_t i, QuorvelAttribute& out);

// Where the item from `begin` (its outer attributes included) ends, read
// from its tokens within one token-tree level that ends at `scope_end` (the
// enclosing group's closing entry, or the end of the stream). After its
// outer attributes, visibility and qualifiers, its keyword says how: `use`,
// `static`, `type`, a `const` item and `extern crate` end after the first
// `;` of the level; any other item after the first `;`, or the first brace
// group outside `<..>` (through invisible groups around it). With neither,
// at `scope_end`: the macro then says what is wrong.
uint32_t item_end(const syntax::TokenBuffer& tokens, uint32_t begin, uint32_t scope_end);

// Whether the trees [begin, last) are a fn item's head, read one tree at a
// time as the compiler host reads them: outer attributes, visibility,
// qualifiers and an ABI's string, invisible groups (`$vis:vis`), then `fn`;
// what follows `fn` is not looked at.
bool is_fn_head(const syntax::TokenBuffer& tokens, uint32_t begin, uint32_t last);

}  // namespace quorvel::cli
