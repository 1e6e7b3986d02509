/*
 * Escapes text byte by byte for use between the quotes of a Rust string literal.
 */
#include "syntax/string_literal.h"

#include <cstdio>

namespace quorvel::syntax {

std::string escape_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get escaped; they
    // are copied unchanged.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace quorvel::syntax
