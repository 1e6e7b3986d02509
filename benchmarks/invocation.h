// A benchmark input: Rust source text holding one `#[quorvel]` item, lexed
// by the command-line expander's lexer and laid out as the host hands it to
// qv_expand (the attribute's arguments, then the item without the attribute).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"

namespace quorvel::cli {
class TokenPool;
}

namespace quorvel::bench {

struct Invocation {
  std::string name;
  std::string source;
  std::shared_ptr<cli::TokenPool> pool;  // owns the text the tokens point into
  std::vector<qv_token> tokens;
  qv_input input{};
  size_t lexed_tokens = 0;  // the lexer's output for the whole source

  // Entries of the argument and item streams: the "input tokens" of the
  // per-token figures (a group counts its two delimiters).
  uint32_t input_tokens() const { return input.args_len + input.item_len; }
};

// Throws std::runtime_error on a lexing error or when the source has no
// `#[quorvel]` item.
Invocation make_invocation(std::string name, std::string source);

// Whether qv_expand gives the function back rewritten: status QV_OK and no
// `compile_error!` in the output. `why` says what went wrong otherwise.
bool expands_cleanly(const Invocation& inv, std::string& why);

}  // namespace quorvel::bench
