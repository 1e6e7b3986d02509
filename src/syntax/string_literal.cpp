/*
 * Copies the text byte by byte into one string, picking a short escape, a hex escape or the byte
 * itself.
 */
#include "syntax/string_literal.h"

#include <cstdio>

namespace quorvel::syntax {

std::string escape_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // Unsigned, so the bytes of a multi-byte UTF-8 character compare above 0x7f and pass through
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    // One append per character, of its escape or itself: each append
    // inlines the string's growth.
    char piece[8] = {'\\', c};
    size_t length = 2;
    switch (c) {
      case '"':
      case '\\':
        break;
      case '\n':
        piece[1] = 'n';
        break;
      case '\r':
        piece[1] = 'r';
        break;
      case '\t':
        piece[1] = 't';
        break;
      case '\0':
        piece[1] = '0';
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          length = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\u{%x}", u));
        } else {
          piece[0] = c;
          length = 1;
        }
    }
    out.append(piece, length);
  }
  return out;
}

}  // namespace quorvel::syntax
