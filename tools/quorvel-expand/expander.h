// Finds every `#[quorvel]` item of a token stream, hands each to the core
// the way the compiler does, and splices the results back in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abi.h"
#include "token_pool.h"

namespace quorvel::cli {

// The core's entry point; tests put a recording double in its place.
using ExpandFn = std::function<void(const qv_input*, qv_sink, void*)>;

struct Diagnostic {
  uint32_t offset = 0;  // source byte offset it points at
  std::string message;
};

struct ExpansionResult {
  std::vector<qv_token> output;  // the whole stream after expansion
  std::vector<Diagnostic> diagnostics;
  size_t expansions = 0;
  size_t compile_errors = 0;
  size_t internal_faults = 0;
};

class Expander {
 public:
  explicit Expander(TokenPool& pool, ExpandFn expand = &qv_expand)
      : pool_(pool), expand_(std::move(expand)) {}

  // Expands pool.tokens[begin, end), a balanced stream, into `result`.
  void run(size_t begin, size_t end, ExpansionResult& result);

  // What one qv_expand call delivered to the sink, copied out of it.
  struct Capture {
    int calls = 0;
    bool copy_failed = false;
    uint32_t status = 0;
    std::vector<qv_token> tokens;
    std::string text;
  };

 private:
  struct Frame {
    size_t pos;
    size_t end;
    size_t attrs_checked;  // outer attributes before this are known not to be ours
    unsigned depth;        // expansions this stream came out of
  };

  void expand_item(size_t item_begin, size_t attr_begin, size_t attr_end, size_t args_begin,
                   size_t args_end, size_t item_end, unsigned depth, ExpansionResult& result);
  // Appends the captured output to pool_.tokens; an error text if it is malformed.
  std::string materialize();
  void report_compile_errors(size_t begin, size_t end, ExpansionResult& result);
  void fault(uint32_t call_site, std::string_view text, ExpansionResult& result);

  TokenPool& pool_;
  ExpandFn expand_;
  std::vector<Frame> frames_;
  std::vector<qv_token> input_;  // the current call's argument and item streams
  std::vector<size_t> opens_;
  Capture capture_;
  std::string message_;
};

}  // namespace quorvel::cli
