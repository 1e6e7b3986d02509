/*
 * Builds errors located at the macro call and writes an error's messages to the output stream as
 * `compile_error!` invocations.
 */
#include "diagnostics.h"

#include "syntax/output.h"
#include "syntax/string_literal.h"

namespace quorvel {

using syntax::Delim;

Error error_at_call_site(SpanId call_site, std::string_view text) {
  return Error(call_site, call_site, std::string(text));
}

void render(const Error& error, SpanId call_site, syntax::OutputStream& out) {
  const uintptr_t here = syntax::current_thread_id();
  for (const ErrorMessage& m : error.messages()) {
    SpanId start = m.start, end = m.end;
    if (m.creator != here) start = end = call_site;
    for (const RenderedToken& t : kCompileErrorPath) {
      if (t.kind == syntax::TokenKind::Punct) {
        out.punct(t.text[0], t.spacing, start);
      } else {
        out.ident(t.text, start);
      }
    }
    out.open(Delim::Brace, end);
    // The quotes are added around the already escaped text, so a quote inside the message does not
    // end the literal early.
    out.literal("\"" + syntax::escape_string_literal(m.text) + "\"", end);
    out.close(Delim::Brace);
  }
}

}  // namespace quorvel
