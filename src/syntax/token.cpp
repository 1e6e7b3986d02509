/*
 * Appends tokens to the flat buffer and links the two ends of each group. Every append goes
 * through push(), which derives the lead character that the token tests compare. Groups opened
 * with push_open() wait on open_stack_ until push_close() ends the innermost one.
 */
#include "syntax/token.h"

namespace quorvel::syntax {

bool is_punct_char(char c) { return kPunctChars.find(c) != std::string_view::npos; }

namespace {
// Both tables are indexed by Delim's value, so their order must follow the enum.
constexpr std::string_view kOpenText[] = {"(", "{", "[", "«"};
constexpr std::string_view kCloseText[] = {")", "}", "]", "»"};
}  // namespace

std::string_view open_text(Delim delim) { return kOpenText[static_cast<size_t>(delim)]; }
std::string_view close_text(Delim delim) { return kCloseText[static_cast<size_t>(delim)]; }

uint32_t TokenBuffer::push(const Token& token) {
  tokens_.push_back(token);
  Token& t = tokens_.back();
  const bool leaf = t.kind == TokenKind::Ident || t.kind == TokenKind::Literal ||
                    (t.kind == TokenKind::Punct && t.text.size() == 1);
  // Overwrites whatever lead the caller's token carried. Delimiters and puncts that are not
  // exactly one character get '\0'.
  t.lead = leaf && !t.text.empty() ? t.text[0] : '\0';
  return size() - 1;
}

uint32_t TokenBuffer::ident(std::string_view text, SpanId span) {
  Token t;
  t.kind = TokenKind::Ident;
  t.text = text;
  t.span = span;
  return push(t);
}

uint32_t TokenBuffer::punct(char c, Spacing spacing, SpanId span) {
  Token t;
  t.kind = TokenKind::Punct;
  auto at = kPunctChars.find(c);
  t.text =
      at == std::string_view::npos ? intern(std::string_view(&c, 1)) : kPunctChars.substr(at, 1);
  t.spacing = spacing;
  t.span = span;
  return push(t);
}

uint32_t TokenBuffer::literal(std::string_view text, SpanId span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.text = text;
  t.span = span;
  return push(t);
}

uint32_t TokenBuffer::push_open(const Token& open) {
  const uint32_t index = push(open);
  open_stack_.push_back(index);
  return index;
}

uint32_t TokenBuffer::push_close(Token close) {
  const uint32_t open = open_stack_.back();
  open_stack_.pop_back();
  close.kind = TokenKind::Close;
  close.delim = tokens_[open].delim;
  close.span = tokens_[open].span_close;
  close.partner = open;
  const uint32_t index = push(close);
  // Only now can tree_end() step over the group; until it is closed, the opening entry has no
  // valid partner.
  tokens_[open].partner = index;
  return index;
}

uint32_t TokenBuffer::open(Delim delim, SpanId span) {
  Token t;
  t.kind = TokenKind::Open;
  t.delim = delim;
  t.span = t.span_open = t.span_close = span;
  return push_open(t);
}

std::string_view TokenBuffer::intern(std::string_view text) { return owned_text_.keep(text); }

}  // namespace quorvel::syntax
