// A body the host holds back (abi.h's QV_OPAQUE) against the same body sent
// in full, through qv_expand, as the Rust host makes the input: the item's
// last tree, a brace group (looked for through invisible groups around the
// item and around it), is sent as its braces, its leading inner attributes
// and one QV_OPAQUE entry. With the held-back trees spliced back where the
// output reuses that entry, the output must be that of the full input,
// entry for entry (kinds, texts, spacing and spans), but for two things:
// - the async block is the body exactly as the host gave it: its own group
//   without inner attributes, else the body's trees in braces that carry
//   the body's whole span (the full body may come back printed, with the
//   same texts, re-spaced);
// - a syntax error that only the full body holds is gone (the grammar
//   reads no body, so a full one gives none either: counted, expected 0).
//
// Inputs: the golden inputs, and the conformance corpus when
// QUORVEL_CORPUS names its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abi.h"
#include "stream_host.h"
#include "support.h"

namespace quorvel {
namespace {

struct Captured {
  uint32_t status = QV_PANIC;
  std::vector<qv_token> tokens;
  std::string text;
};

Captured run(const qv_input& input) {
  Captured captured;
  qv_expand(
      &input,
      [](void* context, const qv_output* out) {
        auto* c = static_cast<Captured*>(context);
        c->status = out->status;
        c->tokens.assign(out->tokens, out->tokens + out->len);
        c->text.assign(out->text, out->text_len);
      },
      &captured);
  return captured;
}

// The input with the body held back, and where its entries come from.
struct HeldBack {
  std::vector<qv_token> tokens;
  std::vector<uint32_t> full_index;  // each entry's index in the full input
  uint32_t opaque = 0;               // the QV_OPAQUE entry
  uint32_t body = 0;                 // the body's QV_OPEN entry in the full input
  uint32_t held_begin = 0;           // the full input's entries it stands for
  uint32_t held_end = 0;
  std::vector<uint32_t> partner;  // of the full input
};

std::optional<HeldBack> hold_back(const qv_input& full) {
  HeldBack h;
  const uint32_t total = full.args_len + full.item_len;
  if (!stream::link_partners(full.tokens, total, h.partner)) return std::nullopt;
  const auto& partner = h.partner;
  auto is_open = [&](uint32_t i, uint8_t delim) {
    return full.tokens[i].kind == QV_OPEN && full.tokens[i].flag == delim;
  };
  uint32_t begin = full.args_len, end = total;
  while (begin < end && is_open(begin, QV_NONE) && partner[begin] == end - 1) {
    ++begin;
    --end;
  }
  if (begin == end) return std::nullopt;
  uint32_t body = begin;
  for (uint32_t i = begin; i < end; i = static_cast<uint32_t>(stream::tree_end(partner, i))) {
    body = i;
  }
  while (is_open(body, QV_NONE) && full.tokens[body + 1].kind == QV_OPEN &&
         stream::tree_end(partner, body + 1) == partner[body]) {
    ++body;
  }
  if (!is_open(body, QV_BRACE)) return std::nullopt;
  const uint32_t close = partner[body];
  auto is_punct = [&](uint32_t i, char c) {
    return full.tokens[i].kind == QV_PUNCT && full.tokens[i].text_len == 1 &&
           full.text[full.tokens[i].text_offset] == c;
  };
  uint32_t head = body + 1;
  while (head + 2 < close && is_punct(head, '#') && is_punct(head + 1, '!') &&
         is_open(head + 2, QV_BRACKET)) {
    head = partner[head + 2] + 1;
  }
  for (uint32_t i = 0; i < head; ++i) {
    h.tokens.push_back(full.tokens[i]);
    h.full_index.push_back(i);
  }
  h.opaque = static_cast<uint32_t>(h.tokens.size());
  h.tokens.push_back(stream::make_leaf(QV_OPAQUE, 0, 0, full.tokens[body].span_close));
  h.full_index.push_back(QV_NO_INDEX);
  for (uint32_t i = close; i < total; ++i) {
    h.tokens.push_back(full.tokens[i]);
    h.full_index.push_back(i);
  }
  h.body = body;
  h.held_begin = head;
  h.held_end = close;
  return h;
}

// The held-back output in the full input's indices: the QV_OPAQUE entry's
// reuse becomes a reuse of each tree it stands for.
std::vector<qv_token> splice(const HeldBack& h, const std::vector<qv_token>& output) {
  std::vector<qv_token> spliced;
  for (qv_token q : output) {
    if (q.kind != QV_REUSE) {
      spliced.push_back(q);
    } else if (q.source != h.opaque) {
      q.source = q.source < h.full_index.size() ? h.full_index[q.source] : QV_NO_INDEX;
      spliced.push_back(q);
    } else {
      for (uint32_t i = h.held_begin; i < h.held_end;
           i = static_cast<uint32_t>(stream::tree_end(h.partner, i))) {
        q.source = i;
        spliced.push_back(q);
      }
    }
  }
  return spliced;
}

// One entry of an output as the host rebuilds it, its text read out.
struct Line {
  uint8_t kind;
  uint8_t flag;
  uint32_t span, span_open, span_close;
  std::string text;
  bool operator==(const Line&) const = default;
  bool same_token(const Line& o) const { return kind == o.kind && text == o.text; }
  std::string show() const {
    return std::to_string(kind) + " " + std::to_string(flag) + " " + std::to_string(span) + " " +
           std::to_string(span_open) + " " + std::to_string(span_close) + " '" + text + "'";
  }
};

std::vector<Line> resolved(const qv_input& full, const std::vector<qv_token>& output,
                           const std::string& output_text, std::string& fault) {
  const qv_output out{QV_OK, output.data(), output.size(), output_text.data(), output_text.size()};
  std::vector<qv_token> flat;
  const auto base = static_cast<uint32_t>(full.text_len);
  fault = stream::resolve_output(full.tokens, full.args_len + full.item_len, out, base,
                                 UINT32_MAX - 1, flat);
  const std::string text = std::string(full.text, full.text_len) + output_text;
  std::vector<Line> lines;
  for (const qv_token& t : flat) {
    lines.push_back({t.kind, t.flag, t.span, t.span_open, t.span_close,
                     text.substr(t.text_offset, t.text_len)});
  }
  return lines;
}

qv_token reuse(uint32_t source) {
  qv_token q = stream::make_leaf(QV_REUSE, 0, 0, QV_NO_INDEX);
  q.source = source;
  return q;
}

// The async block, `async move { .. }`: its first and one past its last line.
std::optional<std::pair<size_t, size_t>> async_block(const std::vector<Line>& lines) {
  for (size_t k = 0; k + 2 < lines.size(); ++k) {
    if (lines[k].kind != QV_IDENT || lines[k].text != "async" || lines[k + 1].text != "move" ||
        lines[k + 2].kind != QV_OPEN) {
      continue;
    }
    size_t depth = 0;
    for (size_t e = k + 2; e < lines.size(); ++e) {
      if (lines[e].kind == QV_OPEN) ++depth;
      if (lines[e].kind == QV_CLOSE && --depth == 0) return std::pair{k + 2, e + 1};
    }
  }
  return std::nullopt;
}

// The async block as the host gave the body: its own group, or the held
// trees in braces with the body's whole span.
std::vector<Line> given_body(const qv_input& full, const HeldBack& h) {
  std::string fault;
  if (h.held_begin == h.body + 1) return resolved(full, {reuse(h.body)}, "", fault);
  std::vector<qv_token> trees;
  for (uint32_t i = h.held_begin; i < h.held_end;
       i = static_cast<uint32_t>(stream::tree_end(h.partner, i))) {
    trees.push_back(reuse(i));
  }
  std::vector<Line> lines = resolved(full, trees, "", fault);
  const uint32_t span = full.tokens[h.body].span;
  lines.insert(lines.begin(), Line{QV_OPEN, QV_BRACE, span, span, span, ""});
  lines.push_back(Line{QV_CLOSE, QV_BRACE, span, QV_NO_INDEX, QV_NO_INDEX, ""});
  return lines;
}

struct Comparison {
  size_t compared = 0;
  size_t body_errors = 0;  // the full body's syntax error, which the core no longer reads
  size_t respelled = 0;    // the full body came back printed, not as given
  std::vector<std::string> mismatches;
  void mismatch(const std::string& what) {
    if (mismatches.size() < 10) mismatches.push_back(what);
  }
};

void compare(const qv_input& full, Comparison& result) {
  const std::optional<HeldBack> h = hold_back(full);
  if (!h) return;
  qv_input held_input = full;
  held_input.tokens = h->tokens.data();
  held_input.item_len = static_cast<uint32_t>(h->tokens.size()) - full.args_len;
  const Captured whole = run(full);
  const Captured held = run(held_input);
  ++result.compared;
  if (whole.status != QV_OK || held.status != QV_OK) {
    result.mismatch("status " + std::to_string(whole.status) + " and " +
                    std::to_string(held.status) + ": " + held.text);
    return;
  }
  std::string fault;
  const auto expected = resolved(full, whole.tokens, whole.text, fault);
  if (!fault.empty()) result.mismatch("full body: " + fault);
  const auto got = resolved(full, splice(*h, held.tokens), held.text, fault);
  if (!fault.empty()) result.mismatch("held back: " + fault);
  if (got == expected) return;

  // A compile error at a held-back token is the full body's own.
  std::set<uint32_t> body_spans;
  for (uint32_t i = h->held_begin; i < h->held_end; ++i) {
    body_spans.insert(full.tokens[i].span);
    body_spans.insert(full.tokens[i].span_open);
  }
  const stream::Entries v{whole.tokens.data(), whole.tokens.size(), whole.text.data()};
  if (stream::is_compile_error(v, 0) && body_spans.count(whole.tokens[0].span)) {
    ++result.body_errors;
    return;
  }
  const auto full_block = async_block(expected);
  const auto held_block = async_block(got);
  if (full_block && held_block) {
    const auto [fb, fe] = *full_block;
    const auto [hb, he] = *held_block;
    const std::vector<Line> full_inside(expected.begin() + fb, expected.begin() + fe);
    const std::vector<Line> held_inside(got.begin() + hb, got.begin() + he);
    const bool same_around =
        std::equal(expected.begin(), expected.begin() + fb, got.begin(), got.begin() + hb) &&
        std::equal(expected.begin() + fe, expected.end(), got.begin() + he, got.end());
    const bool same_texts =
        std::equal(full_inside.begin(), full_inside.end(), held_inside.begin(), held_inside.end(),
                   [](const Line& a, const Line& b) { return a.same_token(b); });
    if (same_around && same_texts && held_inside == given_body(full, *h)) {
      ++result.respelled;
      return;
    }
  }
  size_t k = 0;
  while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
  result.mismatch("entry " + std::to_string(k) + ": " +
                  (k < expected.size() ? expected[k].show() : "end") + " against " +
                  (k < got.size() ? got[k].show() : "end"));
}

// Where an invisible group goes, as `macro_rules!` puts them: around the
// whole item (`$f:item`) or around its last tree (`$b:block`).
enum class Wrap { Nothing, Item, Body };

void compare_wrapped(const qv_input& full, Wrap wrap, Comparison& result) {
  if (wrap == Wrap::Nothing) return compare(full, result);
  std::vector<uint32_t> partner;
  const uint32_t total = full.args_len + full.item_len;
  if (full.item_len == 0 || !stream::link_partners(full.tokens, total, partner)) return;
  uint32_t first = full.args_len;
  if (wrap == Wrap::Body) {
    for (uint32_t i = first; i < total; i = static_cast<uint32_t>(stream::tree_end(partner, i))) {
      first = i;
    }
  }
  const uint32_t span = full.tokens[first].span;
  std::vector<qv_token> tokens(full.tokens, full.tokens + first);
  tokens.push_back(stream::make_open(QV_NONE, span, span, span));
  tokens.insert(tokens.end(), full.tokens + first, full.tokens + total);
  tokens.push_back(stream::make_close(QV_NONE, span));
  qv_input wrapped = full;
  wrapped.tokens = tokens.data();
  wrapped.item_len += 2;
  compare(wrapped, result);
}

void compare_text(const std::string& source, Wrap wrap, Comparison& result) {
  const std::string path = ::testing::TempDir() + "held_body_case.rs";
  std::ofstream(path, std::ios::binary) << source;
  ASSERT_TRUE(testing::for_each_invocation(
      path, [&](const qv_input& in) { compare_wrapped(in, wrap, result); }));
}

TEST(HeldBody, GivesTheOutputOfTheFullBody) {
  const std::vector<std::string> files = testing::expansion_inputs();
  Comparison result;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(
        testing::for_each_invocation(file, [&](const qv_input& in) { compare(in, result); }));
  }
  for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
  EXPECT_GT(result.compared, 0u);
  std::cout << "compared " << result.compared << " functions from " << files.size() << " files; "
            << result.body_errors << " with a body error only the full body gave, "
            << result.respelled << " whose full body came back printed\n";
}

// Small cases of each shape: inner attributes and `//!` docs held or not,
// invisible groups around the item or the body, an empty body, an error in
// the signature, a non-fn item, and a syntax error only the body holds,
// which neither form reports.
TEST(HeldBody, CasesOfEachShape) {
  struct Case {
    const char* source;
    size_t body_errors;
  };
  const Case cases[] = {
      {"#[quorvel] async fn f(x: &u8) -> u8 { let y = *x; y }", 0},
      {"#[quorvel] async fn f() {}", 0},
      {"#[quorvel] async fn f() { #![allow(unused)] }", 0},
      {"#[quorvel] async fn f(x: &u8) -> u8 { //! Doc.\n #![allow(unused)] let y = *x; y }", 0},
      {"#[quorvel] async fn f() { #[allow(unused)] let y = 1; }", 0},
      {"#[quorvel] async fn f(x: u8) -> u8 { { #![allow(unused)] } x }", 0},
      {"#[quorvel] async fn f(x: u8, ) -> u8 where { x }", 0},
      {"#[quorvel] async fn f(x u8) -> u8 { x }", 0},
      {"#[quorvel] async fn f() -> { let y = ; }", 0},
      {"#[quorvel] fn f() { let y = ; }", 0},
      {"#[quorvel] struct S { a: u8 }", 0},
      {"#[quorvel] async fn f() { let y = ; }", 0},
      {"#[quorvel] async fn f() { #![allow(unused)] let y = ; }", 0},
  };
  for (const Case& c : cases) {
    for (Wrap wrap : {Wrap::Nothing, Wrap::Item, Wrap::Body}) {
      SCOPED_TRACE(std::string(c.source) + ", wrapped " + std::to_string(static_cast<int>(wrap)));
      Comparison result;
      compare_text(c.source, wrap, result);
      EXPECT_EQ(result.compared, 1u);
      // An item wrapped whole is refused at its first token.
      if (wrap != Wrap::Item) {
        EXPECT_EQ(result.body_errors, c.body_errors);
      }
      for (const std::string& m : result.mismatches) ADD_FAILURE() << m;
    }
  }
}

}  // namespace
}  // namespace quorvel
