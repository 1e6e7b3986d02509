// Error values of the parser and the token builder: messages with span
// ranges, the leftover rule's error, and internal faults.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "syntax/token.h"

namespace quorvel::syntax {

// An opaque identity of the calling thread: equal for two calls on the same
// thread, different between threads that run at the same time.
uintptr_t current_thread_id();

struct ErrorMessage {
  SpanId start = 0;
  SpanId end = 0;
  uintptr_t creator = 0;  // current_thread_id() of the thread that made it
  std::string text;
};

// One message with its span range; messages() gives it as a list of one.
// Copies and moves are out of line:
// errors travel through many cold paths, each of which would otherwise
// carry a string's copy and destruction inline.
class Error {
 public:
  Error(SpanId start, SpanId end, std::string text);
  Error(const Error& other);
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other);
  Error& operator=(Error&& other) noexcept;
  ~Error();
  std::span<const ErrorMessage> messages() const { return {&message_, 1}; }
  // The message's text, exactly as stored.
  const std::string& display() const { return message_.text; }

 private:
  ErrorMessage message_;
};

// Takes a view: the one copy into the error is made here, not at every
// call site that passes a literal.
Error error_at_span(SpanId span, std::string_view text);

// The parts as one message text: the one place error paths build theirs,
// so that no call site carries a string's concatenation inline.
std::string join(std::initializer_list<std::string_view> parts);

// A token left unread in a scope: its span and the scope's delimiter.
struct Leftover {
  SpanId span = 0;
  Delim delim = Delim::None;
};

// "unexpected token" with the delimiter the scope still expects.
Error leftover_error(const Leftover& leftover);

// An internal fault: unwinds to the host boundary, which hands `message` to
// the host as a panic.
struct Panic {
  std::string message;
};
[[noreturn]] void panic(std::string message);

}  // namespace quorvel::syntax
