// Prints syntax trees back to tokens.
//
// Tokens keep their spans and origins. Rules the output relies on:
// - an operator of several characters prints every character joint but the
//   last; a one-character punct prints alone, except the `'` of a lifetime;
// - raw runs (macro and attribute arguments) print verbatim;
// - a GenericParams node prints nothing when empty, and its lifetime
//   parameters before the others, adding a comma where a lifetime without
//   one is followed by a type or const parameter;
// - a WhereClause without predicates prints nothing.
// The last two shape the signature of the item being printed: they apply to
// the printed node's own children only, so items nested in a body print
// exactly as written. Printing is iterative: tree depth does not consume stack.
#pragma once

#include "syntax/output.h"
#include "syntax/tree.h"

namespace quorvel::syntax {

void print(const Tree& tree, NodeId node, OutputStream& out);
void print(const Tree& tree, const Element& element, OutputStream& out);

// The printed tokens appended to a buffer (for reading generated code back).
void print_to_buffer(const Tree& tree, const Element& element, TokenBuffer& buffer);

}  // namespace quorvel::syntax
