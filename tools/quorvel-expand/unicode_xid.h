// Identifier character classes of the Rust lexer (XID_Start, XID_Continue).
#pragma once

namespace quorvel::cli {

bool is_xid_start_non_ascii(char32_t c);
bool is_xid_continue_non_ascii(char32_t c);

inline bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return is_xid_start_non_ascii(c);
}

inline bool is_ident_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return is_xid_continue_non_ascii(c);
}

// Pattern_White_Space, the set the lexer skips between tokens.
inline bool is_rust_whitespace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel::cli
