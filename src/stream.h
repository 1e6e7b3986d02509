// The host's entries (abi.h) read into the core's token buffer. What a host
// does with the format besides (its trees, the core's output rebuilt, a
// rendered error recognised) is support/stream_host.h's, outside the
// sources the build script compiles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi.h"

namespace quorvel::syntax {
class TokenBuffer;
}

namespace quorvel::stream {

// Appends `len` entries, one balanced stream, to `tokens`: entry k gets
// origin `first_origin + k`, the entries of a group are linked as partners,
// texts are views of text[0, text_len). False for a malformed stream (an
// empty text or one out of range, a punct of other than one character, an
// unknown kind or delimiter, an unpaired group, a QV_OPAQUE entry that is
// not the last of a group or has text), with `tokens` part-filled.
// One pass, nothing allocated but the buffer's own growth.
bool append(const qv_token* entries, uint32_t len, const char* text, size_t text_len,
            uint32_t first_origin, syntax::TokenBuffer& tokens);

}  // namespace quorvel::stream
