/*
 * Builds the stream by appending to one flat vector, one entry per call, with groups marked by
 * Open and Close entries. Nothing checks that these balance, so the caller must pair them. Entries
 * hold text as pointer and length, so it has to live in the input buffer, the punct set or the
 * stream's arena.
 */
#include "syntax/output.h"

namespace quorvel::syntax {

void OutputStream::leaf(TokenKind kind, std::string_view text, SpanId span, uint32_t origin) {
  OutToken t;
  t.kind = kind;
  t.text_len = static_cast<uint32_t>(text.size());
  t.text_data = text.data();
  t.span = span;
  t.origin = origin;
  tokens_.push_back(t);
}

void OutputStream::owned_leaf(TokenKind kind, std::string_view text, SpanId span) {
  // The arena copy is made first, so the entry never points at the caller's temporary text.
  leaf(kind, owned_.keep(text), span, kNoIndex);
}

void OutputStream::punct(char c, Spacing spacing, SpanId span) {
  // A punct's text is one of a fixed set of characters: it points into
  // that set rather than into a copy.
  const size_t at = kPunctChars.find(c);
  // The fallback needs a copy because `c` is a parameter and is gone after the return.
  const std::string_view text = at != std::string_view::npos ? kPunctChars.substr(at, 1)
                                                             : owned_.keep(std::string_view(&c, 1));
  leaf(TokenKind::Punct, text, span, kNoIndex);
  tokens_.back().spacing = spacing;
}

void OutputStream::open(Delim delim, SpanId span) {
  OutToken t;
  t.kind = TokenKind::Open;
  t.delim = delim;
  t.span = span;
  tokens_.push_back(t);
}

// Does not test reuses_input_groups(); that is left to the caller.
void OutputStream::input_group(const Token& open) {
  OutToken t;
  t.kind = TokenKind::Open;
  t.delim = open.delim;
  t.whole = true;
  t.span = open.span;
  t.origin = open.origin;
  tokens_.push_back(t);
}

void OutputStream::close(Delim delim) {
  OutToken t;
  t.kind = TokenKind::Close;
  t.delim = delim;
  tokens_.push_back(t);
}

void OutputStream::token(const Token& token, Spacing spacing) {
  switch (token.kind) {
    case TokenKind::Open:
      open(token.delim, token.span);
      // open() leaves the origin at kNoIndex, so it is filled in on the entry just pushed.
      tokens_.back().origin = token.origin;
      return;
    case TokenKind::Close:
      close(token.delim);
      return;
    case TokenKind::Punct:
      leaf(TokenKind::Punct, token.text, token.span, token.origin);
      tokens_.back().spacing = spacing;
      return;
    default:
      // `spacing` is ignored here and the entry keeps the default Alone.
      leaf(token.kind, token.text, token.span, token.origin);
  }
}

}  // namespace quorvel::syntax
