// The attribute entry point and the host boundary.
#pragma once

#include <cstdint>

#include "syntax/output.h"
#include "syntax/token.h"

namespace quorvel {

struct TokenRange {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// One invocation of `#[quorvel]`: the argument stream and the item stream,
// both ranges of `tokens`, in; the output stream out. Never fails: errors
// become compile-error tokens. An internal fault throws Panic.
void quorvel(syntax::TokenBuffer& tokens, TokenRange args, TokenRange item,
             syntax::OutputStream& out);

}  // namespace quorvel
