// The macro's side of errors: errors at the call site and their rendering
// as a compile error. The error values themselves are the syntax
// platform's (syntax/error.h).
#pragma once

#include <string>
#include <string_view>

#include "syntax/error.h"

namespace quorvel {

namespace syntax {
class OutputStream;
}

using syntax::Error;
using syntax::error_at_span;
using syntax::ErrorMessage;
using syntax::Leftover;
using syntax::leftover_error;
using syntax::Panic;
using syntax::panic;
using syntax::SpanId;

Error error_at_call_site(SpanId call_site, std::string_view text);  // as error_at_span

// How an error is rendered: these tokens, `::core::compile_error!`, at the
// error's start, then a brace group at its end holding the message as a
// string literal.
struct RenderedToken {
  syntax::TokenKind kind;  // Punct or Ident
  std::string_view text;
  syntax::Spacing spacing;
};
inline constexpr RenderedToken kCompileErrorPath[] = {
    {syntax::TokenKind::Punct, ":", syntax::Spacing::Joint},
    {syntax::TokenKind::Punct, ":", syntax::Spacing::Alone},
    {syntax::TokenKind::Ident, "core", syntax::Spacing::Alone},
    {syntax::TokenKind::Punct, ":", syntax::Spacing::Joint},
    {syntax::TokenKind::Punct, ":", syntax::Spacing::Alone},
    {syntax::TokenKind::Ident, "compile_error", syntax::Spacing::Alone},
    {syntax::TokenKind::Punct, "!", syntax::Spacing::Alone},
};

// Appends `::core::compile_error! { "message" }` for each message. A message
// made on another thread is reported at the call site.
void render(const Error& error, SpanId call_site, syntax::OutputStream& out);

}  // namespace quorvel
