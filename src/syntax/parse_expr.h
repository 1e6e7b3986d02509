// What the statement grammar needs of the expression grammar beyond
// grammar.h: statements decide between forms after reading attributes.
#pragma once

#include "syntax/grammar.h"

namespace quorvel::syntax::expr_detail {

// An expression whose outer attributes, if any, were pushed since `m`.
bool parse_expr_after_attrs(Parser& p, Parser::Marker m, ExprOptions options);
// Postfix and binary operators after the expression pushed since `m`.
bool parse_expr_rest(Parser& p, Parser::Marker m, ExprOptions options);
// Whether the expression ends a statement without `;`.
bool is_block_like(const Tree& tree, Element e);

}  // namespace quorvel::syntax::expr_detail
