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
    inv.input.tokens = inv.tokens.data();
    inv.input.args_len = static_cast<uint32_t>(attr.args_end - attr.args_begin);
    inv.input.item_len = static_cast<uint32_t>(inv.tokens.size() - inv.input.args_len);
    inv.input.text = inv.pool->text().data();
    inv.input.text_len = inv.pool->text().size();
    inv.input.call_site = toks[attr.begin].span;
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
  for (size_t i = 0; i < out->len; ++i) {
    const qv_token& t = out->tokens[i];
    if (t.kind == QV_IDENT &&
        std::string_view(out->text + t.text_offset, t.text_len) == "compile_error") {
      c->compile_error = true;
    }
  }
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
