/*
 * Builds error values from a span range and a text, and throws internal faults as `Panic`, apart
 * from those values.
 */
#include "syntax/error.h"

namespace quorvel::syntax {

uintptr_t current_thread_id() {
  // Each live thread has its own instance, hence its own address.
  static thread_local const char marker = 0;
  return reinterpret_cast<uintptr_t>(&marker);
}

// The creator is the thread running this constructor; the defaulted copies and moves carry that id
// along, even when they run on another thread.
Error::Error(SpanId start, SpanId end, std::string text)
    : message_{start, end, current_thread_id(), std::move(text)} {}
Error::Error(const Error& other) = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(const Error& other) = default;
Error& Error::operator=(Error&& other) noexcept = default;
Error::~Error() = default;

Error error_at_span(SpanId span, std::string_view text) {
  return Error(span, span, std::string(text));
}

std::string join(std::initializer_list<std::string_view> parts) {
  // The first pass sums the lengths so the text gets its full size at once; the second copies each
  // part to where the last one ended. Parts of 3 and 4 bytes land at offsets 0 and 3.
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text(size, '\0');
  char* out = text.data();
  for (std::string_view part : parts) out += part.copy(out, part.size());
  return text;
}

Error leftover_error(const Leftover& leftover) {
  switch (leftover.delim) {
    case Delim::Paren:
      return error_at_span(leftover.span, "unexpected token, expected `)`");
    case Delim::Brace:
      return error_at_span(leftover.span, "unexpected token, expected `}`");
    case Delim::Bracket:
      return error_at_span(leftover.span, "unexpected token, expected `]`");
    // An invisible group has no closing character to name, so the message stays general.
    case Delim::None:
      break;
  }
  return error_at_span(leftover.span, "unexpected token");
}

void panic(std::string message) { throw Panic{std::move(message)}; }

}  // namespace quorvel::syntax
