// The per-thread connection to the host (the compiler or the command-line
// expander). It is set when an invocation starts and restored when it ends,
// so the call-site span is only available on the calling thread, during
// the call.
#pragma once

#include "syntax/token.h"

namespace quorvel::syntax {

struct HostConnection {
  SpanId call_site = 0;
};

// The current thread's connection, or nullptr outside an invocation.
const HostConnection* current_host();

// Makes `connection` current for its lifetime, then restores the previous.
class HostCall {
 public:
  explicit HostCall(const HostConnection& connection);
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  const HostConnection* previous_;
};

// The call-site span of the current invocation (0 outside one).
SpanId call_site_span();

}  // namespace quorvel::syntax
