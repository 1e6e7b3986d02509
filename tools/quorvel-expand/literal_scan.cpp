/*
 * Finds the end of Rust literals and identifiers and validates literals on the way. Quoted and raw
 * literals take two passes: the first finds the closing quote, the second checks the body up to
 * it, through `read_escape` and `check_plain_char` for the quoted kinds. Numbers are read in one
 * forward scan with checks at the end, and each literal scanner finishes by taking an optional
 * suffix. The functions share no state; they work on offsets into the whole source, assume valid
 * UTF-8 and throw LexError with the offset to report.
 */
#include "literal_scan.h"

#include <string>

#include "char_name.h"
#include "lex_error.h"
#include "unicode_xid.h"
#include "utf8.h"

namespace quorvel::cli {
namespace {

[[noreturn]] void fail(size_t offset, std::string message) {
  throw LexError{offset, std::move(message)};
}

char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything but a hex digit, so callers test the sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// These three predicates hold the differences between the modes. CStr passes all of them: a C
// string may contain both `é` and `\xFF`, whereas Str refuses the second and ByteStr the first.
bool allows_unicode_chars(QuoteMode m) { return m != QuoteMode::Byte && m != QuoteMode::ByteStr; }
bool allows_high_bytes(QuoteMode m) { return m != QuoteMode::Char && m != QuoteMode::Str; }
bool in_double_quotes(QuoteMode m) { return m != QuoteMode::Char && m != QuoteMode::Byte; }

// The character at `pos` of the literal body [.., end) for a message.
std::string char_at(std::string_view s, size_t pos, size_t end) {
  // At or past the end of the body the message gets no character, so the closing quote is not
  // blamed.
  if (pos >= end) return "";
  return describe_char(decode_utf8(s, pos).cp);
}

}  // namespace

// `s[pos]` must be the backslash. `end` is the closing quote, and no escape may take characters
// from there on.
Escape read_escape(std::string_view s, size_t pos, size_t end, QuoteMode mode) {
  const size_t e = pos + 1;
  if (e >= end) fail(pos, "invalid trailing slash in literal");
  switch (s[e]) {
    case '"':
    case '\\':
    case '\'':
      return {static_cast<unsigned char>(s[e]), e + 1};
    case 'n':
      return {'\n', e + 1};
    case 'r':
      return {'\r', e + 1};
    case 't':
      return {'\t', e + 1};
    // Takes a single digit: in `"\01"` the `1` is an ordinary character.
    case '0':
      if (mode == QuoteMode::CStr)
        fail(pos, "null characters in C string literals are not supported");
      return {0, e + 1};
    // Exactly two digits: `\x41` gives 4 * 16 + 1 = 65 and ends at e + 3.
    case 'x': {
      int value = 0;
      for (size_t k = 1; k <= 2; ++k) {
        if (e + k >= end) fail(pos, "numeric character escape is too short");
        const int d = hex_value(s[e + k]);
        if (d < 0) {
          fail(e + k,
               "invalid character in numeric character escape: `" + char_at(s, e + k, end) + "`");
        }
        value = value * 16 + d;
      }
      // `\x80` and above name a raw byte, not a character, so Char and Str stop at `\x7F`.
      if (value > 0x7F && !allows_high_bytes(mode)) fail(pos, "out of range hex escape");
      if (value == 0 && mode == QuoteMode::CStr) {
        fail(pos, "null characters in C string literals are not supported");
      }
      return {static_cast<char32_t>(value), e + 3};
    }
    case 'u': {
      size_t p = e + 1;
      if (p >= end || s[p] != '{') fail(pos, "incorrect unicode escape sequence");
      ++p;
      if (p >= end) fail(pos, "unterminated unicode escape");
      if (s[p] == '_') fail(p, "invalid start of unicode escape: `_`");
      if (s[p] == '}') fail(pos, "empty unicode escape");
      uint32_t value = 0;
      int digits = 0;
      for (;; ++p) {
        if (p >= end) fail(pos, "unterminated unicode escape");
        const char c = s[p];
        if (c == '_') continue;
        if (c == '}') break;
        const int d = hex_value(c);
        if (d < 0) fail(p, "invalid character in unicode escape: `" + char_at(s, p, end) + "`");
        // Digits past the sixth are counted but not added, which keeps the value within 0xFFFFFF.
        // The overlong error then waits until the closing brace has been found.
        if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(d);
      }
      if (digits > 6) fail(pos, "overlong unicode escape");
      if (!allows_unicode_chars(mode)) fail(pos, "unicode escape in byte string");
      // Six digits can still exceed the last code point, 0x10FFFF, and surrogates are not
      // characters in Rust.
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        fail(pos, "invalid unicode character escape");
      }
      if (value == 0 && mode == QuoteMode::CStr) {
        fail(pos, "null characters in C string literals are not supported");
      }
      return {value, p + 1};
    }
    case '\n':
    case '\r':
      // LF and CRLF both continue the line; a CR without LF falls through and is an unknown
      // escape.
      if (in_double_quotes(mode) && (s[e] == '\n' || at(s, e + 1) == '\n')) {
        // A line continuation: the newline and the next line's indentation vanish.
        size_t p = e;
        while (p < end && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
        // The skipping stops at the closing quote at the latest, and it also passes over blank
        // lines.
        return {Escape::kLineContinuation, p};
      }
      [[fallthrough]];
    default:
      fail(pos, "unknown character escape: `" + char_at(s, e, end) + "`");
  }
}

namespace {

// Checks one unescaped character of a quoted body; returns the offset after it.
size_t check_plain_char(std::string_view s, size_t pos, size_t end, QuoteMode mode) {
  const char c = s[pos];
  // CR is accepted only with its LF inside the same body. The LF is then checked as the next
  // character.
  if (c == '\r' && !(in_double_quotes(mode) && at(s, pos + 1) == '\n' && pos + 1 < end)) {
    fail(pos, in_double_quotes(mode) ? "bare CR not allowed in string, use `\\r` instead"
                                     : "character constant must be escaped: `\\r`");
  }
  // A bare `'` gets here from `'''`, where the caller takes the middle quote as the content.
  if (!in_double_quotes(mode) && (c == '\n' || c == '\t' || c == '\'')) {
    fail(pos, std::string(mode == QuoteMode::Byte ? "byte" : "character") +
                  " constant must be escaped: `" + describe_char(static_cast<unsigned char>(c)) +
                  "`");
  }
  if (c == '\0' && mode == QuoteMode::CStr) {
    fail(pos, "null characters in C string literals are not supported");
  }
  // ASCII moves on by one byte, anything else by its full encoded length, so the next call starts
  // on a character boundary.
  if (static_cast<unsigned char>(c) < 0x80) return pos + 1;
  if (!allows_unicode_chars(mode)) {
    fail(pos, mode == QuoteMode::Byte ? "non-ASCII character in byte literal"
                                      : "non-ASCII character in byte string literal");
  }
  return pos + decode_utf8(s, pos).len;
}

}  // namespace

bool ident_starts_at(std::string_view s, size_t pos) {
  return pos < s.size() && is_ident_start(decode_utf8(s, pos).cp);
}

// ASCII bytes are tested without decoding; only longer characters need decode_utf8.
size_t scan_ident_continue(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      if (!is_ident_continue(c)) break;
      ++pos;
      continue;
    }
    const Decoded d = decode_utf8(s, pos);
    if (!is_ident_continue(d.cp)) break;
    pos += d.len;
  }
  return pos;
}

// Takes any identifier, so `1u32` and `1foo` both scan; whether the suffix makes sense is not
// checked here.
size_t scan_suffix(std::string_view s, size_t pos) {
  if (!ident_starts_at(s, pos)) return pos;
  return scan_ident_continue(s, pos + decode_utf8(s, pos).len);
}

// `s[start]` must be a digit. A prefix sets the base, then come digits, an optional fraction and
// exponent, and the suffix. In `1.5e3f64` the number ends before `f` and the suffix runs to the
// end.
size_t scan_number(std::string_view s, size_t start) {
  // Moves p past digits and underscores and tells whether a real digit was among them, so `0x_`
  // counts as empty. With `hex` false it takes all ten decimal digits, even for binary; the base
  // check comes later.
  auto eat_digits = [&](size_t& p, bool hex) {
    bool any = false;
    for (;; ++p) {
      const char c = at(s, p);
      if (c == '_') continue;
      if (is_digit(c) || (hex && hex_value(c) >= 0)) {
        any = true;
        continue;
      }
      return any;
    }
  };
  size_t p = start + 1;
  int base = 10;
  bool is_float = false;
  bool empty_exponent = false;
  bool done = false;
  if (s[start] == '0') {
    const char c = at(s, p);
    if (c == 'b' || c == 'o' || c == 'x') {
      base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      ++p;
      if (!eat_digits(p, base == 16)) {
        fail(start, "no valid digits found for number");
      }
    } else if (is_digit(c) || c == '_') {
      eat_digits(p, false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      // A `0` followed by anything else is complete, and only a suffix may follow.
      done = true;
    }
  } else {
    eat_digits(p, false);
  }
  const size_t digits_end = p;
  if (!done) {
    const char c = at(s, p);
    if (c == '.' && at(s, p + 1) != '.' && !ident_starts_at(s, p + 1)) {
      // Not `1..2` nor `1.foo()`: a float, maybe with a fraction.
      is_float = true;
      ++p;
      // `2.` ends at the dot. An exponent is looked for only after fraction digits, as in
      // `2.5e-3`.
      if (is_digit(at(s, p))) {
        eat_digits(p, false);
        if (at(s, p) == 'e' || at(s, p) == 'E') {
          ++p;
          if (at(s, p) == '+' || at(s, p) == '-') ++p;
          empty_exponent = !eat_digits(p, false);
        }
      }
    } else if (c == 'e' || c == 'E') {
      // An `e` right after the digits starts an exponent, never a suffix, so `1em` is an error.
      is_float = true;
      ++p;
      if (at(s, p) == '+' || at(s, p) == '-') ++p;
      empty_exponent = !eat_digits(p, false);
    }
  }
  // Checked before the exponent, so `0b1e` is reported for its base and not for the missing digit.
  if (is_float && base != 10) {
    fail(start, std::string(base == 16  ? "hexadecimal"
                            : base == 8 ? "octal"
                                        : "binary") +
                    " float literal is not supported");
  }
  if (empty_exponent) fail(start, "expected at least one digit in exponent");
  if (base == 2 || base == 8) {
    // Starts after the two-byte prefix. In `0o18` the `8` gives 8 >= 8, and the error points at
    // that digit.
    for (size_t i = start + 2; i < digits_end; ++i) {
      if (s[i] != '_' && s[i] - '0' >= base) {
        fail(i, "invalid digit for a base " + std::to_string(base) + " literal");
      }
    }
  }
  return scan_suffix(s, p);
}

size_t scan_single_quoted(std::string_view s, size_t start, size_t quote, QuoteMode mode) {
  // Finds the closing quote the way rustc does: a one-character literal
  // first, then up to a quote, giving up at `/` or a line end.
  const size_t body = quote + 1;
  size_t p = body;
  size_t close = std::string_view::npos;
  // Trying one character first lets `'/'` close, although the loop below gives up at `/`.
  if (p < s.size() && s[p] != '\\') {
    const size_t next = p + decode_utf8(s, p).len;
    if (at(s, next) == '\'' && next < s.size()) close = next;
  }
  while (close == std::string_view::npos && p < s.size()) {
    const char c = s[p];
    if (c == '\'') {
      close = p;
    } else if (c == '/' || (c == '\n' && at(s, p + 1) != '\'')) {
      break;
    } else if (c == '\\') {
      ++p;  // an escaped character never closes the literal
      if (p < s.size()) p += decode_utf8(s, p).len;
    } else {
      ++p;
    }
  }
  if (close == std::string_view::npos || close >= s.size()) {
    fail(start,
         mode == QuoteMode::Byte ? "unterminated byte constant" : "unterminated character literal");
  }
  if (close == body)
    fail(start, mode == QuoteMode::Byte ? "empty byte literal" : "empty character literal");
  // Reads just one escape or character. In `'ab'` it stops after `a`, one byte short of the
  // closing quote, and the comparison below reports the extra content.
  size_t after = s[body] == '\\' ? read_escape(s, body, close, mode).end
                                 : check_plain_char(s, body, close, mode);
  if (after != close) {
    fail(start, mode == QuoteMode::Byte ? "byte literal may only contain one byte"
                                        : "character literal may only contain one codepoint");
  }
  return scan_suffix(s, close + 1);
}

// `start` is used only for reporting an unterminated literal; in `b"x"` it is the `b`, one before
// `quote`.
size_t scan_double_quoted(std::string_view s, size_t start, size_t quote, QuoteMode mode) {
  size_t close = std::string_view::npos;
  for (size_t p = quote + 1; p < s.size(); ++p) {
    const char c = s[p];
    if (c == '"') {
      close = p;
      break;
    }
    // Only these two escapes matter for finding the quote. In `"a\\"` the backslash pair is
    // stepped over together, so the last quote still closes the string.
    if (c == '\\' && (at(s, p + 1) == '\\' || at(s, p + 1) == '"')) ++p;
  }
  if (close == std::string_view::npos) {
    fail(start, mode == QuoteMode::ByteStr ? "unterminated double quote byte string"
                : mode == QuoteMode::CStr  ? "unterminated C string"
                                           : "unterminated double quote string");
  }
  // Second pass: each step returns an offset beyond p and stays within the closing quote.
  for (size_t p = quote + 1; p < close;) {
    p = s[p] == '\\' ? read_escape(s, p, close, mode).end : check_plain_char(s, p, close, mode);
  }
  return scan_suffix(s, close + 1);
}

size_t scan_raw_string(std::string_view s, size_t start, size_t r, RawMode mode) {
  size_t p = r + 1;
  while (p < s.size() && s[p] == '#') ++p;
  // For `r##"` p has moved from r + 1 to r + 3, which makes two hashes.
  const size_t hashes = p - (r + 1);
  if (hashes > 255) {
    fail(start,
         "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
             std::to_string(hashes));
  }
  if (p >= s.size()) fail(start, "unterminated raw string");
  if (s[p] != '"') {
    fail(p, "found invalid character; only `#` is allowed in raw string delimitation: " +
                describe_char(decode_utf8(s, p).cp));
  }
  const size_t body = p + 1;
  size_t close = std::string_view::npos;
  // A quote closes only with the full number of hashes behind it: in `r##"a"#b"##` the quote after
  // `a` has one and is content. Surplus hashes are left outside the literal.
  for (size_t q = body; q < s.size(); ++q) {
    if (s[q] != '"') continue;
    size_t k = 0;
    while (k < hashes && q + 1 + k < s.size() && s[q + 1 + k] == '#') ++k;
    if (k == hashes) {
      close = q;
      break;
    }
  }
  if (close == std::string_view::npos) fail(start, "unterminated raw string");
  // Raw bodies have no escapes, so looking at single bytes is enough.
  for (size_t q = body; q < close; ++q) {
    const auto c = static_cast<unsigned char>(s[q]);
    if (c == '\r' && !(q + 1 < close && s[q + 1] == '\n'))
      fail(q, "bare CR not allowed in raw string");
    if (c == 0 && mode == RawMode::CStr) {
      fail(q, "null characters in C string literals are not supported");
    }
    if (c >= 0x80 && mode == RawMode::ByteStr) {
      fail(q, "non-ASCII character in raw byte string literal");
    }
  }
  return scan_suffix(s, close + 1 + hashes);
}

}  // namespace quorvel::cli
