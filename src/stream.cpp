/*
 * Turns the host's flat entries into core tokens in one forward pass, testing each before it is
 * pushed. Leaves become views into the host's text, while opens and closes go through the buffer's
 * group calls, whose open count is the only nesting state.
 */
#include "stream.h"

#include "syntax/token.h"

namespace quorvel::stream {

using syntax::Delim;
using syntax::Spacing;
using syntax::Token;
using syntax::TokenKind;

bool append(const qv_token* entries, uint32_t len, const char* text, size_t text_len,
            uint32_t first_origin, syntax::TokenBuffer& tokens) {
  // The buffer may already hold open groups, so depth is compared with this starting count, not
  // with zero: the stream can close only what it opened.
  const uint32_t outer_groups = tokens.open_groups();
  for (uint32_t k = 0; k < len; ++k) {
    const qv_token& q = entries[k];
    Token t;
    t.span = q.span;
    t.origin = first_origin + k;
    switch (q.kind) {
      case QV_IDENT:
      case QV_PUNCT:
      case QV_LITERAL:
        // Widened before the addition so that the sum cannot wrap at 32 bits: offset 4294967295
        // and length 2 give 4294967297, which fails the range test, not 1.
        if (q.text_len == 0 || uint64_t{q.text_offset} + q.text_len > text_len) return false;
        if (q.kind == QV_PUNCT && q.text_len != 1) return false;
        t.kind = q.kind == QV_IDENT   ? TokenKind::Ident
                 : q.kind == QV_PUNCT ? TokenKind::Punct
                                      : TokenKind::Literal;
        t.text = std::string_view(text + q.text_offset, q.text_len);
        t.spacing = q.flag == QV_JOINT ? Spacing::Joint : Spacing::Alone;
        tokens.push(t);
        break;
      case QV_OPEN:
        if (q.flag > QV_NONE) return false;
        t.kind = TokenKind::Open;
        t.delim = static_cast<Delim>(q.flag);
        t.span_open = q.span_open;
        t.span_close = q.span_close;
        tokens.push_open(t);
        break;
      case QV_CLOSE:
        // The group's own delimiter and closing span, whatever the entry says.
        if (tokens.open_groups() == outer_groups) return false;
        tokens.push_close(t);
        break;
      // `k + 1 == len` is tested before `entries[k + 1]` is read.
      case QV_OPAQUE:
        // Only the last entry of a group of this stream, and without text.
        if (tokens.open_groups() == outer_groups || k + 1 == len ||
            entries[k + 1].kind != QV_CLOSE || q.text_len != 0) {
          return false;
        }
        t.kind = TokenKind::Opaque;
        tokens.push(t);
        break;
      default:
        return false;
    }
  }
  return tokens.open_groups() == outer_groups;
}

}  // namespace quorvel::stream
