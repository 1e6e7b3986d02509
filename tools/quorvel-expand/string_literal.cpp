#include "string_literal.h"

#include "syntax/string_literal.h"
#include "utf8.h"

namespace quorvel::cli {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
    if (c == '\r' && i + 1 < end && lit[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= end) return false;
    const char e = lit[i + 1];
    i += 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
      case '\'':
      case '"':
        out += e;
        break;
      case 'x': {
        if (i + 2 > end) return false;
        const int hi = hex_value(lit[i]);
        const int lo = hex_value(lit[i + 1]);
        if (hi < 0 || lo < 0 || hi > 7) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= end || lit[i] != '{') return false;
        char32_t value = 0;
        int digits = 0;
        for (++i; i < end && lit[i] != '}'; ++i) {
          if (lit[i] == '_') continue;
          const int d = hex_value(lit[i]);
          if (d < 0 || ++digits > 6) return false;
          value = value * 16 + static_cast<char32_t>(d);
        }
        if (i >= end || digits == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          return false;
        }
        ++i;
        append_utf8(out, value);
        break;
      }
      case '\n':
      case '\r':
        while (i < end && (lit[i] == ' ' || lit[i] == '\t' || lit[i] == '\n' || lit[i] == '\r'))
          ++i;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace quorvel::cli
