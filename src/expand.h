// The rewrite of an accepted async function into one returning a boxed future.
#pragma once

#include "parse.h"
#include "syntax/output.h"
#include "syntax/tree.h"

namespace quorvel {

// Rewrites the item in place: the signature first, then the body.
void expand(syntax::Tree& tree, AsyncItem& item, const RecursionArgs& args);
void transform_sig(syntax::Tree& tree, syntax::NodeId fn, const RecursionArgs& args);
// Replaces the body block with `{ Box::pin(async move { ... }) }`.
void transform_block(syntax::Tree& tree, syntax::NodeId fn);
// Appends the tokens of the item.
void print_item(const syntax::Tree& tree, const AsyncItem& item, syntax::OutputStream& out);

}  // namespace quorvel
