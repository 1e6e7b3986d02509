// An output token stream under construction: printed tokens with their
// spans and the input entries they copy. The host boundary converts it to
// the host's flat encoding.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/text_arena.h"
#include "syntax/token.h"

namespace quorvel::syntax {

struct OutToken {
  TokenKind kind = TokenKind::Ident;
  Delim delim = Delim::None;
  Spacing spacing = Spacing::Alone;
  uint32_t text_len = 0;
  const char* text_data = nullptr;
  bool whole = false;          // Open: stands for the buffer group at `origin`, no Close follows
  SpanId span = 0;             // Open: the one span of the group
  uint32_t origin = kNoIndex;  // the input entry this token copies

  std::string_view text() const { return {text_data, text_len}; }
};

// Printed tokens refer to the text of the buffer they come from, which
// outlives the stream; only texts made for the stream itself are copied.
class OutputStream {
 public:
  void ident(std::string_view text, SpanId span) { owned_leaf(TokenKind::Ident, text, span); }
  void literal(std::string_view text, SpanId span) { owned_leaf(TokenKind::Literal, text, span); }
  void punct(char c, Spacing spacing, SpanId span);
  void open(Delim delim, SpanId span);
  void close(Delim delim);
  // A token of a buffer, keeping its origin; puncts take `spacing`.
  void token(const Token& token, Spacing spacing);

  // A group of the buffer printed whole, exactly as the buffer holds it from
  // `open` to its partner: one Open entry marked `whole`, which the
  // consumer reuses or spells out. Only in a stream that asked for them;
  // every other stream is plain tokens.
  void input_group(const Token& open);
  void reuse_input_groups() { reuses_input_groups_ = true; }
  bool reuses_input_groups() const { return reuses_input_groups_; }

  const std::vector<OutToken>& tokens() const { return tokens_; }
  std::string_view text_of(const OutToken& t) const { return t.text(); }

 private:
  void leaf(TokenKind kind, std::string_view text, SpanId span, uint32_t origin);
  void owned_leaf(TokenKind kind, std::string_view text, SpanId span);
  std::vector<OutToken> tokens_;
  TextArena owned_;  // stable storage for the copied texts
  bool reuses_input_groups_ = false;
};

}  // namespace quorvel::syntax
