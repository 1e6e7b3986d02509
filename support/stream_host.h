// The host's side of the token format (abi.h), for the command-line
// expander, the tests, the fuzzers and the benchmarks: entries in plain
// form, the trees of a flat stream, what a host makes of the core's output,
// and the shape of a rendered compile error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "stream.h"

namespace quorvel::stream {

// Entries in their plain form: the fields a kind does not use are zero, or
// QV_NO_INDEX for indices and spans.
inline qv_token make_leaf(uint8_t kind, uint32_t text_offset, uint32_t text_len, uint32_t span,
                          uint8_t flag = 0) {
  return qv_token{kind, flag,        0,           text_offset, text_len,
                  span, QV_NO_INDEX, QV_NO_INDEX, QV_NO_INDEX};
}
inline qv_token make_open(uint8_t delim, uint32_t span, uint32_t span_open, uint32_t span_close) {
  return qv_token{QV_OPEN, delim, 0, 0, 0, span, span_open, span_close, QV_NO_INDEX};
}
inline qv_token make_close(uint8_t delim, uint32_t span) {
  return qv_token{QV_CLOSE, delim, 0, 0, 0, span, QV_NO_INDEX, QV_NO_INDEX, QV_NO_INDEX};
}

// Flat entries with the text they point into.
struct Entries {
  const qv_token* toks;
  size_t len;
  const char* text;

  std::string_view text_of(size_t i) const {
    return {text + toks[i].text_offset, toks[i].text_len};
  }
};

// --- Trees of a flat stream ---

// For each entry of a balanced stream, the index of its partner: an OPEN's
// CLOSE and back, QV_NO_INDEX for a leaf. False if the stream is not
// balanced.
bool link_partners(const qv_token* entries, size_t len, std::vector<uint32_t>& partner);

// One past the token tree at `i`.
inline size_t tree_end(const std::vector<uint32_t>& partner, size_t i) {
  return partner[i] == QV_NO_INDEX ? i + 1 : size_t{partner[i]} + 1;
}

// --- The core's output, as a host rebuilds it ---

// The trees a QV_OPAQUE entry of the input stands for, which the host kept:
// `entries` flat, in the host's own form.
struct HeldTrees {
  uint32_t opaque;  // index of the QV_OPAQUE entry in the input
  const qv_token* entries;
  size_t len;
};

// Appends the core's `output` to `out` as plain entries: a QV_REUSE entry
// becomes a copy of the `input` tree it names, every QV_OPAQUE entry in it
// replaced by what `held` says it stands for, and a respanned group takes
// the new span on both delimiters, as proc_macro's Group::set_span does, its
// contents keeping theirs (held trees keep theirs even when their opaque
// entry is reused alone); a created entry is put in plain form with its
// text offset moved by `text_base`. Checks what a host must (texts inside
// the output's text, punct characters and spacing, span handles below
// `span_count`, reuse of whole input trees, an opaque entry held, balanced
// groups) and returns what is wrong, naming the entry, or an empty string.
// The status is not read; `held` must not point into `out`.
std::string resolve_output(const qv_token* input, size_t input_len, const qv_output& output,
                           uint32_t text_base, size_t span_count, std::vector<qv_token>& out,
                           std::span<const HeldTrees> held = {});

// --- A rendered compile error ---

// `::core::compile_error! { "message" }`: entries, and the message
// literal's place among them.
inline constexpr size_t kCompileErrorLen = 10;
inline constexpr size_t kCompileErrorMessage = 8;

// Whether entries [i, i + kCompileErrorLen) are a compile error as
// diagnostics.h renders one; by kinds and texts, as a host reads it, not by
// spacing.
bool is_compile_error(const Entries& entries, size_t i);

}  // namespace quorvel::stream
