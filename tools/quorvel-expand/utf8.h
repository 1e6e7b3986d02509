// UTF-8 helpers over text that has already passed first_invalid_utf8().
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::cli {

struct Decoded {
  char32_t cp;
  size_t len;  // bytes
};

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (overlongs, surrogates and values past U+10FFFF included), or s.size().
size_t first_invalid_utf8(std::string_view s);

// Decodes the scalar at `pos` < s.size() of valid UTF-8.
inline Decoded decode_utf8(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i]) & 0x3F);
  };
  if (b0 < 0xE0) return {(static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1), 2};
  if (b0 < 0xF0) return {(static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2), 3};
  return {(static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
}

inline bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace quorvel::cli
