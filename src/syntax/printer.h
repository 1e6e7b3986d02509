// Prints syntax trees back to tokens, exactly as the tree holds them.
//
// Tokens keep their spans and origins. An operator of several characters
// prints every character joint but the last; a one-character punct prints
// alone, except the `'` of a lifetime; raw runs (macro and attribute
// arguments) print verbatim. Printing is iterative: tree depth does not
// consume stack.
#pragma once

#include "syntax/output.h"
#include "syntax/tree.h"

namespace quorvel::syntax {

void print(const Tree& tree, NodeId node, OutputStream& out);
void print(const Tree& tree, const Element& element, OutputStream& out);

}  // namespace quorvel::syntax
