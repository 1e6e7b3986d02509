// Trees as text, for tests and debugging.
#pragma once

#include <string>

#include "syntax/tree.h"

namespace quorvel::syntax {

// An S-expression of the tree: (Kind child ...), tokens as text.
std::string dump(const Tree& tree, NodeId root);

}  // namespace quorvel::syntax
