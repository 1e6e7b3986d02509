// Where the expander cuts an annotated item out of its stream.
#include "item_extent.h"

#include <gtest/gtest.h>

#include "lexer.h"
#include "token_pool.h"

namespace quorvel::cli {
namespace {

TEST(ItemExtent, EndsWhereTheGrammarEndsTheItem) {
  struct Case {
    const char* source;  // the item, then `fn rest() {}`
    const char* first_after;
  };
  const Case cases[] = {
      {"async fn f() {} fn rest() {}", "fn"},
      // A brace group inside generic arguments is not the body.
      {"async fn f() -> S<{ 1 }> { 1 } fn rest() {}", "fn"},
      {"async fn f<const N: usize>(x: [u8; { N }]) where A<{ 2 }>: B {} fn rest() {}", "fn"},
      // Items that end at `;` after braces.
      {"const X: S = S {}; fn rest() {}", "fn"},
      {"static Y: S = { 1 }; fn rest() {}", "fn"},
      {"use a::{b, c}; fn rest() {}", "fn"},
      {"struct S { a: u8 } fn rest() {}", "fn"},
      {"struct T(u8); fn rest() {}", "fn"},
      {"m! { x } fn rest() {}", "fn"},
      {"impl X { fn a() {} } fn rest() {}", "fn"},
      // Not an item: the cut falls back to the first body.
      {"fn f() -> {} fn rest() {}", "fn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TokenPool pool{std::string(c.source)};
    LexError error;
    ASSERT_TRUE(lex(pool, error)) << error.message;
    size_t end = find_item_end(pool.tokens.data(), pool.tokens.size(), pool.text().data(), 0);
    ASSERT_LT(end, pool.tokens.size());
    EXPECT_EQ(pool.text_of(pool.tokens[end]), c.first_after);
    EXPECT_EQ(pool.text_of(pool.tokens[end + 1]), "rest");
  }
}

}  // namespace
}  // namespace quorvel::cli
