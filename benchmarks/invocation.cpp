#include "invocation.h"

#include <stdexcept>

#include "attribute.h"
#include "item_extent.h"
#include "lexer.h"
#include "token_pool.h"
#include "token_view.h"

namespace quorvel::bench {

Invocation make_invocation(std::string name, std::string source) {
  Invocation inv;
  inv.name = std::move(name);
  inv.source = source;
  inv.pool = std::make_shared<cli::TokenPool>(std::move(source));
  cli::LexError error;
  if (!cli::lex(*inv.pool, error)) {
    throw std::runtime_error(inv.name + ": lexing error at byte " + std::to_string(error.offset) +
                             ": " + error.message);
  }
  const auto& toks = inv.pool->tokens;
  inv.lexed_tokens = toks.size();
  const cli::TokenView v{toks.data(), toks.size(), inv.pool->text().data()};
  for (size_t i = 0; i < toks.size(); i = v.next_tree(i)) {
    cli::QuorvelAttribute attr;
    if (!v.is_outer_attribute(i) || !cli::match_quorvel_attribute(v, i, attr)) continue;
    // The same layout as the command-line expander's: arguments, then the
    // item's tokens around the attribute.
    const size_t end = cli::find_item_end(v.toks, v.len, v.text, i);
    inv.tokens.assign(toks.begin() + attr.args_begin, toks.begin() + attr.args_end);
    inv.tokens.insert(inv.tokens.end(), toks.begin() + i, toks.begin() + attr.begin);
    inv.tokens.insert(inv.tokens.end(), toks.begin() + attr.end, toks.begin() + end);
    const size_t args_len = attr.args_end - attr.args_begin;
    inv.input =
        cli::core_input(inv.tokens.data(), args_len, inv.tokens.size() - args_len,
                        inv.pool->text().data(), inv.pool->text().size(), toks[attr.begin].span);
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
    c->text.assign(out->text, out->text_len);
    return;
  }
  // Fresh entries only: a reused entry is none of the shape's tokens.
  const cli::TokenView v{out->tokens, out->len, out->text};
  for (size_t i = 0; i < out->len && !c->compile_error; ++i)
    c->compile_error = v.is_compile_error(i);
}

}  // namespace

bool expands_cleanly(const Invocation& inv, std::string& why) {
  Check check;
  qv_expand(&inv.input, &check_sink, &check);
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
