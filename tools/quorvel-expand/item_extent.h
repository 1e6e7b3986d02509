// Where an annotated item ends. A token-level approximation of the item
// grammar, good enough to cut functions, impls, traits and the like out of a
// stream; the full parser can take its place behind the same signature.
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
