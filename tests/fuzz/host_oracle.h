// What both fuzz targets do as a host, and the contract they hold the core
// to, written here on purpose with none of the code under test: the item's
// body is held back the way the compiler host holds it (abi.h's
// QV_OPAQUE), and the result must be one fn item whose body carries the
// held trees once, as they were, or exactly one compile error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* who, const char* what) {
  std::fprintf(stderr, "%s: %s\n", who, what);
  std::abort();
}

// One past the token tree at `i`, by counting delimiters.
inline size_t next_tree(const std::vector<qv_token>& tokens, size_t i) {
  if (tokens[i].kind != QV_OPEN) return i + 1;
  size_t depth = 0;
  for (size_t k = i; k < tokens.size(); ++k) {
    if (tokens[k].kind == QV_OPEN) {
      ++depth;
    } else if (tokens[k].kind == QV_CLOSE && --depth == 0) {
      return k + 1;
    }
  }
  return tokens.size();
}

inline std::string_view text_of(const qv_token& t, std::string_view text) {
  return text.substr(t.text_offset, t.text_len);
}
inline bool is_word(const qv_token& t, std::string_view text, std::string_view w) {
  return t.kind == QV_IDENT && text_of(t, text) == w;
}
inline bool is_punct(const qv_token& t, std::string_view text, char c) {
  return t.kind == QV_PUNCT && t.text_len == 1 && text[t.text_offset] == c;
}

// The item as sent, and what its QV_OPAQUE entry stands for.
struct HeldItem {
  std::vector<qv_token> sent;
  bool has_body = false;
  size_t opaque = 0;           // index in `sent`
  qv_token body{};             // the body's QV_OPEN entry
  std::vector<qv_token> head;  // its inner attributes, sent
  std::vector<qv_token> held;  // the rest, not sent
};

// Lays `item` out as the compiler host does (src/host/input.rs): through
// invisible groups around the whole item; when the trees before the last
// are a fn head (attributes, visibility, qualifiers, an ABI string,
// non-brace groups, then `fn`), the last tree is the body, through
// invisible groups around exactly one group. A brace body is sent as its
// QV_OPEN, its leading `# ! [..]` attributes, one QV_OPAQUE entry spanned
// by its closing delimiter, and its QV_CLOSE.
inline HeldItem hold_body(const std::vector<qv_token>& item, std::string_view text) {
  HeldItem h;
  size_t begin = 0, end = item.size();
  while (begin < end && item[begin].kind == QV_OPEN && item[begin].flag == QV_NONE &&
         next_tree(item, begin) == end) {
    ++begin;
    --end;
  }
  size_t last = end;
  bool fn_head = false, decided = false;
  for (size_t i = begin; i < end; i = next_tree(item, i)) {
    if (next_tree(item, i) == end) {
      last = i;
      break;
    }
    if (decided) continue;
    const qv_token& t = item[i];
    const std::string_view w = t.kind == QV_IDENT ? text_of(t, text) : std::string_view();
    if (w == "fn") {
      fn_head = decided = true;
    } else if (!(t.kind == QV_LITERAL || is_punct(t, text, '#') ||
                 (t.kind == QV_OPEN && t.flag != QV_BRACE) || w == "pub" || w == "const" ||
                 w == "async" || w == "unsafe" || w == "safe" || w == "default" || w == "extern")) {
      decided = true;
    }
  }
  size_t open = last;
  if (fn_head && last < end) {
    while (item[open].kind == QV_OPEN && item[open].flag == QV_NONE &&
           item[open + 1].kind == QV_OPEN &&
           next_tree(item, open + 1) + 1 == next_tree(item, open)) {
      ++open;
    }
  }
  if (!fn_head || last >= end || item[open].kind != QV_OPEN || item[open].flag != QV_BRACE) {
    h.sent = item;
    return h;
  }
  const size_t close = next_tree(item, open) - 1;
  size_t rest = open + 1;
  while (rest + 2 < close && is_punct(item[rest], text, '#') &&
         is_punct(item[rest + 1], text, '!') && item[rest + 2].kind == QV_OPEN &&
         item[rest + 2].flag == QV_BRACKET) {
    rest = next_tree(item, rest + 2);
  }
  h.has_body = true;
  h.body = item[open];
  h.head.assign(item.begin() + open + 1, item.begin() + rest);
  h.held.assign(item.begin() + rest, item.begin() + close);
  h.sent.assign(item.begin(), item.begin() + rest);
  h.opaque = h.sent.size();
  h.sent.push_back(qv_token{QV_OPAQUE, 0, 0, 0, 0, item[open].span_close, QV_NO_INDEX, QV_NO_INDEX,
                            QV_NO_INDEX});
  h.sent.insert(h.sent.end(), item.begin() + close, item.end());
  return h;
}

// The output with reused trees copied in and the held trees in place of
// the opaque entry, over one text: the input's, then the output's own. A
// respanned group takes the span on both delimiters. `held_at` gets where
// each copy of the held trees starts.
inline std::vector<qv_token> flatten(const std::vector<qv_token>& input, size_t opaque,
                                     const std::vector<qv_token>& held,
                                     const std::vector<qv_token>& output, size_t input_text_size,
                                     std::vector<size_t>& held_at) {
  std::vector<qv_token> flat;
  for (const qv_token& t : output) {
    if (t.kind != QV_REUSE) {
      qv_token copy = t;
      copy.text_offset += static_cast<uint32_t>(input_text_size);
      flat.push_back(copy);
      continue;
    }
    const size_t begin = flat.size();
    for (size_t i = t.source, end = next_tree(input, t.source); i < end; ++i) {
      if (input[i].kind != QV_OPAQUE) {
        flat.push_back(input[i]);
        continue;
      }
      if (i != opaque) fail("fuzz", "an opaque entry the host did not send");
      held_at.push_back(flat.size());
      flat.insert(flat.end(), held.begin(), held.end());
    }
    if (t.span != QV_NO_INDEX && input[t.source].kind != QV_OPAQUE) {
      flat[begin].span = t.span;
      if (flat[begin].kind == QV_OPEN) flat[begin].span_open = flat[begin].span_close = t.span;
    }
  }
  return flat;
}

// `::core::compile_error! { "..." }` and nothing else.
inline bool is_compile_error(const std::vector<qv_token>& flat, std::string_view text) {
  constexpr std::string_view shape[] = {":", ":", "core", ":", ":", "compile_error", "!"};
  if (flat.size() != 10) return false;
  for (size_t i = 0; i < std::size(shape); ++i)
    if (flat[i].kind > QV_LITERAL || text_of(flat[i], text) != shape[i]) return false;
  for (size_t i : {0, 1, 3, 4, 6})
    if (flat[i].kind != QV_PUNCT) return false;
  if (flat[2].kind != QV_IDENT || flat[5].kind != QV_IDENT) return false;
  if (flat[0].flag != QV_JOINT || flat[3].flag != QV_JOINT) return false;
  const std::string_view message = text_of(flat[8], text);
  return flat[7].kind == QV_OPEN && flat[7].flag == QV_BRACE && flat[8].kind == QV_LITERAL &&
         message.size() >= 2 && message.front() == '"' && message.back() == '"' &&
         flat[9].kind == QV_CLOSE;
}

// The same entry: kind, text and span, and unless `loosely` spacing and a
// group's delimiter spans too.
inline bool same_entry(const qv_token& a, const qv_token& b, std::string_view a_text,
                       std::string_view b_text, bool loosely = false) {
  if (a.kind != b.kind || (a.kind != QV_CLOSE && a.span != b.span)) return false;
  if (a.kind == QV_OPEN) {
    return a.flag == b.flag &&
           (loosely || (a.span_open == b.span_open && a.span_close == b.span_close));
  }
  if (a.kind == QV_CLOSE) return a.flag == b.flag && (loosely || a.span == b.span);
  return text_of(a, a_text) == text_of(b, b_text) &&
         (loosely || a.kind != QV_PUNCT || a.flag == b.flag);
}

// One fn item, read by its top-level trees: outer attributes, a visibility,
// qualifiers other than `async`, `fn`, a name, generics, the parameters'
// group, `->` and the result type, a where clause, then the body, a brace
// group (or `;` where the input had none) with nothing after it. Returns
// the index of the body's QV_OPEN entry, or of the `;`.
inline size_t check_fn_item(const char* who, const std::vector<qv_token>& flat,
                            std::string_view text) {
  size_t begin = 0, end = flat.size();
  while (begin < end && flat[begin].kind == QV_OPEN && flat[begin].flag == QV_NONE &&
         next_tree(flat, begin) == end) {
    ++begin;
    --end;
  }
  size_t i = begin;
  auto at = [&](size_t k) -> const qv_token* { return k < end ? &flat[k] : nullptr; };
  while (at(i) && is_punct(flat[i], text, '#')) {
    if (!at(i + 1) || flat[i + 1].kind != QV_OPEN || flat[i + 1].flag != QV_BRACKET)
      fail(who, "output: `#` without an attribute");
    i = next_tree(flat, i + 1);
  }
  if (at(i) && is_word(flat[i], text, "pub")) {
    ++i;
    if (at(i) && flat[i].kind == QV_OPEN && flat[i].flag == QV_PAREN) i = next_tree(flat, i);
  } else if (at(i) && flat[i].kind == QV_OPEN && flat[i].flag == QV_NONE) {
    i = next_tree(flat, i);  // `$vis:vis`
  }
  while (at(i) && (is_word(flat[i], text, "const") || is_word(flat[i], text, "unsafe") ||
                   is_word(flat[i], text, "safe") || is_word(flat[i], text, "extern") ||
                   flat[i].kind == QV_LITERAL)) {
    ++i;
  }
  if (!at(i) || !is_word(flat[i], text, "fn")) fail(who, "output: no `fn` after the head");
  if (!at(i + 1) || flat[i + 1].kind != QV_IDENT) fail(who, "output: no name after `fn`");
  i += 2;
  size_t angles = 0, body = end;
  bool params = false, arrow = false;
  for (; i < end; i = next_tree(flat, i)) {
    const qv_token& t = flat[i];
    if (is_punct(t, text, '<')) ++angles;
    if (is_punct(t, text, '>') && !(i > 0 && is_punct(flat[i - 1], text, '-')) && angles > 0)
      --angles;
    if (angles > 0) continue;
    if (!params && t.kind == QV_OPEN) {
      if (t.flag != QV_PAREN) fail(who, "output: the parameters are not a parenthesized group");
      params = true;
      const size_t after = next_tree(flat, i);
      if (!at(after + 1) || !is_punct(flat[after], text, '-') ||
          !is_punct(flat[after + 1], text, '>')) {
        fail(who, "output: no `->` after the parameters");
      }
      arrow = true;
      continue;
    }
    if ((t.kind == QV_OPEN && t.flag == QV_BRACE) || is_punct(t, text, ';')) {
      body = i;
      break;
    }
  }
  if (!params || !arrow) fail(who, "output: no parameters");
  if (body == end) fail(who, "output: no body");
  if (next_tree(flat, body) != end) fail(who, "output: tokens after the body");
  return body;
}

// An output as a host reads it: the held trees in place, over one text.
struct Expansion {
  std::vector<qv_token> flat;
  std::string text;
  bool compile_error = false;
};

// The contract on an expansion's output, given what the host sent: exactly
// one compile error, the held trees not named; or one fn item whose body
// holds the held trees once, unchanged and spans and all, as the whole
// contents of the async block, under the input's inner attributes.
inline Expansion check_expansion(const char* who, const HeldItem& item,
                                 const std::vector<qv_token>& input, size_t item_begin,
                                 std::string_view input_text, const std::vector<qv_token>& output,
                                 std::string_view output_text) {
  std::vector<size_t> held_at;
  Expansion e;
  e.flat = flatten(input, item_begin + item.opaque, item.held, output, input_text.size(), held_at);
  e.text = std::string(input_text) + std::string(output_text);
  const std::vector<qv_token>& flat = e.flat;
  const std::string& text = e.text;
  if (is_compile_error(flat, text)) {
    if (!held_at.empty()) fail(who, "a compile error that carries the body");
    e.compile_error = true;
    return e;
  }
  const size_t body = check_fn_item(who, flat, text);
  if (!item.has_body) return e;
  if (held_at.size() != 1) fail(who, "the held body is not in the output exactly once");
  if (flat[body].kind != QV_OPEN) fail(who, "a held body came back without a body");
  const qv_token& b = flat[body];
  if (b.span != item.body.span) fail(who, "the new body does not carry the input body's span");
  for (size_t k = 0; k < item.head.size(); ++k) {
    if (body + 1 + k >= flat.size() ||
        !same_entry(flat[body + 1 + k], item.head[k], text, input_text, true)) {
      fail(who, "the inner attributes do not lead the new body");
    }
  }
  // The async block: a brace group whose contents are exactly the held
  // trees, after `async move`, inside the new body.
  const size_t at = held_at[0];
  const size_t block = at - 1;
  if (at == 0 || flat[block].kind != QV_OPEN || flat[block].flag != QV_BRACE ||
      next_tree(flat, block) != at + item.held.size() + 1) {
    fail(who, "the held trees are not the whole of a brace group");
  }
  if (block < body + 3 || !is_word(flat[block - 2], text, "async") ||
      !is_word(flat[block - 1], text, "move") || next_tree(flat, body) <= block) {
    fail(who, "the held trees are not an async block of the new body");
  }
  if (flat[block].span != item.body.span)
    fail(who, "the async block's braces lost the body's span");
  for (size_t k = 0; k < item.held.size(); ++k) {
    if (!same_entry(flat[at + k], item.held[k], text, input_text)) {
      fail(who, "a held tree came back changed");
    }
  }
  return e;
}

}  // namespace fuzz
