#include "lib.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi.h"
#include "diagnostics.h"
#include "expand.h"
#include "parse.h"
#include "syntax/host.h"
#include "syntax/parser.h"

namespace quorvel {

using namespace syntax;

void quorvel(TokenBuffer& tokens, TokenRange args, TokenRange item, OutputStream& out) {
  Tree tree(tokens);
  const SpanId call_site = call_site_span();
  Element parsed;

  AsyncItem function;
  if (auto error = parse_whole(
          tree, item.begin, item.end, call_site,
          [&](Parser& p) { return AsyncItem::parse(p, function); }, parsed)) {
    render(*error, out);
    return;
  }
  RecursionArgs arguments;
  if (auto error = parse_whole(
          tree, args.begin, args.end, call_site,
          [&](Parser& p) { return RecursionArgs::parse(p, arguments); }, parsed)) {
    render(*error, out);
    return;
  }
  expand(tree, function, arguments);
  print_item(tree, function, out);
}

bool load_input(const qv_input& input, TokenBuffer& tokens) {
  const uint64_t count = uint64_t{input.args_len} + input.item_len;
  std::vector<uint32_t> opens;
  // The expansion appends what it builds: room for that too.
  tokens.reserve(static_cast<uint32_t>(std::min<uint64_t>(count + count / 2 + 256, UINT32_MAX)));
  uint32_t stream_end = input.args_len;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == stream_end) {
      if (!opens.empty()) return false;
      stream_end = static_cast<uint32_t>(count);
    }
    const qv_token& q = input.tokens[i];
    Token t;
    t.span = q.span;
    t.origin = i;
    switch (q.kind) {
      case QV_IDENT:
      case QV_PUNCT:
      case QV_LITERAL:
        if (q.text_len == 0 || uint64_t{q.text_offset} + q.text_len > input.text_len) return false;
        t.kind = q.kind == QV_IDENT   ? TokenKind::Ident
                 : q.kind == QV_PUNCT ? TokenKind::Punct
                                      : TokenKind::Literal;
        t.text = std::string_view(input.text + q.text_offset, q.text_len);
        t.spacing = q.flag == QV_JOINT ? Spacing::Joint : Spacing::Alone;
        if (t.kind == TokenKind::Punct && q.text_len != 1) return false;
        tokens.push(t);
        break;
      case QV_OPEN:
        if (q.flag > QV_NONE) return false;
        t.kind = TokenKind::Open;
        t.delim = static_cast<Delim>(q.flag);
        t.span_open = q.span_open;
        t.span_close = q.span_close;
        opens.push_back(tokens.push(t));
        break;
      case QV_CLOSE: {
        if (opens.empty()) return false;
        uint32_t open = opens.back();
        opens.pop_back();
        t.kind = TokenKind::Close;
        t.delim = tokens[open].delim;
        t.span = tokens[open].span_close;
        t.partner = open;
        tokens[open].partner = tokens.push(t);
        break;
      }
      default:
        return false;
    }
  }
  return opens.empty();
}

namespace {

// The output in the host encoding. A token or whole group that is an
// unchanged copy of an input tree becomes one QV_REUSE entry, so the host
// hands back its own token with every span it had.
class Encoder {
 public:
  Encoder(const TokenBuffer& tokens, uint32_t input_count)
      : tokens_(tokens), input_count_(input_count) {}

  void encode(const OutputStream& out) {
    for (const OutToken& t : out.tokens()) {
      switch (t.kind) {
        case TokenKind::Open:
          frames_.push_back({static_cast<uint32_t>(result_.size()), t.origin,
                             reusable_group(t) ? t.origin + 1 : kNoIndex});
          result_.push_back(entry(QV_OPEN, static_cast<uint8_t>(t.delim), out.text_of(t), t.span));
          break;
        case TokenKind::Close: {
          Frame f = frames_.back();
          frames_.pop_back();
          if (f.expect != kNoIndex && f.expect == tokens_[f.origin].partner) {
            result_.resize(f.start);
            add_child(reuse(f.origin, kNoIndex), f.origin);
          } else {
            result_.push_back(entry(QV_CLOSE, static_cast<uint8_t>(t.delim), {}, 0));
            spoil_parent();
          }
          break;
        }
        default:
          leaf(out, t);
      }
    }
  }

  // Marks the last reuse of each input tree.
  void mark_last_uses() {
    std::vector<bool> seen(input_count_, false);
    for (auto it = result_.rbegin(); it != result_.rend(); ++it) {
      if (it->kind != QV_REUSE || seen[it->source]) continue;
      seen[it->source] = true;
      it->flag = QV_REUSE_LAST;
    }
  }

  const std::vector<qv_token>& tokens() const { return result_; }
  const std::string& text() const { return text_; }

 private:
  struct Frame {
    uint32_t start;   // index of the QV_OPEN entry in result_
    uint32_t origin;  // the input group it copies, if any
    uint32_t expect;  // next input index an unchanged copy continues with
  };

  bool is_input(uint32_t origin) const { return origin < input_count_; }

  bool reusable_group(const OutToken& t) const {
    if (!is_input(t.origin)) return false;
    const Token& in = tokens_[t.origin];
    return in.kind == TokenKind::Open && in.delim == t.delim && in.span == t.span;
  }

  void leaf(const OutputStream& out, const OutToken& t) {
    if (is_input(t.origin)) {
      const Token& in = tokens_[t.origin];
      bool same_kind = in.kind == t.kind;
      bool same_spacing = t.kind != TokenKind::Punct || in.spacing == t.spacing;
      if (same_kind && same_spacing) {
        add_child(reuse(t.origin, t.span == in.span ? QV_NO_INDEX : t.span),
                  t.span == in.span ? t.origin : kNoIndex);
        return;
      }
    }
    uint8_t kind = t.kind == TokenKind::Ident   ? QV_IDENT
                   : t.kind == TokenKind::Punct ? QV_PUNCT
                                                : QV_LITERAL;
    uint8_t flag = t.kind == TokenKind::Punct && t.spacing == Spacing::Joint ? QV_JOINT : QV_ALONE;
    result_.push_back(entry(kind, flag, out.text_of(t), t.span));
    spoil_parent();
  }

  qv_token reuse(uint32_t origin, uint32_t span) {
    qv_token q{};
    q.kind = QV_REUSE;
    q.source = origin;
    q.span = span;
    return q;
  }

  // Appends a reused tree; `origin` continues the parent's copy when it is
  // the input tree that comes next there.
  void add_child(const qv_token& q, uint32_t origin) {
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

  void spoil_parent() {
    if (!frames_.empty()) frames_.back().expect = kNoIndex;
  }

  qv_token entry(uint8_t kind, uint8_t flag, std::string_view text, SpanId span) {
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

  const TokenBuffer& tokens_;
  uint32_t input_count_;
  std::vector<Frame> frames_;
  std::vector<qv_token> result_;
  std::string text_;
};

}  // namespace

}  // namespace quorvel

// Total by construction: the try block only builds the result, each handler
// only keeps what it needs without copying (a moved string, the exception
// object kept alive for its what()), and the sink is called once, after it.
extern "C" void qv_expand(const qv_input* input, qv_sink sink, void* context) noexcept {
  using namespace quorvel;
  qv_output output{};
  output.status = QV_PANIC;
  // Constructed inside the try block: a token buffer allocates when made.
  std::optional<syntax::TokenBuffer> tokens;
  std::optional<Encoder> encoder;
  std::string message;
  std::exception_ptr keep_alive;
  std::string_view what;
  try {
    tokens.emplace();
    if (!load_input(*input, *tokens)) {
      what = "quorvel: malformed token stream from the host";
    } else {
      const syntax::HostConnection connection{input->call_site};
      syntax::HostCall call(connection);
      syntax::OutputStream out;
      quorvel::quorvel(*tokens, {0, input->args_len},
                       {input->args_len, input->args_len + input->item_len}, out);
      encoder.emplace(*tokens, input->args_len + input->item_len);
      encoder->encode(out);
      encoder->mark_last_uses();
      output.status = QV_OK;
      output.tokens = encoder->tokens().data();
      output.len = encoder->tokens().size();
      output.text = encoder->text().data();
      output.text_len = encoder->text().size();
    }
  } catch (Panic& panic) {
    message = std::move(panic.message);
    what = message;
  } catch (const std::exception& e) {
    keep_alive = std::current_exception();
    if (const char* text = e.what()) what = text;
  } catch (...) {
    output.status = QV_PANIC_NO_TEXT;
  }
  if (output.status == QV_PANIC) {
    output.text = what.data();
    output.text_len = what.size();
  }
  sink(context, &output);
}
