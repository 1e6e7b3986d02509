// Printing a token stream: as Rust source, or as a tree with spans.
#pragma once

#include <string>
#include <vector>

#include "abi.h"
#include "source_map.h"
#include "stream_host.h"
#include "token_pool.h"

namespace quorvel::cli {

// Rust source that lexes back to the same tokens: one space between tokens
// except after a joint punct and between a lifetime's `'` and its name;
// line breaks after `;`, braces and attributes outside parentheses. The one
// text layout of the tools: the CLI's output and the golden `.expanded` files.
void render_text(const stream::Entries& toks, std::string& out);
inline void render_text(const TokenPool& pool, const std::vector<qv_token>& toks,
                        std::string& out) {
  render_text(stream::Entries{toks.data(), toks.size(), pool.text().data()}, out);
}

// One line per token tree, depth first, two spaces of indent per group:
//   ident TEXT L:C-L:C | punct C joint|alone L:C-L:C | literal TEXT L:C-L:C
//   group (|[|{|none L:C-L:C
// Line breaks inside a literal are shown as \n and \r to keep one line each.
void render_tokens(const TokenPool& pool, const SourceMap& map, const std::vector<qv_token>& toks,
                   std::string& out);

}  // namespace quorvel::cli
