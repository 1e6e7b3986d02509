/*
 * Turns one character into printable text, whatever its value.
 */
#include "char_name.h"

#include <cstdio>

namespace quorvel::cli {

std::string describe_char(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      return buf;
    }
  }
}

}  // namespace quorvel::cli
