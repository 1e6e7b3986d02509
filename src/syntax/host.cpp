/*
 * Keeps a per-thread pointer to a caller-owned connection, which must outlive its HostCall; nested
 * calls restore the outer one when destroyed in reverse order.
 */
#include "syntax/host.h"

namespace quorvel::syntax {

namespace {
thread_local const HostConnection* current_connection = nullptr;
}

const HostConnection* current_host() { return current_connection; }

HostCall::HostCall(const HostConnection& connection) : previous_(current_connection) {
  current_connection = &connection;
}

HostCall::~HostCall() { current_connection = previous_; }

SpanId call_site_span() { return current_connection ? current_connection->call_site : 0; }

}  // namespace quorvel::syntax
