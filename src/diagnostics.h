// The macro's side of errors: errors at the call site and their rendering
// as a compile error. The error values themselves are the syntax
// platform's (syntax/error.h).
#pragma once

#include <string>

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

Error error_at_call_site(std::string text);

// Appends `::core::compile_error! { "message" }` for each message. A message
// made on another thread is reported at the call site.
void render(const Error& error, syntax::OutputStream& out);

}  // namespace quorvel
