// Test helpers: Rust source text in, tokens, trees and errors out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "syntax/output.h"
#include "syntax/parser.h"
#include "syntax/tree.h"

namespace quorvel::testing {

// Source text lexed into a token buffer; every token's span is its source
// range, and `call_site` is a span of its own.
struct Source {
  std::shared_ptr<void> pool;  // owns the text the tokens point into
  syntax::TokenBuffer tokens;
  uint32_t end = 0;  // entries of the lexed text
  syntax::SpanId call_site = 0;
  std::string lex_error;
  // "L:C" (1-based line and column) of a span's start; "call-site" for it.
  std::string position(syntax::SpanId span) const;
  std::function<std::string(syntax::SpanId)> locate;
};
std::unique_ptr<Source> lex(std::string_view text);

struct Outcome {
  bool ok = false;
  std::string error;    // display form of the error
  std::string at;       // position of the error's start span
  std::string printed;  // the parsed construct printed back, tokens joined by one space
  std::string tree;     // dump() of the construct
};

// Parses the whole text as one construct (leftover rule included).
Outcome parse(std::string_view text, const std::function<bool(syntax::Parser&)>& parse_fn);

// One macro invocation through the C boundary, as a host makes it.
struct Expansion {
  uint32_t status = 0;  // QV_OK, QV_PANIC, QV_PANIC_NO_TEXT
  std::string output;   // output tokens joined by one space, or the panic text
  // Each compile error in the output: message and "L:C" of its start span.
  std::vector<std::pair<std::string, std::string>> errors;
};
Expansion expand(std::string_view item, std::string_view args = "");

// Runs `fn` on a thread with a stack of `bytes`, far less than the
// compiler's, to show that deep input does not recurse on the stack.
void on_small_stack(size_t bytes, const std::function<void()>& fn);

// Output tokens joined by one space; invisible groups show as « ». With
// `glue_joint`, no space follows a joint punct, so `::` and `..=` show whole.
std::string joined(const syntax::OutputStream& out, bool glue_joint = false);

// Replaces each subtree `(kind ...)` of a tree dump with `shown`, to keep a
// case about one construct free of the internals of others.
std::string collapse(const std::string& dump, const std::string& kind, const std::string& shown);

// The golden inputs (tests/golden/expand/*.rs), then the corpus's files
// when QUORVEL_CORPUS names its folder.
std::vector<std::string> expansion_inputs();

// Hands each `#[quorvel]` invocation of the file, as the CLI finds them but
// with bodies sent whole, to `inspect` before the core expands it; false
// when the file does not lex.
bool for_each_invocation(const std::string& path,
                         const std::function<void(const qv_input&)>& inspect);

// The function `fn` printed to the end of the tree's buffer and read back
// as a function item: the read-back Fn node, or none with `error` set.
syntax::NodeId read_back_fn(syntax::Tree& tree, syntax::NodeId fn, syntax::SpanId call_site,
                            std::string& error);

// Where two printed streams first differ in kind, delimiter, spacing, text,
// span or origin; empty when they are the same.
std::string first_difference(const syntax::OutputStream& a, const syntax::OutputStream& b);

// `unit` n times over.
std::string repeat(std::string_view unit, size_t n);

// Tokens of the text joined by one space (the form `printed` uses).
std::string normalize(std::string_view text);

}  // namespace quorvel::testing
