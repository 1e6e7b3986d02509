// The token model: one flat buffer of entries per macro invocation.
//
// A group is an Open entry, its contents and a Close entry; each knows the
// index of its partner, so a cursor steps over a whole group in O(1). The
// buffer holds the input and every token the expansion creates; nothing is
// ever removed, so indices stay valid for the whole invocation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/text_arena.h"

namespace quorvel::syntax {

// An opaque span handle; the host owns the spans.
using SpanId = uint32_t;
inline constexpr uint32_t kNoIndex = UINT32_MAX;

// The characters a punct token may hold, as the compiler's Punct accepts
// them: `'` (a lifetime's quote) and `$` included.
inline constexpr std::string_view kPunctChars = "!#$%&'*+,-./:;<=>?@^|~";
bool is_punct_char(char c);

// Opaque: the rest of its group, which the host keeps and does not send
// (abi.h's QV_OPAQUE); a leaf without text, only ever last in its group.
enum class TokenKind : uint8_t { Ident, Punct, Literal, Open, Close, Opaque };
enum class Delim : uint8_t { Paren, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// How a group's delimiters are written; an invisible group's as « and ».
std::string_view open_text(Delim delim);
std::string_view close_text(Delim delim);

struct Token {
  TokenKind kind = TokenKind::Ident;
  Delim delim = Delim::None;         // Open, Close
  Spacing spacing = Spacing::Alone;  // Punct
  char lead = 0;                     // text's first character, set by TokenBuffer::push
  std::string_view text;             // Ident, Punct (one char), Literal
  SpanId span = 0;                   // Open: the whole group
  SpanId span_open = 0;              // Open only
  SpanId span_close = 0;             // Open only
  uint32_t partner = kNoIndex;       // Open: its Close; Close: its Open
  uint32_t origin = kNoIndex;        // the input entry this one copies, if any

  // Asked of nearly every token the parser meets: decided on the token
  // itself, without reading its text, for most tokens.
  bool is_punct(char c) const { return kind == TokenKind::Punct && lead == c; }
  bool is_ident(std::string_view s) const {
    return kind == TokenKind::Ident && text.size() == s.size() && !s.empty() && lead == s[0] &&
           text == s;
  }
  bool is_open(Delim d) const { return kind == TokenKind::Open && delim == d; }
  // The span an error at this token points to: a group's opening delimiter.
  SpanId error_span() const { return kind == TokenKind::Open ? span_open : span; }
};

class TokenBuffer {
 public:
  uint32_t size() const { return static_cast<uint32_t>(tokens_.size()); }
  // The span of the macro invocation the buffer belongs to: every token the
  // expansion creates carries it.
  SpanId call_site() const { return call_site_; }
  void set_call_site(SpanId span) { call_site_ = span; }
  void reserve(uint32_t n) { tokens_.reserve(n); }
  const Token& operator[](uint32_t i) const { return tokens_[i]; }
  Token& operator[](uint32_t i) { return tokens_[i]; }
  // One past the token tree at `i`: a leaf, or a whole group by its partner.
  uint32_t tree_end(uint32_t i) const {
    return tokens_[i].kind == TokenKind::Open ? tokens_[i].partner + 1 : i + 1;
  }

  // Appending. A group is an opening entry, its contents and a closing
  // entry: push_open() starts one, push_close() ends the innermost open one,
  // giving the closing entry the group's delimiter and closing span and
  // linking the two as partners. open() and close() do the same for a
  // group the buffer makes. push() appends any entry as it is.
  uint32_t push(const Token& token);
  uint32_t push_open(const Token& open);
  uint32_t push_close(Token close);  // needs open_groups() > 0
  uint32_t open_groups() const { return static_cast<uint32_t>(open_stack_.size()); }
  uint32_t ident(std::string_view text, SpanId span);
  uint32_t punct(char c, Spacing spacing, SpanId span);
  uint32_t literal(std::string_view text, SpanId span);
  uint32_t open(Delim delim, SpanId span);
  uint32_t close() { return push_close(Token{}); }

  // Keeps text alive for the whole invocation.
  std::string_view intern(std::string_view text);

 private:
  std::vector<Token> tokens_;
  std::vector<uint32_t> open_stack_;
  SpanId call_site_ = 0;
  TextArena owned_text_;
};

}  // namespace quorvel::syntax
