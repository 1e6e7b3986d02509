// The macro's two inputs: the annotated function and the attribute arguments.
#pragma once

#include "diagnostics.h"
#include "syntax/parser.h"

namespace quorvel {

// The attribute arguments: `?Send` drops the `Send` bound, `Sync` adds one.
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
