#include "output_encoder.h"

namespace quorvel {

using namespace syntax;

namespace {

qv_token reuse(uint32_t origin, uint32_t span) {
  qv_token q{};
  q.kind = QV_REUSE;
  q.source = origin;
  q.span = span;
  return q;
}

}  // namespace

void OutputEncoder::encode(const OutputStream& out) {
  result_.reserve(out.tokens().size());
  for (const OutToken& t : out.tokens()) add(t);
  mark_last_uses();
}

void OutputEncoder::add(const OutToken& t) {
  switch (t.kind) {
    case TokenKind::Open:
      if (t.whole) {
        whole_group(t);
        break;
      }
      frames_.push_back({static_cast<uint32_t>(result_.size()), t.origin,
                         reusable_group(t) ? t.origin + 1 : kNoIndex});
      result_.push_back(entry(QV_OPEN, static_cast<uint8_t>(t.delim), {}, t.span));
      break;
    case TokenKind::Close: {
      Frame f = frames_.back();
      frames_.pop_back();
      if (f.expect != kNoIndex && f.expect == tokens_[f.origin].partner) {
        result_.resize(f.start);
        add_child(reuse(f.origin, QV_NO_INDEX), f.origin);
      } else {
        result_.push_back(entry(QV_CLOSE, static_cast<uint8_t>(t.delim), {}, 0));
        spoil_parent();
      }
      break;
    }
    default:
      leaf(t);
  }
}

// A group printed whole, as the buffer holds it from `t.origin` to its
// partner: the host's own tree when it is an input group with its span,
// otherwise its tokens one by one.
void OutputEncoder::whole_group(const OutToken& t) {
  if (reusable_group(t)) {
    add_child(reuse(t.origin, QV_NO_INDEX), t.origin);
    return;
  }
  const uint32_t end = tokens_[t.origin].partner;
  for (uint32_t i = t.origin; i <= end; ++i) {
    const Token& in = tokens_[i];
    OutToken o;
    o.kind = in.kind;
    o.delim = in.delim;
    o.spacing = in.spacing;
    o.text_len = static_cast<uint32_t>(in.text.size());
    o.text_data = in.text.data();
    o.span = in.span;
    o.origin = in.origin;
    add(o);
  }
}

bool OutputEncoder::reusable_group(const OutToken& t) const {
  if (!is_input(t.origin)) return false;
  const Token& in = tokens_[t.origin];
  return in.kind == TokenKind::Open && in.delim == t.delim && in.span == t.span;
}

void OutputEncoder::leaf(const OutToken& t) {
  // What the host kept goes back as its own, with its own spans: there is
  // nothing to spell out. Only input entries are opaque.
  if (t.kind == TokenKind::Opaque) {
    if (is_input(t.origin)) add_child(reuse(t.origin, QV_NO_INDEX), t.origin);
    return;
  }
  if (is_input(t.origin)) {
    const Token& in = tokens_[t.origin];
    const bool same_kind = in.kind == t.kind;
    const bool same_spacing = t.kind != TokenKind::Punct || in.spacing == t.spacing;
    if (same_kind && same_spacing) {
      const bool same_span = t.span == in.span;
      add_child(reuse(t.origin, same_span ? QV_NO_INDEX : t.span), same_span ? t.origin : kNoIndex);
      return;
    }
  }
  const uint8_t kind = t.kind == TokenKind::Ident   ? QV_IDENT
                       : t.kind == TokenKind::Punct ? QV_PUNCT
                                                    : QV_LITERAL;
  const uint8_t flag =
      t.kind == TokenKind::Punct && t.spacing == Spacing::Joint ? QV_JOINT : QV_ALONE;
  result_.push_back(entry(kind, flag, t.text(), t.span));
  spoil_parent();
}

// Appends a reused tree; `origin` continues the parent's copy when it is
// the input tree that comes next there.
void OutputEncoder::add_child(const qv_token& q, uint32_t origin) {
  result_.push_back(q);
  if (frames_.empty()) return;
  Frame& parent = frames_.back();
  if (parent.expect == kNoIndex) return;
  if (origin != parent.expect) {
    parent.expect = kNoIndex;
    return;
  }
  const Token& in = tokens_[origin];
  parent.expect = in.kind == TokenKind::Open ? in.partner + 1 : origin + 1;
}

void OutputEncoder::spoil_parent() {
  if (!frames_.empty()) frames_.back().expect = kNoIndex;
}

// A tree reused for the last time may be moved by the host.
void OutputEncoder::mark_last_uses() {
  std::vector<bool> seen(input_count_, false);
  for (auto it = result_.rbegin(); it != result_.rend(); ++it) {
    if (it->kind != QV_REUSE || seen[it->source]) continue;
    seen[it->source] = true;
    it->flag = QV_REUSE_LAST;
  }
}

qv_token OutputEncoder::entry(uint8_t kind, uint8_t flag, std::string_view text, SpanId span) {
  qv_token q{};
  q.kind = kind;
  q.flag = flag;
  q.text_offset = static_cast<uint32_t>(text_.size());
  q.text_len = static_cast<uint32_t>(text.size());
  q.span = span;
  q.span_open = q.span_close = span;
  q.source = QV_NO_INDEX;
  text_ += text;
  return q;
}

}  // namespace quorvel
