// Storage shared by every token the expander handles: the lexed file, the
// expansions' outputs and the final stream all index into one text buffer
// and one span table, so tokens stay plain `qv_token` values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"

namespace quorvel::cli {

// A byte range of the source, end exclusive.
struct SourceRange {
  uint32_t lo = 0;
  uint32_t hi = 0;
};

class TokenPool {
 public:
  // Throws std::length_error if the source is too large for 32-bit offsets.
  explicit TokenPool(std::string source);

  const std::string& source() const { return source_; }
  const std::string& text() const { return text_; }
  std::string_view text_of(const qv_token& t) const {
    return {text_.data() + t.text_offset, t.text_len};
  }

  // Appends `s` to the text buffer and returns its offset; throws
  // std::length_error once offsets would overflow.
  uint32_t add_text(std::string_view s);
  uint32_t add_span(SourceRange r);
  const SourceRange& span(uint32_t handle) const { return spans_[handle]; }
  void set_span(uint32_t handle, SourceRange r) { spans_[handle] = r; }
  size_t span_count() const { return spans_.size(); }

  // Fixed texts for tokens the expander creates (doc attributes).
  uint32_t fixed_text(char c) const;  // '#', '!', '='
  uint32_t doc_text() const { return doc_offset_; }

  std::vector<qv_token> tokens;

 private:
  std::string source_;
  std::string text_;  // the source, then created texts
  std::vector<SourceRange> spans_;
  uint32_t fixed_offset_ = 0;
  uint32_t doc_offset_ = 0;
};

// The core's input: `args_len` argument entries of `tokens`, then
// `item_len` item entries, their texts in text[0, text_len).
inline qv_input core_input(const qv_token* tokens, size_t args_len, size_t item_len,
                           const char* text, size_t text_len, uint32_t call_site) {
  return qv_input{
      tokens,   static_cast<uint32_t>(args_len), static_cast<uint32_t>(item_len), text, text_len,
      call_site};
}

// The pool's tokens as an item without arguments.
inline qv_input item_input(const TokenPool& pool, uint32_t call_site) {
  return core_input(pool.tokens.data(), 0, pool.tokens.size(), pool.text().data(),
                    pool.text().size(), call_site);
}

}  // namespace quorvel::cli
