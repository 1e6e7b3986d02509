// Finds every `#[quorvel]` item of a token stream, hands each to the core
// the way the compiler does, and splices the results back in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abi.h"
#include "stream_host.h"
#include "syntax/token.h"
#include "token_pool.h"

namespace quorvel::cli {

struct QuorvelAttribute;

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
  // With `hold_bodies`, a fn item's body goes to the core as the compiler
  // host sends it: its braces, its inner attributes and one QV_OPAQUE entry
  // for the rest.
  explicit Expander(TokenPool& pool, ExpandFn expand = &qv_expand, bool hold_bodies = true)
      : pool_(pool), expand_(std::move(expand)), hold_bodies_(hold_bodies) {}

  // Expands the pool's tokens, a balanced stream, into `result`.
  void run(ExpansionResult& result);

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
    uint32_t pos;
    uint32_t end;
    uint32_t attrs_checked;  // outer attributes before this are known not to be ours
    size_t groups;           // entries of groups_ below this frame's
    unsigned depth;          // expansions this stream came out of
  };

  // Reads pool_.tokens from `first` on into tokens_, entry for entry.
  void load(uint32_t first);
  // Appends pool_.tokens[from, item_end), the item after our attribute, to
  // input_, a fn item's body held back in held_; `attrs_before` when outer
  // attributes came before ours.
  void add_item_tokens(uint32_t from, uint32_t item_end, bool attrs_before);
  void expand_item(uint32_t item_begin, const QuorvelAttribute& attr, uint32_t item_end,
                   unsigned depth, ExpansionResult& result);
  // Whether pool_.tokens[begin, end) has the ident `quorvel` other than in a
  // lifetime, as each of our attributes does.
  bool names_quorvel(size_t begin, size_t end) const;
  void report_compile_errors(size_t begin, size_t end, ExpansionResult& result);
  void fault(uint32_t call_site, std::string_view text, ExpansionResult& result);

  TokenPool& pool_;
  ExpandFn expand_;
  bool hold_bodies_;
  // The pool's stream as the platform's parser reads it: tokens_[k] is
  // pool_.tokens[k], its text a view of the source or of a copy it keeps.
  syntax::TokenBuffer tokens_;
  std::vector<Frame> frames_;
  std::vector<uint32_t> groups_;  // closing entries of the groups the scan is in
  std::vector<qv_token> input_;   // the current call's argument and item streams
  std::vector<qv_token> held_;    // what input_'s QV_OPAQUE entry stands for
  std::vector<stream::HeldTrees> held_trees_;
  Capture capture_;
  std::string message_;
};

}  // namespace quorvel::cli
