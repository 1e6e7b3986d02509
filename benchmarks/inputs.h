// Rust source text of the benchmarks' functions, each one `#[quorvel]` item.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::bench {

struct Source {
  std::string name;
  std::string text;
};

// Real-shaped functions: small ones, a long body, deep nesting, wide
// signatures, and the real functions of inputs/corpus.rs.
std::vector<Source> phase_sources();

// The shapes whose cost must grow linearly, at size `n`.
struct GrowthShape {
  const char* name;
  std::string (*make)(size_t n);
  // The 1x size; the benchmarks run 1x, 10x and 100x. 0 for nesting: the
  // 100x size is then the deepest the parser's depth budget accepts.
  size_t base;
  bool per_byte;  // grows in bytes, not tokens (one literal)
};
std::vector<GrowthShape> growth_shapes();

}  // namespace quorvel::bench
