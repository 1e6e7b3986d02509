/*
 * Pairs the delimiters of a flat token stream, rebuilds plain entries from the core's output and
 * recognises a rendered compile error. resolve_output() checks an output entry before using it and
 * tracks open groups by their index in `out`; when it reports a fault, what it appended before
 * stays there. Reused trees are copied from the input, whose pairs from link_partners() tell where
 * a tree ends.
 */
#include "stream_host.h"

#include <cstdio>

#include "diagnostics.h"
#include "syntax/token.h"

namespace quorvel::stream {

using syntax::TokenKind;

// OPEN, leaf, CLOSE gives {2, QV_NO_INDEX, 0}, and an empty stream counts as balanced. Just the
// nesting is tested, not whether the two delimiters of a pair are alike. After false, `partner` is
// filled in part.
bool link_partners(const qv_token* entries, size_t len, std::vector<uint32_t>& partner) {
  partner.assign(len, QV_NO_INDEX);
  std::vector<uint32_t> opens;
  for (size_t k = 0; k < len; ++k) {
    if (entries[k].kind == QV_OPEN) {
      opens.push_back(static_cast<uint32_t>(k));
    } else if (entries[k].kind == QV_CLOSE) {
      if (opens.empty()) return false;
      partner[k] = opens.back();
      partner[opens.back()] = static_cast<uint32_t>(k);
      opens.pop_back();
    }
  }
  return opens.empty();
}

namespace {

std::string at_entry(const char* what, size_t k) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s (entry %zu)", what, k);
  return buf;
}

// Input entries a QV_REUSE may name.
bool starts_a_tree(uint8_t kind) {
  return kind == QV_IDENT || kind == QV_PUNCT || kind == QV_LITERAL || kind == QV_OPEN ||
         kind == QV_OPAQUE;
}

const HeldTrees* held_for(std::span<const HeldTrees> held, size_t opaque) {
  for (const HeldTrees& h : held) {
    if (h.opaque == opaque) return &h;
  }
  return nullptr;
}

}  // namespace

std::string resolve_output(const qv_token* input, size_t input_len, const qv_output& output,
                           uint32_t text_base, size_t span_count, std::vector<qv_token>& out,
                           std::span<const HeldTrees> held) {
  const size_t text_len = output.text_len;
  auto bad_span = [&](uint32_t s) { return s >= span_count; };
  std::vector<size_t> opens;  // in `out`
  std::vector<uint32_t> partner;
  bool linked = false;
  for (size_t k = 0; k < output.len; ++k) {
    const qv_token& e = output.tokens[k];
    switch (e.kind) {
      case QV_IDENT:
      case QV_PUNCT:
      case QV_LITERAL: {
        // The offset is compared first, so the subtraction cannot wrap. With 10 bytes of text,
        // offset 8 leaves room for 2, and a length of 3 is refused. The punct test below reads the
        // text and relies on this check.
        if (e.text_len == 0 || e.text_offset > text_len || e.text_len > text_len - e.text_offset) {
          return at_entry("token text out of range", k);
        }
        if (e.kind == QV_PUNCT &&
            (e.text_len != 1 || !syntax::is_punct_char(output.text[e.text_offset]) ||
             e.flag > QV_JOINT)) {
          return at_entry("invalid punct", k);
        }
        if (bad_span(e.span)) return at_entry("unknown span handle", k);
        out.push_back(make_leaf(e.kind, text_base + e.text_offset, e.text_len, e.span,
                                e.kind == QV_PUNCT ? e.flag : uint8_t{0}));
        break;
      }
      case QV_OPEN:
        if (e.flag > QV_NONE) return at_entry("invalid delimiter", k);
        if (bad_span(e.span) || bad_span(e.span_open) || bad_span(e.span_close)) {
          return at_entry("unknown span handle", k);
        }
        opens.push_back(out.size());
        out.push_back(make_open(e.flag, e.span, e.span_open, e.span_close));
        break;
      case QV_CLOSE: {
        // The delimiter is compared with the OPEN already in `out`. The closing span is taken from
        // that OPEN's span_close too; the CLOSE entry's own span is not read.
        if (opens.empty() || out[opens.back()].flag != e.flag) {
          return at_entry("unbalanced group", k);
        }
        const qv_token& o = out[opens.back()];
        out.push_back(make_close(o.flag, o.span_close));
        opens.pop_back();
        break;
      }
      case QV_REUSE: {
        // The input is linked at the first reuse and the result kept for later ones, so an
        // unbalanced input goes unreported when the output reuses nothing.
        if (!linked && !link_partners(input, input_len, partner)) return "unbalanced input";
        linked = true;
        const size_t src = e.source;
        if (src >= input_len || !starts_a_tree(input[src].kind)) {
          return at_entry("reused index out of range", k);
        }
        if (e.span != QV_NO_INDEX && bad_span(e.span)) return at_entry("unknown span handle", k);
        const size_t first = out.size();
        for (size_t i = src, end = tree_end(partner, src); i < end; ++i) {
          if (input[i].kind != QV_OPAQUE) {
            out.push_back(input[i]);
            continue;
          }
          const HeldTrees* trees = held_for(held, i);
          if (trees == nullptr) return at_entry("reused opaque entry that holds nothing", k);
          out.insert(out.end(), trees->entries, trees->entries + trees->len);
        }
        // An opaque entry is left out because `first` would then be a held entry, or lie past the
        // end if nothing was held. For a group, the OPEN is at `first` and its CLOSE is the last
        // entry, even where held trees changed the length of the copy.
        if (e.span != QV_NO_INDEX && input[src].kind != QV_OPAQUE) {
          qv_token& t = out[first];
          t.span = e.span;
          if (t.kind == QV_OPEN) {
            t.span_open = t.span_close = e.span;
            out.back().span = e.span;
          }
        }
        break;
      }
      default: {
        char what[32];
        std::snprintf(what, sizeof what, "unknown token kind %u", unsigned{e.kind});
        return at_entry(what, k);
      }
    }
  }
  if (!opens.empty()) return "unclosed group";
  return "";
}

bool is_compile_error(const Entries& v, size_t i) {
  if (i + kCompileErrorLen > v.len) return false;
  for (const RenderedToken& r : kCompileErrorPath) {
    const qv_token& t = v.toks[i];
    const uint8_t kind = r.kind == TokenKind::Punct ? QV_PUNCT : QV_IDENT;
    if (t.kind != kind || v.text_of(i) != r.text) return false;
    ++i;
  }
  // The path took 7 entries, so `i` is now at the brace and the literal at `i + 1` is entry 8 from
  // the start, kCompileErrorMessage.
  return v.toks[i].kind == QV_OPEN && v.toks[i].flag == QV_BRACE &&
         v.toks[i + 1].kind == QV_LITERAL && v.toks[i + 2].kind == QV_CLOSE;
}

}  // namespace quorvel::stream
