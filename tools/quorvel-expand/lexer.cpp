/*
 * Turns the pool's source into flat token entries in a single left-to-right pass. lex() first
 * checks that the source is valid UTF-8, which the decoder relies on, then runs a Lexer whose loop
 * picks a handler from the byte at the current position. Handlers append to pool.tokens, move pos_
 * past what they consumed, and share a stack of open groups and the index of the last punct, whose
 * joint flag is settled only when the next token arrives. Malformed input is thrown as a LexError
 * from any depth and becomes a false return in lex().
 */
#include "lexer.h"

#include <string_view>
#include <vector>

#include "char_name.h"
#include "literal_scan.h"
#include "stream_host.h"
#include "string_literal.h"
#include "syntax/keywords.h"
#include "syntax/token.h"
#include "unicode_xid.h"
#include "utf8.h"

namespace quorvel::cli {
namespace {

// Marks both "no previous punct" and "comment not terminated", so it has to be a value that no
// token index or source offset takes.
constexpr size_t kNone = static_cast<size_t>(-1);

[[noreturn]] void fail(size_t offset, std::string message) {
  throw LexError{offset, std::move(message)};
}

// Any character that is not a parenthesis or square bracket counts as a brace, so callers must
// pass a delimiter.
uint8_t delimiter_of(char c) {
  switch (c) {
    case '(':
    case ')':
      return QV_PAREN;
    case '[':
    case ']':
      return QV_BRACKET;
    default:
      return QV_BRACE;
  }
}

// `_` and the path keywords cannot be raw: `r#self` is an error, `r#fn` a name.
bool is_raw_forbidden(std::string_view name) {
  if (name == "_") return true;
  const syntax::Keyword* keyword = syntax::find_keyword(name);
  return keyword != nullptr && keyword->path;
}

enum class DocStyle { None, Outer, Inner };

class Lexer {
 public:
  explicit Lexer(TokenPool& pool) : pool_(pool), s_(pool.source()) {}

  void run() {
    skip_shebang();
    const size_t n = s_.size();
    while (pos_ < n) {
      const char c = s_[pos_];
      switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\v':
        case '\f':
          // Whitespace leaves last_punct_ set; punct() notices the gap by comparing offsets, so `+
          // +` yields two alone puncts.
          ++pos_;
          break;
        case '/':
          if (at(pos_ + 1) == '/') {
            line_comment();
          } else if (at(pos_ + 1) == '*') {
            block_comment();
          } else {
            punct();
          }
          break;
        case '(':
        case '[':
        case '{':
          open();
          break;
        case ')':
        case ']':
        case '}':
          close();
          break;
        case '\'':
          quote();
          break;
        case '"':
          literal(scan_double_quoted(s_, pos_, pos_, QuoteMode::Str));
          break;
        case 'r':
        case 'b':
        case 'c':
          prefixed();
          break;
        default:
          if (c >= '0' && c <= '9') {
            literal(scan_number(s_, pos_));
          } else if (syntax::is_punct_char(c)) {
            punct();
          } else {
            other();
          }
      }
    }
    // The innermost open group is reported: for `([` the error points at offset 1.
    if (!opens_.empty()) {
      const qv_token& t = pool_.tokens[opens_.back()];
      fail(pool_.span(t.span_open).lo,
           "unclosed delimiter `" +
               std::string(syntax::open_text(static_cast<syntax::Delim>(t.flag))) + "`");
    }
  }

 private:
  // Reading past the end gives NUL, which lets handlers look ahead without bounds checks, since
  // they compare the result only with other characters.
  char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  uint32_t off(size_t i) const { return static_cast<uint32_t>(i); }

  uint32_t span(size_t lo, size_t hi) { return pool_.add_span({off(lo), off(hi)}); }

  // A source offset doubles as a text offset because the pool's text buffer begins with the
  // source. Resetting last_punct_ here means that punct() must record its own token after this
  // call.
  void push_leaf(uint8_t kind, size_t lo, size_t hi, uint8_t flag = QV_ALONE) {
    pool_.tokens.push_back(stream::make_leaf(kind, off(lo), off(hi - lo), span(lo, hi), flag));
    last_punct_ = kNone;
  }

  void literal(size_t end) {
    push_leaf(QV_LITERAL, pos_, end);
    pos_ = end;
  }

  // Pushes one token per operator character. For `+=` at offset 0, `+` is pushed as alone with
  // punct_end_ 1; `=` then starts at 1, so `+` is turned joint while `=` stays alone. The check
  // has to precede push_leaf, which clears last_punct_.
  void punct() {
    // Joint exactly when the next token is an operator character touching
    // this one, as proc_macro reports it.
    if (last_punct_ != kNone && punct_end_ == pos_) pool_.tokens[last_punct_].flag = QV_JOINT;
    push_leaf(QV_PUNCT, pos_, pos_ + 1);
    last_punct_ = pool_.tokens.size() - 1;
    punct_end_ = ++pos_;
  }

  void ident(size_t start, size_t end) {
    push_leaf(QV_IDENT, start, end);
    pos_ = end;
  }

  void open() {
    const size_t lo = pos_;
    // Both spans start out covering just the opener, but they need separate handles because
    // close() widens only this one.
    const uint32_t whole = span(lo, lo + 1);  // finished by close()
    const uint32_t opener = span(lo, lo + 1);
    // An index is stored rather than a pointer, since later pushes may reallocate the token
    // vector.
    opens_.push_back(pool_.tokens.size());
    pool_.tokens.push_back(stream::make_open(delimiter_of(s_[lo]), whole, opener, QV_NO_INDEX));
    last_punct_ = kNone;
    ++pos_;
  }

  void close() {
    const char c = s_[pos_];
    if (opens_.empty()) fail(pos_, std::string("unexpected closing delimiter: `") + c + "`");
    // This reference is valid only until the push_back below, so the opener must be completed
    // before the closing entry is added.
    qv_token& o = pool_.tokens[opens_.back()];
    if (o.flag != delimiter_of(c)) {
      fail(pos_, std::string("mismatched closing delimiter: `") + c + "`");
    }
    const uint32_t closer = span(pos_, pos_ + 1);
    o.span_close = closer;
    // The group's span now runs from opener to closer: for `(a)` at offset 0 it grows from 0..1 to
    // 0..3.
    pool_.set_span(o.span, {pool_.span(o.span_open).lo, off(pos_ + 1)});
    pool_.tokens.push_back(stream::make_close(o.flag, closer));
    opens_.pop_back();
    last_punct_ = kNone;
    ++pos_;
  }

  // An identifier, a keyword, or a prefixed literal.
  void prefixed() {
    const char c = s_[pos_];
    const char c1 = at(pos_ + 1);
    const char c2 = at(pos_ + 2);
    if (c == 'r') {
      // Tested before raw strings because both can begin with `r#`: `r#fn` is a name, while
      // `r#"x"#` goes to the string scanner.
      if (c1 == '#' && ident_starts_at(s_, pos_ + 2)) return raw_ident();
      if (c1 == '#' || c1 == '"') return literal(scan_raw_string(s_, pos_, pos_, RawMode::Str));
    } else if (c == 'b') {
      if (c1 == '\'') return literal(scan_single_quoted(s_, pos_, pos_ + 1, QuoteMode::Byte));
      if (c1 == '"') return literal(scan_double_quoted(s_, pos_, pos_ + 1, QuoteMode::ByteStr));
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
        return literal(scan_raw_string(s_, pos_, pos_ + 1, RawMode::ByteStr));
      }
    } else {
      if (c1 == '"') return literal(scan_double_quoted(s_, pos_, pos_ + 1, QuoteMode::CStr));
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
        return literal(scan_raw_string(s_, pos_, pos_ + 1, RawMode::CStr));
      }
    }
    // No quote or hash form matched, so this is a plain name such as `radius` or a lone `b`. The
    // first byte is already known to be a letter, hence the scan from the next one.
    ident(pos_, scan_ident_continue(s_, pos_ + 1));
  }

  void raw_ident() {
    const size_t name = pos_ + 2;
    const size_t end = scan_ident_continue(s_, name + decode_utf8(s_, name).len);
    const std::string_view text = s_.substr(name, end - name);
    if (is_raw_forbidden(text))
      fail(pos_, "`" + std::string(text) + "` cannot be a raw identifier");
    // The token's text keeps the `r#` prefix; only the keyword check looks at the bare name.
    ident(pos_, end);
  }

  // A lifetime, a label, or a character literal.
  void quote() {
    const size_t q = pos_;
    // decode_utf8 needs a position inside the source, so a quote as the last byte must be caught
    // first.
    if (q + 1 >= s_.size()) fail(q, "unterminated character literal");
    const Decoded first = decode_utf8(s_, q + 1);
    const bool second_is_quote = at(q + 1 + first.len) == '\'';
    const bool digit = first.cp >= '0' && first.cp <= '9';
    // Covers `'a'`, where a quote follows one character, and bodies such as `'\n'` or `'+'` that
    // cannot begin a lifetime.
    if (second_is_quote || !(is_ident_start(first.cp) || digit)) {
      return literal(scan_single_quoted(s_, q, q, QuoteMode::Char));
    }
    size_t name = q + 1;
    size_t end;
    // For `'r#fn` the scan starts after the hash, but `name` stays at the `r`, so the identifier's
    // text is `r#fn`.
    if (first.cp == 'r' && at(q + 2) == '#' && ident_starts_at(s_, q + 3)) {
      end = scan_ident_continue(s_, q + 3 + decode_utf8(s_, q + 3).len);
      const std::string_view text = s_.substr(q + 3, end - (q + 3));
      if (is_raw_forbidden(text)) fail(q, "`" + std::string(text) + "` cannot be a raw lifetime");
    } else {
      end = scan_ident_continue(s_, name + first.len);
      // `'ab'` is a character literal with too many characters.
      if (at(end) == '\'') return literal(scan_single_quoted(s_, q, q, QuoteMode::Char));
      if (digit) fail(q, "lifetimes cannot start with a number");
    }
    // The quote bypasses punct(), so a punct just before it keeps its alone flag: in `&'a` the `&`
    // is alone and the `'` is joint.
    push_leaf(QV_PUNCT, q, q + 1, QV_JOINT);
    pos_ = q + 1;
    ident(name, end);
  }

  void other() {
    // Decodes a whole character so that pos_ never stops inside a multi-byte sequence; Unicode
    // whitespace such as U+2028 is skipped here.
    const Decoded d = decode_utf8(s_, pos_);
    if (is_rust_whitespace(d.cp)) {
      pos_ += d.len;
    } else if (is_ident_start(d.cp)) {
      ident(pos_, scan_ident_continue(s_, pos_ + d.len));
    } else {
      fail(pos_, "unknown start of token: " + describe_char(d.cp));
    }
  }

  // `///` is an outer doc comment and `//!` an inner one, but four slashes or more make a plain
  // comment.
  DocStyle line_doc_style(size_t p) const {
    const char c = at(p + 2);
    if (c == '!') return DocStyle::Inner;
    if (c == '/' && at(p + 3) != '/') return DocStyle::Outer;
    return DocStyle::None;
  }

  DocStyle block_doc_style(size_t p) const {
    const char c = at(p + 2);
    if (c == '!') return DocStyle::Inner;
    if (c == '*' && at(p + 3) != '*' && at(p + 3) != '/') return DocStyle::Outer;
    return DocStyle::None;
  }

  size_t line_end(size_t p) const {
    const size_t nl = s_.find('\n', p);
    return nl == std::string_view::npos ? s_.size() : nl;
  }

  // The end of the block comment at `p`, or kNone if it is unterminated.
  size_t block_end(size_t p) const {
    size_t depth = 1;
    const char* data = s_.data();
    const size_t n = s_.size();
    for (size_t i = p + 2; i + 1 < n;) {
      if (data[i] == '/' && data[i + 1] == '*') {
        ++depth;
        i += 2;
      } else if (data[i] == '*' && data[i + 1] == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return kNone;
  }

  void line_comment() {
    const size_t start = pos_;
    const DocStyle style = line_doc_style(start);
    size_t end = line_end(start);
    pos_ = end;
    if (style == DocStyle::None) return;
    // The bound keeps `end` from falling below the start of the body, whose length is computed
    // next.
    if (end > start + 3 && s_[end - 1] == '\r') --end;  // CRLF line ending
    const std::string_view body = s_.substr(start + 3, end - (start + 3));
    const size_t cr = body.find('\r');
    if (cr != std::string_view::npos) fail(start + 3 + cr, "bare CR not allowed in doc-comment");
    doc(style, body, start, end);
  }

  void block_comment() {
    const size_t start = pos_;
    const DocStyle style = block_doc_style(start);
    const size_t end = block_end(start);
    if (end == kNone) {
      fail(start, style == DocStyle::None ? "unterminated block comment"
                                          : "unterminated block doc-comment");
    }
    pos_ = end;
    if (style == DocStyle::None) return;
    const std::string_view body = s_.substr(start + 3, end - 2 - (start + 3));
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\r' && (i + 1 == body.size() || body[i + 1] != '\n')) {
        fail(start + 3 + i, "bare CR not allowed in block doc-comment");
      }
    }
    doc(style, body, start, end);
  }

  // `#[doc = "body"]`, or `#![doc = "body"]` for an inner doc comment; every
  // token carries the comment's span.
  void doc(DocStyle style, std::string_view body, size_t lo, size_t hi) {
    const uint32_t sp = span(lo, hi);
    scratch_.clear();
    append_doc_literal(scratch_, body);
    // The group is pushed already complete, so opens_ is not involved. Its texts lie outside the
    // comment's source bytes, which is why push_leaf is not used.
    auto& toks = pool_.tokens;
    toks.push_back(stream::make_leaf(QV_PUNCT, pool_.fixed_text('#'), 1, sp));
    if (style == DocStyle::Inner)
      toks.push_back(stream::make_leaf(QV_PUNCT, pool_.fixed_text('!'), 1, sp));
    toks.push_back(stream::make_open(QV_BRACKET, sp, sp, sp));
    toks.push_back(stream::make_leaf(QV_IDENT, pool_.doc_text(), 3, sp));
    toks.push_back(stream::make_leaf(QV_PUNCT, pool_.fixed_text('='), 1, sp));
    toks.push_back(
        stream::make_leaf(QV_LITERAL, pool_.add_text(scratch_), off(scratch_.size()), sp));
    toks.push_back(stream::make_close(QV_BRACKET, sp));
    last_punct_ = kNone;
  }

  // `#!` on the first line is a shebang unless the next real token is `[`
  // (then it starts an inner attribute).
  void skip_shebang() {
    // Whitespace and plain comments are skipped, across lines if need be, to find the deciding
    // character. `#![x]` leaves pos_ at 0 for normal lexing, while `#!/bin/sh` skips the first
    // line only. A doc comment stops the search, as it would produce tokens.
    if (s_.substr(0, 2) != "#!") return;
    size_t p = 2;
    while (p < s_.size()) {
      const Decoded d = decode_utf8(s_, p);
      if (is_rust_whitespace(d.cp)) {
        p += d.len;
      } else if (s_.substr(p, 2) == "//" && line_doc_style(p) == DocStyle::None) {
        p = line_end(p);
      } else if (s_.substr(p, 2) == "/*" && block_doc_style(p) == DocStyle::None) {
        const size_t e = block_end(p);
        p = e == kNone ? s_.size() : e;
      } else {
        break;
      }
    }
    if (p < s_.size() && s_[p] == '[') return;
    pos_ = line_end(0);
  }

  TokenPool& pool_;
  // Views the pool's own source, so the pool must outlive the lexer.
  std::string_view s_;
  size_t pos_ = 0;
  std::vector<size_t> opens_;  // unclosed QV_OPEN entries
  size_t last_punct_ = kNone;  // the previous token, when it is a punct
  size_t punct_end_ = 0;
  std::string scratch_;
};

}  // namespace

// Has to run before the pool is built from the string, so that offsets count from the byte after
// the mark.
void strip_bom(std::string& source) {
  if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) source.erase(0, 3);
}

bool lex(TokenPool& pool, LexError& error) {
  const size_t bad = first_invalid_utf8(pool.source());
  if (bad != pool.source().size()) {
    error = {bad, "invalid UTF-8"};
    return false;
  }
  // Only LexError turns into a false return; a std::length_error from the pool passes on to the
  // caller.
  try {
    Lexer(pool).run();
    return true;
  } catch (LexError& e) {
    error = std::move(e);
    return false;
  }
}

}  // namespace quorvel::cli
