// The core's phases one at a time: the one benchmark file that knows the
// core's internals, so a change inside the core is followed here only.
#pragma once

#include <cstddef>
#include <memory>

struct qv_input;

namespace quorvel::bench {

// One invocation taken through the phases in order, as quorvel::quorvel
// runs them: load, parse, expand, print. `input` must outlive it.
class CoreRun {
 public:
  explicit CoreRun(const qv_input& input);
  ~CoreRun();
  CoreRun(CoreRun&&) noexcept;
  CoreRun& operator=(CoreRun&&) noexcept;

  // The host's flat entries into a fresh token buffer; false if malformed.
  bool load();
  // The function item, then the arguments, into a fresh tree; false on a
  // compile error.
  bool parse();
  // The rewrite, in place; once per parse.
  void expand();
  // The item into a fresh output stream; returns its number of tokens.
  size_t print();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::bench
