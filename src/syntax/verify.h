// The node shapes of kinds/*.def as a checked contract: verify() matches
// every node of a tree against its kind's children pattern.
//
// Only builds that define QUORVEL_VERIFY (CMake's Debug builds, the tests,
// the fuzzers) compile the checker; the macro's phases then check every tree
// they parse or rewrite, and a tree of another shape is an internal fault.
#pragma once

#include <optional>
#include <string>

#include "syntax/tree.h"

namespace quorvel::syntax {

#ifdef QUORVEL_VERIFY
constexpr bool kVerifyShapes = true;
#else
constexpr bool kVerifyShapes = false;
#endif

// The first node under `root` (itself included) whose children do not
// match its kind's pattern, described; nothing when all match.
std::optional<std::string> verify(const Tree& tree, NodeId root);

// Panics with verify()'s description, naming `phase`, when it finds one.
void check_shapes(const Tree& tree, NodeId root, const char* phase);

}  // namespace quorvel::syntax
