/*
 * Appends tokens to the flat buffer and links each group's two ends. The leaf helpers and the
 * group helpers all end in push(), which appends the entry and sets its `lead`. A stack of open
 * indices pairs each closing entry with the innermost group, so groups must close in reverse order
 * of opening.
 */
#include "syntax/token.h"

namespace quorvel::syntax {

bool is_punct_char(char c) { return kPunctChars.find(c) != std::string_view::npos; }

namespace {
// Both tables are indexed by Delim's value, so their order must follow the enum: Paren, Brace,
// Bracket, None.
constexpr std::string_view kOpenText[] = {"(", "{", "[", "«"};
constexpr std::string_view kCloseText[] = {")", "}", "]", "»"};

// An identifier, literal or punct with its text; the rest as a Token starts.
Token text_token(TokenKind kind, std::string_view text, SpanId span) {
  Token t;
  t.kind = kind;
  t.text = text;
  t.span = span;
  return t;
}
}  // namespace

std::string_view open_text(Delim delim) { return kOpenText[static_cast<size_t>(delim)]; }
std::string_view close_text(Delim delim) { return kCloseText[static_cast<size_t>(delim)]; }

uint32_t TokenBuffer::push(const Token& token) {
  tokens_.push_back(token);
  Token& t = tokens_.back();
  const bool leaf = t.kind == TokenKind::Ident || t.kind == TokenKind::Literal ||
                    (t.kind == TokenKind::Punct && t.text.size() == 1);
  // Set on the stored copy, whatever the caller's token held. Entries that are not leaves get
  // '\0', as does a punct of several characters, which is_punct() therefore never matches by its
  // first character.
  t.lead = leaf && !t.text.empty() ? t.text[0] : '\0';
  return size() - 1;
}

uint32_t TokenBuffer::ident(std::string_view text, SpanId span) {
  return push(text_token(TokenKind::Ident, text, span));
}

uint32_t TokenBuffer::punct(char c, Spacing spacing, SpanId span) {
  const auto at = kPunctChars.find(c);
  // A known character views the static kPunctChars and needs no arena copy; `c` itself is a local,
  // so its text must not be viewed.
  const std::string_view text =
      at == std::string_view::npos ? intern(std::string_view(&c, 1)) : kPunctChars.substr(at, 1);
  Token t = text_token(TokenKind::Punct, text, span);
  t.spacing = spacing;
  return push(t);
}

uint32_t TokenBuffer::literal(std::string_view text, SpanId span) {
  return push(text_token(TokenKind::Literal, text, span));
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
  // The opening entry learns its partner only here, so tree_end() can step over the group only
  // once it is closed: open at 4, close at 7, tree_end(4) is 8.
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
