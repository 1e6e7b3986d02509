// The Rust lexer: source text to a flat token stream, the way the compiler
// hands tokens to a procedural macro (comments dropped, doc comments turned
// into `#[doc = "..."]`, lifetimes split into `'` and an identifier).
#pragma once

#include <string>

#include "lex_error.h"
#include "token_pool.h"

namespace quorvel::cli {

// Removes a leading UTF-8 byte order mark; the compiler never sees it either.
void strip_bom(std::string& source);

// Appends the tokens of pool.source() to pool.tokens. On malformed input
// returns false with `error` set; pool.tokens then holds a partial stream.
bool lex(TokenPool& pool, LexError& error);

}  // namespace quorvel::cli
