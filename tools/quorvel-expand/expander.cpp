#include "expander.h"

#include <algorithm>

#include "attribute.h"
#include "item_extent.h"
#include "string_literal.h"
#include "syntax/token.h"
#include "token_view.h"

namespace quorvel::cli {
namespace {

// As the compiler's default recursion_limit: an expansion whose output
// keeps producing annotated items stops here instead of running forever.
constexpr unsigned kRecursionLimit = 128;

void capture_sink(void* context, const qv_output* output) {
  auto* c = static_cast<Expander::Capture*>(context);
  if (++c->calls > 1 || output == nullptr) return;
  try {
    c->status = output->status;
    if (output->tokens != nullptr && output->status == QV_OK) {
      c->tokens.assign(output->tokens, output->tokens + output->len);
    }
    if (output->text != nullptr) c->text.assign(output->text, output->text_len);
  } catch (...) {
    c->copy_failed = true;  // the sink must not unwind into the core
  }
}

}  // namespace

void Expander::run(size_t begin, size_t end, ExpansionResult& result) {
  frames_.clear();
  frames_.push_back({begin, end, begin, 0});
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.pos >= f.end) {
      frames_.pop_back();
      continue;
    }
    const size_t i = f.pos;
    const TokenView v{pool_.tokens.data(), f.end, pool_.text().data()};
    if (i >= f.attrs_checked && v.is_outer_attribute(i)) {
      // A run of outer attributes: the first of ours takes the item, the
      // others stay on it.
      QuorvelAttribute attr;
      bool found = false;
      size_t j = i;
      while (j < f.end && v.is_outer_attribute(j)) {
        if (!found) found = match_quorvel_attribute(v, j, attr);
        j = v.next_tree(j + 1);
      }
      f.attrs_checked = j;
      if (found) {
        const size_t item_end = find_item_end(v.toks, f.end, v.text, i);
        const unsigned depth = f.depth;
        f.pos = item_end;  // `f` dangles once expand_item pushes a frame
        expand_item(i, attr.begin, attr.end, attr.args_begin, attr.args_end, item_end, depth,
                    result);
        continue;
      }
    }
    result.output.push_back(pool_.tokens[i]);
    ++f.pos;
  }
}

void Expander::expand_item(size_t item_begin, size_t attr_begin, size_t attr_end, size_t args_begin,
                           size_t args_end, size_t item_end, unsigned depth,
                           ExpansionResult& result) {
  const auto& toks = pool_.tokens;
  const SourceRange pound = pool_.span(toks[attr_begin].span);
  const SourceRange group = pool_.span(toks[attr_begin + 1].span);
  const uint32_t call_site =
      pool_.add_span({std::min(pound.lo, group.lo), std::max(pound.hi, group.hi)});
  if (depth >= kRecursionLimit) {
    result.diagnostics.push_back(
        {pool_.span(call_site).lo, "recursion limit reached while expanding `#[quorvel]`"});
    ++result.internal_faults;
    return;
  }

  input_.clear();
  input_.insert(input_.end(), toks.begin() + args_begin, toks.begin() + args_end);
  input_.insert(input_.end(), toks.begin() + item_begin, toks.begin() + attr_begin);
  input_.insert(input_.end(), toks.begin() + attr_end, toks.begin() + item_end);
  const size_t args_len = args_end - args_begin;
  const qv_input input = core_input(input_.data(), args_len, input_.size() - args_len,
                                    pool_.text().data(), pool_.text().size(), call_site);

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
  const size_t out_begin = pool_.tokens.size();
  const std::string error = materialize();
  if (!error.empty()) {
    pool_.tokens.resize(out_begin);
    return fault(call_site, "malformed expansion output: " + error, result);
  }
  const size_t out_end = pool_.tokens.size();
  report_compile_errors(out_begin, out_end, result);
  frames_.push_back({out_begin, out_end, out_begin, depth + 1});
}

std::string Expander::materialize() {
  auto& out = pool_.tokens;
  const uint32_t text_base = pool_.add_text(capture_.text);
  const size_t spans = pool_.span_count();
  auto bad_span = [&](uint32_t s) { return s >= spans; };
  opens_.clear();
  for (size_t k = 0; k < capture_.tokens.size(); ++k) {
    const qv_token& e = capture_.tokens[k];
    auto at = [k] { return " (entry " + std::to_string(k) + ")"; };
    switch (e.kind) {
      case QV_IDENT:
      case QV_PUNCT:
      case QV_LITERAL: {
        if (e.text_len == 0 || e.text_offset > capture_.text.size() ||
            e.text_len > capture_.text.size() - e.text_offset) {
          return "token text out of range" + at();
        }
        if (e.kind == QV_PUNCT &&
            (e.text_len != 1 || !syntax::is_punct_char(capture_.text[e.text_offset]) ||
             e.flag > QV_JOINT)) {
          return "invalid punct" + at();
        }
        if (bad_span(e.span)) return "unknown span handle" + at();
        out.push_back(make_leaf(e.kind, text_base + e.text_offset, e.text_len, e.span,
                                e.kind == QV_PUNCT ? e.flag : uint8_t{0}));
        break;
      }
      case QV_OPEN:
        if (e.flag > QV_NONE) return "invalid delimiter" + at();
        if (bad_span(e.span) || bad_span(e.span_open) || bad_span(e.span_close)) {
          return "unknown span handle" + at();
        }
        opens_.push_back(out.size());
        out.push_back(make_open(e.flag, e.span, e.span_open, e.span_close));
        break;
      case QV_CLOSE: {
        if (opens_.empty() || out[opens_.back()].flag != e.flag) return "unbalanced group" + at();
        const qv_token& o = out[opens_.back()];
        out.push_back(make_close(o.flag, o.span_close));
        opens_.pop_back();
        break;
      }
      case QV_REUSE: {
        const size_t src = e.source;
        if (src >= input_.size() || input_[src].kind == QV_CLOSE || input_[src].kind > QV_CLOSE) {
          return "reused index out of range" + at();
        }
        if (e.span != QV_NO_INDEX && bad_span(e.span)) return "unknown span handle" + at();
        const TokenView in{input_.data(), input_.size(), pool_.text().data()};
        const size_t first = out.size();
        out.insert(out.end(), input_.begin() + src, input_.begin() + in.next_tree(src));
        if (e.span != QV_NO_INDEX) {
          // A respanned group takes the span on both delimiters, as
          // proc_macro's Group::set_span does; its contents keep theirs.
          qv_token& t = out[first];
          t.span = e.span;
          if (t.kind == QV_OPEN) {
            t.span_open = t.span_close = e.span;
            out.back().span = e.span;
          }
        }
        break;
      }
      default:
        return "unknown token kind " + std::to_string(e.kind) + at();
    }
  }
  if (!opens_.empty()) return "unclosed group";
  return "";
}

void Expander::report_compile_errors(size_t begin, size_t end, ExpansionResult& result) {
  const TokenView v{pool_.tokens.data(), end, pool_.text().data()};
  for (size_t i = begin; i + 10 <= end; ++i) {
    if (!v.is_compile_error(i)) continue;
    const std::string_view literal = v.text_of(i + 8);
    if (!unescape_string_literal(literal, message_)) message_.assign(literal);
    result.diagnostics.push_back({pool_.span(v.toks[i].span).lo, message_});
    ++result.compile_errors;
    i += 9;
  }
}

void Expander::fault(uint32_t call_site, std::string_view text, ExpansionResult& result) {
  result.diagnostics.push_back({pool_.span(call_site).lo, "internal fault: " + std::string(text)});
  ++result.internal_faults;
}

}  // namespace quorvel::cli
