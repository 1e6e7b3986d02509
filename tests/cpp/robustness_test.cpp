// Hostile inputs: deep nesting, huge bodies, token soup. Each must give
// an output (a function or a compile error), never a crash or a panic.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "abi.h"
#include "support.h"

namespace quorvel {
namespace {

using testing::repeat;

struct DeepCase {
  const char* name;
  std::string item;
  bool expect_function;  // false: a compile error is the expected answer
};

TEST(Robustness, DeepAndLongInputs) {
  constexpr size_t n = 100000;
  // The expected answer depends on where the nesting stands, not on its size: types are read by
  // the grammar, so their nesting is refused, while the same depth of braces in a body or an array
  // length passes. The sum, the chain and the parameters are long rather than deep.
  const DeepCase cases[] = {
      {"nested parens in a parameter type",
       "async fn f(x: " + repeat("(", n) + "u8" + repeat(")", n) + ") {}", false},
      {"long sum", "async fn f() -> u32 { 1" + repeat(" + 1", n) + " }", true},
      {"long method chain", "async fn f() { x" + repeat(".f()", n) + "; }", true},
      // Bodies and expression positions are token trees, read by no grammar.
      {"nested blocks", "async fn f() { " + repeat("{", n) + repeat("}", n) + " }", true},
      {"unary chain", "async fn f() { " + repeat("-", n) + "x; }", true},
      {"nested blocks in an array length",
       "async fn f(x: [u8; " + repeat("{", n) + "1" + repeat("}", n) + "]) {}", true},
      {"nested references", "async fn f(x: " + repeat("&", n) + "u8) {}", false},
      {"nested generics", "async fn f(x: " + repeat("V<", n) + "u8" + repeat(">", n) + ") {}",
       false},
      {"many parameters", "async fn f(" + repeat("a: &u8, ", 20000) + ") {}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Expansion result;
    // A parser that recursed once for each of the 100000 levels would run out of this stack, so
    // the depth limit has to act first. The result lives outside the lambda to be read afterwards.
    testing::on_small_stack(1 << 20, [&] { result = testing::expand(c.item); });
    // A refused item still returns QV_OK; its compile error is listed in `errors`. The output can
    // be huge, so a failure shows only its first 200 characters.
    ASSERT_EQ(result.status, static_cast<uint32_t>(QV_OK)) << result.output.substr(0, 200);
    if (c.expect_function) {
      EXPECT_TRUE(result.errors.empty()) << result.errors.front().first;
      EXPECT_NE(result.output.find("Box : : pin ("), std::string::npos);
    } else {
      // This must be an ASSERT, because the next line reads the first error.
      ASSERT_EQ(result.errors.size(), 1u);
      EXPECT_EQ(result.errors.front().first, "nesting too deep");
    }
  }
}

// Random streams over a Rust-flavoured alphabet; balanced delimiters keep
// the lexer happy so the parser sees them all.
TEST(Robustness, TokenSoupNeverFaults) {
  const char* words[] = {"async", "fn",   "f",    "x",     "self", "&",     "mut",  "'a",  ":",
                         "::",    ",",    "<",    ">",     "->",   "=",     "=>",   "|",   "..",
                         "...",   "#",    "!",    "?",     "+",    "dyn",   "impl", "for", "where",
                         "let",   "if",   "else", "match", "1",    "\"s\"", "_",    ";",   ".",
                         "await", "move", "Self", "as",    "T",    "-"};
  const char* opens[] = {"(", "[", "{"};
  const char* closes[] = {")", "]", "}"};
  // The fixed seed gives the same streams on each run, so a failing item can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds start like a function, to get past the first keywords; even rounds may start with
    // anything.
    std::string item = round % 2 ? "async fn f" : "";
    std::vector<int> stack;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) {
      auto r = static_cast<unsigned>(rng() % 10);
      // One draw in ten opens a delimiter and one closes the latest; at six open, or with none to
      // close, a word is added instead.
      if (r == 0 && stack.size() < 6) {
        int d = static_cast<int>(rng() % 3);
        stack.push_back(d);
        item += opens[d];
      } else if (r == 1 && !stack.empty()) {
        item += closes[stack.back()];
        stack.pop_back();
      } else {
        item += words[rng() % std::size(words)];
      }
      item += ' ';
    }
    while (!stack.empty()) {
      item += closes[stack.back()];
      stack.pop_back();
    }
    // Every third round passes `?Send`, so over six rounds both arguments meet both kinds of
    // start.
    auto result = testing::expand(item, round % 3 ? "" : "?Send");
    ASSERT_EQ(result.status, static_cast<uint32_t>(QV_OK)) << item << "\n" << result.output;
    // Either outcome is accepted, but an expansion must hold the boxed body and a refusal exactly
    // one error.
    if (result.errors.empty()) {
      EXPECT_NE(result.output.find("Box : : pin ("), std::string::npos) << item;
    } else {
      EXPECT_EQ(result.errors.size(), 1u) << item;
    }
  }
}

}  // namespace
}  // namespace quorvel
