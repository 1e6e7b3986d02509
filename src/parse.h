// The macro's two inputs: the annotated function and the attribute arguments.
#pragma once

#include <string_view>

#include "diagnostics.h"
#include "syntax/parser.h"

namespace quorvel {

namespace kw {
// Keyword tokens matching exactly one identifier; they hold its span.
struct Send {
  SpanId span = 0;
  static bool parse(syntax::Parser& p, Send& out);
};
struct Sync {
  SpanId span = 0;
  static bool parse(syntax::Parser& p, Sync& out);
};
}  // namespace kw

// One attribute argument: `?Send` or `Sync`.
enum class Arg { NotSend, Sync };
std::string_view display(Arg arg);
bool parse_arg(syntax::Parser& p, Arg& out);

struct RecursionArgs {
  bool send_bound = true;
  bool sync_bound = false;
  static bool parse(syntax::Parser& p, RecursionArgs& out);
};

// The annotated function item; only an `async` one is accepted.
struct AsyncItem {
  syntax::NodeId fn;  // a Fn node
  static bool parse(syntax::Parser& p, AsyncItem& out);
};

}  // namespace quorvel
