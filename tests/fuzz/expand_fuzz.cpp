// libFuzzer target: any bytes as the item under `#[quorvel]`. The expansion
// must never fault, and whatever it emits must read back as Rust items.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "abi.h"
#include "cli.h"
#include "lexer.h"
#include "lib.h"
#include "syntax/grammar.h"
#include "token_pool.h"

namespace {

// The output, lexed again, is a sequence of items (the function, or a
// compile-error invocation).
bool reads_back_as_items(const std::string& text) {
  quorvel::cli::TokenPool pool(text);
  quorvel::cli::LexError error;
  if (!quorvel::cli::lex(pool, error)) return false;
  qv_input input{};
  input.tokens = pool.tokens.data();
  input.item_len = static_cast<uint32_t>(pool.tokens.size());
  input.text = pool.text().data();
  input.text_len = pool.text().size();
  quorvel::syntax::TokenBuffer tokens;
  if (!quorvel::load_input(input, tokens)) return false;
  quorvel::syntax::Tree tree(tokens);
  quorvel::syntax::Parser parser(tree, 0, tokens.size(), 0);
  while (!parser.at_end()) {
    if (!quorvel::syntax::parse_item(parser)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source = "#[quorvel]\n";
  source.append(reinterpret_cast<const char*>(data), size);
  quorvel::cli::CliOutput io;
  int status = quorvel::cli::expand_source(source, "fuzz.rs", false, io);
  if (status == 2) return 0;  // not lexable: nothing reached the core
  if (io.err.find("internal fault") != std::string::npos) {
    std::fprintf(stderr, "internal fault:\n%s\n", io.err.c_str());
    std::abort();
  }
  if (!reads_back_as_items(io.out)) {
    std::fprintf(stderr, "output does not read back:\n%s\n", io.out.c_str());
    std::abort();
  }
  return 0;
}
