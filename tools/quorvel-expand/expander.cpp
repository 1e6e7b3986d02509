/*
 * Walks a token stream with a stack of frames, copying tokens to the output until it meets an
 * attribute of ours. The item is then laid out in input_ and sent to the core, whose answer the
 * sink copies into capture_ and resolve_output appends to the pool. If that output may hold
 * another of our attributes, it is loaded into tokens_ and scanned as a new frame before the outer
 * stream goes on; otherwise it goes straight to the result. tokens_ and pool_.tokens must have
 * equal lengths between items, so tokens that are not loaded are cut off the pool again.
 */
#include "expander.h"

#include <algorithm>
#include <stdexcept>

#include "attribute.h"
#include "stream_host.h"
#include "string_literal.h"

namespace quorvel::cli {
namespace {

// As the compiler's default recursion_limit: an expansion whose output
// keeps producing annotated items stops here instead of running forever.
constexpr unsigned kRecursionLimit = 128;

void capture_sink(void* context, const qv_output* output) {
  auto* c = static_cast<Expander::Capture*>(context);
  // Counted before the null test, so a null output still counts as a call. Only the first result
  // is kept; a second one just raises the count.
  if (++c->calls > 1 || output == nullptr) return;
  try {
    c->status = output->status;
    if (output->tokens != nullptr && output->status == QV_OK) {
      c->tokens.assign(output->tokens, output->tokens + output->len);
    }
    // Copied whatever the status, as the text of a QV_PANIC result is its message.
    if (output->text != nullptr) c->text.assign(output->text, output->text_len);
  } catch (...) {
    c->copy_failed = true;  // the sink must not unwind into the core
  }
}

}  // namespace

void Expander::load(uint32_t first) {
  const auto count = static_cast<uint32_t>(pool_.tokens.size() - first);
  if (!stream::append(pool_.tokens.data() + first, count, pool_.text().data(), pool_.text().size(),
                      first, tokens_)) {
    throw std::logic_error("malformed token stream");
  }
  // The pool's text starts with the source and grows behind it, so it may
  // move; the source does not.
  const std::string_view source = pool_.source();
  for (uint32_t k = first; k < tokens_.size(); ++k) {
    syntax::Token& t = tokens_[k];
    if (t.kind == syntax::TokenKind::Open || t.kind == syntax::TokenKind::Close) continue;
    const qv_token& q = pool_.tokens[k];
    // Summed in 64 bits so that a large offset does not wrap. With a source of 100 bytes, offset
    // 96 and length 4 give a view of it, while offset 98 and length 4 are interned.
    t.text = uint64_t{q.text_offset} + q.text_len <= source.size()
                 ? source.substr(q.text_offset, q.text_len)
                 : tokens_.intern(t.text);
  }
}

void Expander::run(ExpansionResult& result) {
  tokens_ = syntax::TokenBuffer();
  tokens_.reserve(static_cast<uint32_t>(pool_.tokens.size()));
  load(0);
  frames_.clear();
  groups_.clear();
  frames_.push_back({0, tokens_.size(), 0, 0, 0});
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.pos >= f.end) {
      frames_.pop_back();
      continue;
    }
    const uint32_t i = f.pos;
    // attrs_checked spares a run without ours from being read again at each later `#`: `#[a] #[b]`
    // at 0 sets it to 8, so the `#` at 4 is just copied.
    if (i >= f.attrs_checked && is_outer_attribute(tokens_, i, f.end)) {
      // A run of outer attributes: the first of ours takes the item, the
      // others stay on it.
      QuorvelAttribute attr;
      bool found = false;
      uint32_t j = i;
      while (is_outer_attribute(tokens_, j, f.end)) {
        if (!found) found = match_quorvel_attribute(tokens_, j, attr);
        j = tokens_.tree_end(j + 1);
      }
      f.attrs_checked = j;
      if (found) {
        // The first f.groups entries of groups_ belong to outer frames and point outside this one,
        // so only a group opened in this frame bounds the item.
        const uint32_t scope_end = groups_.size() > f.groups ? groups_.back() : f.end;
        const uint32_t end = std::max(item_end(tokens_, i, scope_end), j);
        const unsigned depth = f.depth;
        f.pos = end;  // `f` dangles once expand_item pushes a frame
        expand_item(i, attr, end, depth, result);
        continue;
      }
    }
    const syntax::Token& t = tokens_[i];
    if (t.kind == syntax::TokenKind::Open) groups_.push_back(t.partner);
    // Relies on a balanced stream: each Close takes off the entry its own Open pushed, which
    // leaves groups_ at f.groups when the frame ends.
    if (t.kind == syntax::TokenKind::Close) groups_.pop_back();
    result.output.push_back(pool_.tokens[i]);
    ++f.pos;
  }
}

void Expander::add_item_tokens(uint32_t from, uint32_t item_end, bool attrs_before) {
  const auto& toks = pool_.tokens;
  held_.clear();
  held_trees_.clear();
  // As the compiler host lays an item out: invisible groups around the
  // whole item (`$f:item`) are looked through; a fn item's last tree, a
  // brace group or invisible groups around one (`$b:block`), is its body.
  uint32_t begin = from;
  uint32_t end = item_end;
  auto one_invisible_group = [&](uint32_t b, uint32_t e) {
    return b < e && tokens_[b].is_open(syntax::Delim::None) && tokens_.tree_end(b) == e;
  };
  while (!attrs_before && one_invisible_group(begin, end)) {
    ++begin;
    --end;
  }
  uint32_t last = begin;
  for (uint32_t i = begin; i < end; i = tokens_.tree_end(i)) last = i;
  uint32_t body = QV_NO_INDEX;
  if (hold_bodies_ && last < end && is_fn_head(tokens_, begin, last)) {
    uint32_t open = last;
    while (tokens_[open].is_open(syntax::Delim::None) &&
           tokens_[open + 1].kind == syntax::TokenKind::Open &&
           tokens_.tree_end(open + 1) == tokens_[open].partner) {
      ++open;
    }
    if (tokens_[open].is_open(syntax::Delim::Brace)) body = open;
  }
  if (body == QV_NO_INDEX) {
    input_.insert(input_.end(), toks.begin() + from, toks.begin() + item_end);
    return;
  }
  const uint32_t close = tokens_[body].partner;
  uint32_t rest = body + 1;
  // Inner attributes stay visible to the core. For `{ #![a] x; }` with `{` at 10, `rest` moves
  // from 11 to 16 and the two entries before the `}` at 18 are held.
  while (rest + 2 < close && tokens_[rest].is_punct('#') && tokens_[rest + 1].is_punct('!') &&
         tokens_[rest + 2].is_open(syntax::Delim::Bracket)) {
    rest = tokens_.tree_end(rest + 2);
  }
  input_.insert(input_.end(), toks.begin() + from, toks.begin() + rest);
  // The index is that of the QV_OPAQUE entry pushed next, counted from the start of input_,
  // arguments included. The pointer waits until held_ is filled, since filling it can move its
  // storage.
  held_trees_.push_back({static_cast<uint32_t>(input_.size()), nullptr, close - rest});
  input_.push_back(stream::make_leaf(QV_OPAQUE, 0, 0, toks[body].span_close));
  input_.insert(input_.end(), toks.begin() + close, toks.begin() + item_end);
  held_.assign(toks.begin() + rest, toks.begin() + close);
  held_trees_.back().entries = held_.data();
}

void Expander::expand_item(uint32_t item_begin, const QuorvelAttribute& attr, uint32_t item_end,
                           unsigned depth, ExpansionResult& result) {
  const auto& toks = pool_.tokens;
  const SourceRange pound = pool_.span(toks[attr.begin].span);
  const SourceRange group = pool_.span(toks[attr.begin + 1].span);
  const uint32_t call_site =
      pool_.add_span({std::min(pound.lo, group.lo), std::max(pound.hi, group.hi)});
  // Items of the source have depth 0 and those of an expansion one more than its item, so depth
  // 128 is refused. run has already moved past the item, which is thus left out of the output.
  if (depth >= kRecursionLimit) {
    result.diagnostics.push_back(
        {pool_.span(call_site).lo, "recursion limit reached while expanding `#[quorvel]`"});
    ++result.internal_faults;
    return;
  }

  input_.clear();
  input_.insert(input_.end(), toks.begin() + attr.args_begin, toks.begin() + attr.args_end);
  // Outer attributes before ours stay on the item: `#[a] #[quorvel(x)] fn f() {}` gives the
  // argument `x` and the item `#[a] fn f() {}`.
  input_.insert(input_.end(), toks.begin() + item_begin, toks.begin() + attr.begin);
  add_item_tokens(attr.end, item_end, item_begin < attr.begin);
  const size_t args_len = attr.args_end - attr.args_begin;
  const qv_input input = core_input(input_.data(), args_len, input_.size() - args_len,
                                    pool_.text().data(), pool_.text().size(), call_site);

  // capture_ is reused between calls, and a count left over would make the next result look like a
  // second one.
  capture_.calls = 0;
  capture_.copy_failed = false;
  capture_.status = 0;
  capture_.tokens.clear();
  capture_.text.clear();
  expand_(&input, &capture_sink, &capture_);
  ++result.expansions;

  if (capture_.calls == 0) return fault(call_site, "the expansion returned no result", result);
  if (capture_.calls > 1)
    return fault(call_site, "the expansion returned more than one result", result);
  if (capture_.copy_failed) return fault(call_site, "out of memory copying the result", result);
  switch (capture_.status) {
    case QV_OK:
      break;
    case QV_PANIC:
      return fault(call_site, capture_.text, result);
    case QV_PANIC_NO_TEXT:
      return fault(call_site, "", result);
    default:
      return fault(call_site, "unknown result status " + std::to_string(capture_.status), result);
  }
  const auto out_begin = static_cast<uint32_t>(pool_.tokens.size());
  const uint32_t text_base = pool_.add_text(capture_.text);
  const qv_output output{QV_OK, capture_.tokens.data(), capture_.tokens.size(),
                         capture_.text.data(), capture_.text.size()};
  const std::string error = stream::resolve_output(input_.data(), input_.size(), output, text_base,
                                                   pool_.span_count(), pool_.tokens, held_trees_);
  if (!error.empty()) {
    // Drops whatever was appended before the error; otherwise the next load would put entries at
    // other indices than the pool's.
    pool_.tokens.resize(out_begin);
    return fault(call_site, "malformed expansion output: " + error, result);
  }
  const auto out_end = static_cast<uint32_t>(pool_.tokens.size());
  report_compile_errors(out_begin, out_end, result);
  if (!names_quorvel(out_begin, out_end)) {
    // No attribute of ours in it: it goes out as it is, and leaves the pool.
    result.output.insert(result.output.end(), pool_.tokens.begin() + out_begin, pool_.tokens.end());
    // Only tokens are removed; the pool's text stays, as the copied entries still refer to it by
    // offset.
    pool_.tokens.resize(out_begin);
    return;
  }
  load(out_begin);
  frames_.push_back({out_begin, out_end, out_begin, groups_.size(), depth + 1});
}

// A cheap filter that may say yes too often, as for a call of `quorvel::f`, which costs only a
// scan; a wrong no would leave an attribute unexpanded.
bool Expander::names_quorvel(size_t begin, size_t end) const {
  for (size_t k = begin; k < end; ++k) {
    const qv_token& t = pool_.tokens[k];
    if (t.kind != QV_IDENT) continue;
    const std::string_view name = pool_.text_of(t);
    if (name != "quorvel" && name != "r#quorvel") continue;
    // Not the lifetime `'quorvel` the expansion declares.
    if (k == begin || pool_.tokens[k - 1].kind != QV_PUNCT ||
        pool_.text_of(pool_.tokens[k - 1]) != "'") {
      return true;
    }
  }
  return false;
}

void Expander::report_compile_errors(size_t begin, size_t end, ExpansionResult& result) {
  const stream::Entries v{pool_.tokens.data(), end, pool_.text().data()};
  for (size_t i = begin; i + stream::kCompileErrorLen <= end; ++i) {
    if (!stream::is_compile_error(v, i)) continue;
    const std::string_view literal = v.text_of(i + stream::kCompileErrorMessage);
    if (!unescape_string_literal(literal, message_)) message_.assign(literal);
    result.diagnostics.push_back({pool_.span(v.toks[i].span).lo, message_});
    ++result.compile_errors;
    // The loop's own ++i adds the last step, so the scan resumes right behind the match.
    i += stream::kCompileErrorLen - 1;
  }
}

void Expander::fault(uint32_t call_site, std::string_view text, ExpansionResult& result) {
  result.diagnostics.push_back({pool_.span(call_site).lo, "internal fault: " + std::string(text)});
  ++result.internal_faults;
}

}  // namespace quorvel::cli
