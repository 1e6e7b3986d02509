#include "diagnostics.h"

#include <cstdio>

#include "syntax/host.h"

namespace quorvel {

using syntax::Delim;
using syntax::Spacing;

Error::Error(SpanId start, SpanId end, std::string text)
    : messages_{{start, end, std::this_thread::get_id(), std::move(text)}} {}

Error error_at_call_site(std::string text) {
  SpanId span = syntax::call_site_span();
  return Error(span, span, std::move(text));
}

Error error_at_span(SpanId span, std::string text) { return Error(span, span, std::move(text)); }

Error leftover_error(const Leftover& leftover) {
  switch (leftover.delim) {
    case Delim::Paren:
      return error_at_span(leftover.span, "unexpected token, expected `)`");
    case Delim::Brace:
      return error_at_span(leftover.span, "unexpected token, expected `}`");
    case Delim::Bracket:
      return error_at_span(leftover.span, "unexpected token, expected `]`");
    case Delim::None:
      break;
  }
  return error_at_span(leftover.span, "unexpected token");
}

void panic(std::string message) { throw Panic{std::move(message)}; }

std::string escape_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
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

void render(const Error& error, syntax::OutputStream& out) {
  const auto here = std::this_thread::get_id();
  for (const ErrorMessage& m : error.messages()) {
    SpanId start = m.start, end = m.end;
    if (m.creator != here) start = end = syntax::call_site_span();
    out.punct(':', Spacing::Joint, start);
    out.punct(':', Spacing::Alone, start);
    out.ident("core", start);
    out.punct(':', Spacing::Joint, start);
    out.punct(':', Spacing::Alone, start);
    out.ident("compile_error", start);
    out.punct('!', Spacing::Alone, start);
    out.open(Delim::Brace, end);
    out.literal("\"" + escape_string_literal(m.text) + "\"", end);
    out.close(Delim::Brace);
  }
}

}  // namespace quorvel
