// An output token stream under construction, in the host's flat encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace quorvel::syntax {

struct OutToken {
  TokenKind kind = TokenKind::Ident;
  Delim delim = Delim::None;
  Spacing spacing = Spacing::Alone;
  uint32_t text_offset = 0;
  uint32_t text_len = 0;
  SpanId span = 0;             // Open: the one span of the group
  uint32_t origin = kNoIndex;  // the input entry this token copies
};

class OutputStream {
 public:
  void ident(std::string_view text, SpanId span) { leaf(TokenKind::Ident, text, span); }
  void literal(std::string_view text, SpanId span) { leaf(TokenKind::Literal, text, span); }
  void punct(char c, Spacing spacing, SpanId span);
  void open(Delim delim, SpanId span);
  void close(Delim delim);
  // A token of a buffer, keeping its origin; puncts take `spacing`.
  void token(const Token& token, Spacing spacing);

  const std::vector<OutToken>& tokens() const { return tokens_; }
  const std::string& text() const { return text_; }
  std::string_view text_of(const OutToken& t) const {
    return {text_.data() + t.text_offset, t.text_len};
  }

 private:
  void leaf(TokenKind kind, std::string_view text, SpanId span, uint32_t origin = kNoIndex);
  std::vector<OutToken> tokens_;
  std::string text_;
};

}  // namespace quorvel::syntax
