/*
 * Prints a token sequence in two forms. `render_text` writes Rust-like source: before each token
 * it picks a line break, a space or nothing from the previous token's jointness, the pending
 * `newline` flag and a stack of open groups. `render_tokens` writes a listing with one line per
 * leaf or group, indented by depth and ending in its line and column range. Both append to the
 * caller's string.
 */
#include "render.h"

#include <charconv>

#include "syntax/token.h"

namespace quorvel::cli {
namespace {

std::string_view opener(uint8_t delim) {
  return syntax::open_text(static_cast<syntax::Delim>(delim));
}
std::string_view closer(uint8_t delim) {
  return syntax::close_text(static_cast<syntax::Delim>(delim));
}

bool is_punct(const char* text, const qv_token& t, char c) {
  return t.kind == QV_PUNCT && t.text_len == 1 && text[t.text_offset] == c;
}

struct Context {
  uint8_t delim;
  bool lines;      // statements inside may go on lines of their own
  bool attribute;  // the bracket group of `#[..]` or `#![..]`
};

void append_number(std::string& out, uint32_t v) {
  // The largest uint32_t has ten digits, so the conversion always fits.
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_span(std::string& out, const SourceMap& map, SourceRange r) {
  const LineCol a = map.locate(r.lo);
  const LineCol b = map.locate(r.hi);
  append_number(out, a.line);
  out += ':';
  append_number(out, a.col);
  out += '-';
  append_number(out, b.line);
  out += ':';
  append_number(out, b.col);
}

}  // namespace

void render_text(const stream::Entries& v, std::string& out) {
  const qv_token* const toks = v.toks;
  std::vector<Context> stack;
  size_t indent = 0;  // brace groups that lay out their contents on lines
  bool newline = false;
  const qv_token* prev = nullptr;
  // Top level counts as a place for lines, like the inside of braces.
  auto lines_here = [&] { return stack.empty() || stack.back().lines; };
  // `#!` opening the text would be read back as a shebang line unless an
  // attribute's `[` follows; a leading line break keeps it tokens.
  if (v.len >= 2 && is_punct(v.text, toks[0], '#') && toks[0].flag == QV_JOINT &&
      is_punct(v.text, toks[1], '!') &&
      !(v.len > 2 && toks[2].kind == QV_OPEN && toks[2].flag == QV_BRACKET)) {
    out += '\n';
  }

  for (size_t k = 0; k < v.len; ++k) {
    const qv_token& t = toks[k];
    if ((t.kind == QV_OPEN || t.kind == QV_CLOSE) && t.flag == QV_NONE) {
      // Invisible delimiters: the contents print in place.
      if (t.kind == QV_OPEN) {
        // Inherits the setting around it, so an invisible group does not change the layout. `prev`
        // is left alone too, and spacing is decided as if the group were not there.
        stack.push_back({QV_NONE, lines_here(), false});
      } else if (!stack.empty()) {
        stack.pop_back();
      }
      continue;
    }
    // Has to be worked out before the switch below pops the group.
    const bool closes_lines_brace =
        t.kind == QV_CLOSE && t.flag == QV_BRACE && !stack.empty() && stack.back().lines;
    if (closes_lines_brace) {
      newline = true;
      // Lowered before the break is written, so `}` lines up with the line that opened it.
      --indent;
    }
    // `};`, `},`, `})` stay together.
    if (newline && prev != nullptr && prev->kind == QV_CLOSE &&
        ((t.kind == QV_CLOSE && t.flag != QV_BRACE) || is_punct(v.text, t, ';') ||
         is_punct(v.text, t, ',') || is_punct(v.text, t, '.') || is_punct(v.text, t, '?'))) {
      newline = false;
    }
    if (prev != nullptr) {
      // Jointness wins over a pending line break, as splitting the pair would change the operator.
      const bool joint = prev->kind == QV_PUNCT && prev->flag == QV_JOINT;
      if (newline && !joint) {
        out += '\n';
        out.append(indent * 4, ' ');
      } else if (joint) {
        // `/` followed by `/` or `*` would start a comment.
        if (is_punct(v.text, *prev, '/') &&
            (is_punct(v.text, t, '/') || is_punct(v.text, t, '*'))) {
          out += ' ';
        }
      } else if (!(is_punct(v.text, *prev, '\'') && t.kind == QV_IDENT)) {
        out += ' ';
      }
    }
    // The request is used up here; the switch sets it afresh for the following token.
    newline = false;

    switch (t.kind) {
      case QV_OPEN: {
        out += opener(t.flag);
        const bool attribute =
            t.flag == QV_BRACKET && k > 0 &&
            (is_punct(v.text, toks[k - 1], '#') ||
             (k > 1 && is_punct(v.text, toks[k - 1], '!') && is_punct(v.text, toks[k - 2], '#')));
        // Braces lay out on lines even inside parentheses (`Box::pin(async
        // move { .. })`); what sits directly in parentheses stays inline.
        const bool lines = t.flag == QV_BRACE;
        stack.push_back({t.flag, lines, attribute});
        if (lines) {
          ++indent;
          newline = true;
        }
        break;
      }
      case QV_CLOSE: {
        out += closer(t.flag);
        bool attribute = false;
        if (!stack.empty()) {
          attribute = stack.back().attribute;
          stack.pop_back();
        }
        // The group is already popped, so lines_here() speaks of the surroundings: an attribute on
        // a parameter inside parentheses stays inline.
        newline = closes_lines_brace || (attribute && lines_here());
        break;
      }
      default:
        out.append(v.text + t.text_offset, t.text_len);
        // The `;` in `[u8; 4]` causes no break, because brackets do not lay out on lines.
        newline = is_punct(v.text, t, ';') && t.flag == QV_ALONE && lines_here();
    }
    prev = &t;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
}

void render_tokens(const TokenPool& pool, const SourceMap& map, const std::vector<qv_token>& toks,
                   std::string& out) {
  size_t depth = 0;
  for (const qv_token& t : toks) {
    // A closer prints nothing, since the group's own line shows the whole span. The depth test
    // keeps an unmatched closer from wrapping the counter.
    if (t.kind == QV_CLOSE) {
      if (depth > 0) --depth;
      continue;
    }
    out.append(depth * 2, ' ');
    switch (t.kind) {
      case QV_IDENT:
        out += "ident ";
        out.append(pool.text_of(t));
        break;
      case QV_PUNCT:
        out += "punct ";
        out.append(pool.text_of(t));
        out += t.flag == QV_JOINT ? " joint" : " alone";
        break;
      case QV_LITERAL:
        out += "literal ";
        // Literals can contain real line breaks; writing them as escapes keeps one line per token.
        for (const char c : pool.text_of(t)) {
          if (c == '\n') {
            out += "\\n";
          } else if (c == '\r') {
            out += "\\r";
          } else {
            out += c;
          }
        }
        break;
      default:
        out += "group ";
        if (t.flag == QV_NONE) {
          out += "none";
        } else {
          out += opener(t.flag);
        }
        ++depth;
    }
    out += ' ';
    append_span(out, map, pool.span(t.span));
    out += '\n';
  }
}

}  // namespace quorvel::cli
