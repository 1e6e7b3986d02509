// Read access to flat qv_token entries together with their text buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "abi.h"

namespace quorvel::cli {

struct TokenView {
  const qv_token* toks;
  size_t len;
  const char* text;

  std::string_view text_of(size_t i) const {
    return {text + toks[i].text_offset, toks[i].text_len};
  }
  bool is_punct(size_t i, char c) const {
    return i < len && toks[i].kind == QV_PUNCT && toks[i].text_len == 1 &&
           text[toks[i].text_offset] == c;
  }
  bool is_ident(size_t i, std::string_view s) const {
    return i < len && toks[i].kind == QV_IDENT && text_of(i) == s;
  }
  bool is_open(size_t i, uint8_t delim) const {
    return i < len && toks[i].kind == QV_OPEN && toks[i].flag == delim;
  }
  // One past the token tree at `i`: a leaf, or a whole group.
  size_t next_tree(size_t i) const {
    if (toks[i].kind != QV_OPEN) return i + 1;
    size_t depth = 0;
    for (size_t k = i; k < len; ++k) {
      if (toks[k].kind == QV_OPEN) {
        ++depth;
      } else if (toks[k].kind == QV_CLOSE && --depth == 0) {
        return k + 1;
      }
    }
    return len;
  }
  // `::core::compile_error! { "message" }` from `i` on, the shape the core
  // renders a compile error in; the message literal is at i + 8.
  bool is_compile_error(size_t i) const {
    return i + 10 <= len && is_punct(i, ':') && is_punct(i + 1, ':') && is_ident(i + 2, "core") &&
           is_punct(i + 3, ':') && is_punct(i + 4, ':') && is_ident(i + 5, "compile_error") &&
           is_punct(i + 6, '!') && is_open(i + 7, QV_BRACE) && toks[i + 8].kind == QV_LITERAL &&
           toks[i + 9].kind == QV_CLOSE;
  }
  // `#` then a bracket group: an outer attribute.
  bool is_outer_attribute(size_t i) const { return is_punct(i, '#') && is_open(i + 1, QV_BRACKET); }
};

}  // namespace quorvel::cli
