/*
 * Converts between string values and Rust literals, dropping the CR of an unescaped CRLF in both
 * directions. Writing appends to the output, while reading clears it first. Raw literals are
 * copied without escape handling; in the quoted form each backslash goes through `read_escape`.
 */
#include "string_literal.h"

#include "lex_error.h"
#include "literal_scan.h"
#include "syntax/string_literal.h"
#include "utf8.h"

namespace quorvel::cli {
namespace {

// For `r#"a"#`, `open` is 2 and `close` is 4; the size check keeps the two quotes distinct.
bool unescape_raw(std::string_view lit, std::string& out) {
  size_t hashes = 1;
  while (hashes < lit.size() && lit[hashes] == '#') ++hashes;
  hashes -= 1;
  const size_t open = 1 + hashes;
  if (lit.size() < open + 1 + 1 + hashes || lit[open] != '"') return false;
  const size_t close = lit.size() - 1 - hashes;
  if (lit[close] != '"' || lit.find_first_not_of('#', close + 1) != std::string_view::npos)
    return false;
  for (size_t i = open + 1; i < close; ++i) {
    if (lit[i] == '\r' && i + 1 < close && lit[i + 1] == '\n') continue;
    out += lit[i];
  }
  return true;
}

}  // namespace

void append_doc_literal(std::string& out, std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    text += value[i];
  }
  out += '"';
  out += syntax::escape_string_literal(text);
  out += '"';
}

bool unescape_string_literal(std::string_view lit, std::string& out) {
  out.clear();
  if (lit.size() >= 2 && lit[0] == 'r') return unescape_raw(lit, out);
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return false;
  const size_t end = lit.size() - 1;
  for (size_t i = 1; i < end;) {
    const char c = lit[i];
    // Only the CR is skipped here; the LF is copied on the next pass, and a lone CR is kept.
    if (c == '\r' && i + 1 < end && lit[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    try {
      const Escape e = read_escape(lit, i, end, QuoteMode::Str);
      if (e.value != Escape::kLineContinuation) append_utf8(out, e.value);
      i = e.end;
    } catch (const LexError&) {
      // `out` may already hold the text decoded before the bad escape.
      return false;
    }
  }
  return true;
}

}  // namespace quorvel::cli
