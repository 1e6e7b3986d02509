// Where an annotated item ends: where the Rust grammar ends it, as the
// compiler decides before it calls the macro.
#pragma once

#include <cstddef>

#include "abi.h"

namespace quorvel::cli {

// `toks[begin]` starts an item (its outer attributes included) inside one
// token-tree level. Returns the index one past the item's last entry; when
// the item is cut short, the index of the enclosing group's QV_CLOSE (or
// `len`), so the result never leaves that level.
size_t find_item_end(const qv_token* toks, size_t len, const char* text, size_t begin);

}  // namespace quorvel::cli
