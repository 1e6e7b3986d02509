// Recognizing the macro's own attribute in a token stream.
#pragma once

#include <cstddef>

#include "token_view.h"

namespace quorvel::cli {

struct QuorvelAttribute {
  size_t begin = 0;       // the `#`
  size_t end = 0;         // one past the bracket group
  size_t args_begin = 0;  // inside the parenthesis group; empty without one
  size_t args_end = 0;
};

// Whether the outer attribute at `i` is `#[quorvel]`, `#[quorvel(..)]` or the
// same with the path `quorvel::quorvel`, either with a leading `::`.
bool match_quorvel_attribute(const TokenView& v, size_t i, QuorvelAttribute& out);

}  // namespace quorvel::cli
