/*
 * Turns a Rust source text into the input qv_expand takes, and can make that call to check the
 * outcome. make_invocation() lexes the text, finds the first item carrying the attribute and
 * splits its tokens into arguments and item. expands_cleanly() hands qv_expand a sink that records
 * the result, then judges the record.
 */
#include "invocation.h"

#include <stdexcept>

#include "attribute.h"
#include "lexer.h"
#include "stream_host.h"
#include "syntax/token.h"
#include "token_pool.h"

namespace quorvel::bench {

Invocation make_invocation(std::string name, std::string source) {
  Invocation inv;
  inv.name = std::move(name);
  // Copied, because the next line moves the parameter into the pool.
  inv.source = source;
  inv.pool = std::make_shared<cli::TokenPool>(std::move(source));
  cli::LexError error;
  if (!cli::lex(*inv.pool, error)) {
    throw std::runtime_error(inv.name + ": lexing error at byte " + std::to_string(error.offset) +
                             ": " + error.message);
  }
  const auto& toks = inv.pool->tokens;
  inv.lexed_tokens = toks.size();
  const auto count = static_cast<uint32_t>(toks.size());
  const std::string& text = inv.pool->text();
  syntax::TokenBuffer loaded;
  if (!stream::append(toks.data(), count, text.data(), text.size(), 0, loaded)) {
    throw std::runtime_error(inv.name + ": malformed token stream");
  }
  for (uint32_t i = 0; i < count; i = loaded.tree_end(i)) {
    cli::QuorvelAttribute attr;
    if (!cli::is_outer_attribute(loaded, i, count) ||
        !cli::match_quorvel_attribute(loaded, i, attr)) {
      continue;
    }
    // The same layout as the command-line expander's: arguments, then the
    // item's tokens around the attribute.
    const uint32_t end = cli::item_end(loaded, i, count);
    // For `#[inline] #[quorvel(Sync)] async fn f() {}` the three parts are `Sync`, `#[inline]` and
    // `async fn f() {}`.
    inv.tokens.assign(toks.begin() + attr.args_begin, toks.begin() + attr.args_end);
    inv.tokens.insert(inv.tokens.end(), toks.begin() + i, toks.begin() + attr.begin);
    inv.tokens.insert(inv.tokens.end(), toks.begin() + attr.end, toks.begin() + end);
    const size_t args_len = attr.args_end - attr.args_begin;
    // Taken only once the vector is full, since a later insert could move its storage.
    inv.input = cli::core_input(inv.tokens.data(), args_len, inv.tokens.size() - args_len,
                                text.data(), text.size(), toks[attr.begin].span);
    return inv;
  }
  throw std::runtime_error(inv.name + ": no #[quorvel] item");
}

namespace {

struct Check {
  int calls = 0;
  uint32_t status = 0;
  bool compile_error = false;
  std::string text;
};

void check_sink(void* context, const qv_output* out) {
  auto* c = static_cast<Check*>(context);
  ++c->calls;
  c->status = out->status;
  if (out->status != QV_OK) {
    // The output is valid only during this call, so the message has to be copied.
    c->text.assign(out->text, out->text_len);
    return;
  }
  // Fresh entries only: a reused entry is none of the shape's tokens.
  const stream::Entries v{out->tokens, out->len, out->text};
  for (size_t i = 0; i < out->len && !c->compile_error; ++i)
    c->compile_error = stream::is_compile_error(v, i);
}

}  // namespace

bool expands_cleanly(const Invocation& inv, std::string& why) {
  Check check;
  qv_expand(&inv.input, &check_sink, &check);
  // The call count is tested first: a sink that never ran leaves `status` at 0, which equals QV_OK
  // and would pass as success. `why` is left untouched on success.
  if (check.calls != 1) {
    why = "the sink was called " + std::to_string(check.calls) + " times";
  } else if (check.status != QV_OK) {
    why = "panic: " + check.text;
  } else if (check.compile_error) {
    why = "the expansion is a compile error";
  } else {
    return true;
  }
  return false;
}

}  // namespace quorvel::bench
