#include "diagnostics.h"

#include "syntax/host.h"
#include "syntax/output.h"
#include "syntax/string_literal.h"

namespace quorvel {

using syntax::Delim;
using syntax::Spacing;

Error error_at_call_site(std::string text) {
  SpanId span = syntax::call_site_span();
  return Error(span, span, std::move(text));
}

void render(const Error& error, syntax::OutputStream& out) {
  const uintptr_t here = syntax::current_thread_id();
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
    out.literal("\"" + syntax::escape_string_literal(m.text) + "\"", end);
    out.close(Delim::Brace);
  }
}

}  // namespace quorvel
