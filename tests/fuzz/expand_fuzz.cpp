// libFuzzer target: any bytes as the item of one `#[quorvel]` invocation,
// its body held back as the compiler host holds it (host_oracle.h). The
// expansion must never fault, and what it emits must be what a host accepts
// and one fn item carrying the held body that reads back as one, or one
// compile-error invocation. Where the bytes are fn items themselves, the
// parser must print them back losslessly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "abi.h"
#include "host_oracle.h"
#include "lexer.h"
#include "lib.h"
#include "stream_host.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "syntax/verify.h"
#include "token_pool.h"

namespace {

struct Captured {
  uint32_t status = QV_PANIC;
  std::vector<qv_token> tokens;
  std::string text;
};

void capture(void* context, const qv_output* out) {
  auto* c = static_cast<Captured*>(context);
  c->status = out->status;
  c->tokens.assign(out->tokens, out->tokens + out->len);
  c->text.assign(out->text, out->text_len);
}

// Reads the whole stream as function items, each verified; false when it
// is not that.
bool parse_fn_items(quorvel::syntax::Tree& tree, std::vector<quorvel::syntax::NodeId>& items) {
  quorvel::syntax::Parser parser(tree, 0, tree.tokens().size(), 0);
  while (!parser.at_end()) {
    if (!quorvel::syntax::parse_fn_item(parser)) return false;
    items.push_back(parser.last().as_node());
  }
  if (parser.leftover()) return false;
  for (const quorvel::syntax::NodeId item : items) {
    if (auto fault = quorvel::syntax::verify(tree, item)) {
      std::fprintf(stderr, "parsed tree: %s\n", fault->c_str());
      std::abort();
    }
  }
  return true;
}

bool reads_back_as_item(const std::vector<qv_token>& entries, const std::string& text) {
  const quorvel::stream::Entries flat{entries.data(), entries.size(), text.data()};
  if (entries.size() == quorvel::stream::kCompileErrorLen &&
      quorvel::stream::is_compile_error(flat, 0)) {
    return true;
  }
  const qv_input input =
      quorvel::cli::core_input(entries.data(), 0, entries.size(), text.data(), text.size(), 0);
  quorvel::syntax::TokenBuffer tokens;
  if (!quorvel::load_input(input, tokens)) return false;
  quorvel::syntax::Tree tree(tokens);
  std::vector<quorvel::syntax::NodeId> items;
  return parse_fn_items(tree, items) && items.size() == 1;
}

// Function items that parse print back as the same tokens with the same
// spans.
bool parsed_items_print_back(const qv_token* entries, size_t count, const std::string& text) {
  const qv_input input = quorvel::cli::core_input(entries, 0, count, text.data(), text.size(), 0);
  quorvel::syntax::TokenBuffer tokens;
  if (!quorvel::load_input(input, tokens)) return true;
  quorvel::syntax::Tree tree(tokens);
  std::vector<quorvel::syntax::NodeId> items;
  if (!parse_fn_items(tree, items)) return true;  // not function items: nothing to check
  quorvel::syntax::OutputStream out;
  for (const quorvel::syntax::NodeId item : items) quorvel::syntax::print(tree, item, out);
  if (out.tokens().size() != tokens.size()) return false;
  for (uint32_t i = 0; i < tokens.size(); ++i) {
    const auto& printed = out.tokens()[i];
    if (printed.kind != tokens[i].kind) return false;
    if (printed.kind == quorvel::syntax::TokenKind::Close) continue;  // the group carries the spans
    if (printed.span != tokens[i].span) return false;
    if (printed.kind != quorvel::syntax::TokenKind::Open &&
        out.text_of(printed) != tokens[i].text) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::cli::TokenPool pool(std::string(reinterpret_cast<const char*>(data), size));
  quorvel::cli::LexError error;
  if (!quorvel::cli::lex(pool, error)) return 0;  // nothing would reach the core
  if (!parsed_items_print_back(pool.tokens.data(), pool.tokens.size(), pool.text())) {
    std::fprintf(stderr, "parsed fn items do not print back as they were\n");
    std::abort();
  }
  const uint32_t call_site = pool.add_span({0, 0});
  const fuzz::HeldItem item = fuzz::hold_body(pool.tokens, pool.text());
  const qv_input input = quorvel::cli::core_input(
      item.sent.data(), 0, item.sent.size(), pool.text().data(), pool.text().size(), call_site);
  Captured out;
  qv_expand(&input, capture, &out);
  if (out.status != QV_OK) {
    std::fprintf(stderr, "internal fault: %s\n", out.text.c_str());
    std::abort();
  }
  std::vector<qv_token> flat;
  const qv_output output{out.status, out.tokens.data(), out.tokens.size(), out.text.data(),
                         out.text.size()};
  const quorvel::stream::HeldTrees held[] = {
      {static_cast<uint32_t>(item.opaque), item.held.data(), item.held.size()}};
  const std::string malformed = quorvel::stream::resolve_output(
      item.sent.data(), item.sent.size(), output, static_cast<uint32_t>(pool.text().size()),
      pool.span_count(), flat,
      item.has_body ? std::span(held) : std::span<const quorvel::stream::HeldTrees>());
  if (!malformed.empty()) {
    std::fprintf(stderr, "malformed output: %s\n", malformed.c_str());
    std::abort();
  }
  fuzz::check_expansion("expand_fuzz", item, item.sent, 0, pool.text(), out.tokens, out.text);
  if (!reads_back_as_item(flat, pool.text() + out.text)) {
    std::fprintf(stderr, "the output does not read back as a function item\n");
    std::abort();
  }
  return 0;
}
