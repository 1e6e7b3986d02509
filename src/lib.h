// The attribute entry point and the host boundary.
#pragma once

#include <cstdint>

#include "syntax/output.h"
#include "syntax/token.h"

struct qv_input;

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

// Reads the host's flat entries into an empty `tokens` (stream::append, each
// stream balanced on its own), each entry's origin being its own index.
// False for a malformed layout (unpaired groups, bad text ranges).
bool load_input(const qv_input& input, syntax::TokenBuffer& tokens);

}  // namespace quorvel
