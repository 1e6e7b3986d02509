// Error values, their display form and their rendering as a compile error.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "syntax/output.h"
#include "syntax/token.h"

namespace quorvel {

using syntax::SpanId;

struct ErrorMessage {
  SpanId start = 0;
  SpanId end = 0;
  std::thread::id creator;
  std::string text;
};

// An ordered, non-empty list of messages; every error this system makes
// holds exactly one.
class Error {
 public:
  Error(SpanId start, SpanId end, std::string text);
  const std::vector<ErrorMessage>& messages() const { return messages_; }
  // The first message's text, exactly as stored.
  const std::string& display() const { return messages_.front().text; }

 private:
  std::vector<ErrorMessage> messages_;
};

Error error_at_call_site(std::string text);
Error error_at_span(SpanId span, std::string text);

// A token left unread in a scope: its span and the scope's delimiter.
struct Leftover {
  SpanId span = 0;
  syntax::Delim delim = syntax::Delim::None;
};

// "unexpected token" with the delimiter the scope still expects.
Error leftover_error(const Leftover& leftover);

// Appends `::core::compile_error! { "message" }` for each message.
void render(const Error& error, syntax::OutputStream& out);

// An internal fault: unwinds to the host boundary, which hands `message` to
// the host as a panic.
struct Panic {
  std::string message;
};
[[noreturn]] void panic(std::string message);

// The text as the body of a Rust string literal.
std::string escape_string_literal(std::string_view text);

}  // namespace quorvel
