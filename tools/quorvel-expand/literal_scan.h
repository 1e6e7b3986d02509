// Finding where a literal ends, with the validation the Rust lexer does at
// the same time (escapes, digits, forbidden characters). Each function takes
// the whole source and throws LexError on malformed input.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::cli {

enum class QuoteMode { Char, Byte, Str, ByteStr, CStr };
enum class RawMode { Str, ByteStr, CStr };

// One escape of a quoted literal body that ends at `end`; `pos` is its
// backslash. `value` is the character (or byte) it stands for, `end` the
// offset after it.
struct Escape {
  static constexpr char32_t kLineContinuation = 0xFFFFFFFF;  // stands for nothing
  char32_t value;
  size_t end;
};
Escape read_escape(std::string_view s, size_t pos, size_t end, QuoteMode mode);

// `start` is the first digit; returns the end, suffix included.
size_t scan_number(std::string_view s, size_t start);

// `start` is the literal's first byte (its prefix), `quote` the opening quote.
size_t scan_single_quoted(std::string_view s, size_t start, size_t quote, QuoteMode mode);
size_t scan_double_quoted(std::string_view s, size_t start, size_t quote, QuoteMode mode);

// `r` is the index of the `r` that precedes the hashes.
size_t scan_raw_string(std::string_view s, size_t start, size_t r, RawMode mode);

// Returns the end of an identifier-shaped suffix at `pos` (pos if none).
size_t scan_suffix(std::string_view s, size_t pos);

// Whether an identifier starts at `pos`.
bool ident_starts_at(std::string_view s, size_t pos);
// Returns the end of the identifier continuation that starts at `pos`.
size_t scan_ident_continue(std::string_view s, size_t pos);

}  // namespace quorvel::cli
