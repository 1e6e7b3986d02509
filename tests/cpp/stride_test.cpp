// A host may keep its own data beside each entry and say so with a stride:
// the core then reads the same stream; a stride it cannot step by makes the
// stream malformed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi.h"
#include "lexer.h"
#include "token_pool.h"

namespace quorvel {
namespace {

// Holds copies of the output, so a packed and a spread run can be compared after both calls have
// returned.
struct Result {
  uint32_t status = 0;
  std::vector<qv_token> tokens;
  std::string text;
};

// Only the token pointer and the stride differ from the pool's own input; lengths, text and call
// site stay as they are. Stride 0 stands for packed entries, so they are laid out
// `sizeof(qv_token)` apart.
Result expand_with_stride(const cli::TokenPool& pool, uint32_t stride) {
  const size_t step = stride ? stride : sizeof(qv_token);
  // The gaps hold nonzero filler, so reading them as entry data would show. The extra entry at the
  // end keeps the last copy in bounds when the step is shorter than an entry; such copies overlap.
  std::vector<unsigned char> spread(pool.tokens.size() * step + sizeof(qv_token), 0xAB);
  for (size_t i = 0; i < pool.tokens.size(); ++i) {
    std::memcpy(spread.data() + i * step, &pool.tokens[i], sizeof(qv_token));
  }
  qv_input input = cli::item_input(pool, 0);
  input.tokens = reinterpret_cast<const qv_token*>(spread.data());
  input.token_stride = stride;
  Result result;
  qv_expand(
      &input,
      [](void* context, const qv_output* out) {
        auto* r = static_cast<Result*>(context);
        r->status = out->status;
        r->tokens.assign(out->tokens, out->tokens + out->len);
        r->text.assign(out->text, out->text_len);
      },
      &result);
  return result;
}

TEST(Stride, EntriesApartReadLikePackedOnes) {
  cli::TokenPool pool("#[doc = \"d\"] async fn f<T>(x: &T, y: (u8, [u8; 2])) -> u8 { y.0 }");
  cli::LexError error;
  ASSERT_TRUE(cli::lex(pool, error)) << error.message;
  const Result packed = expand_with_stride(pool, 0);
  ASSERT_EQ(packed.status, uint32_t{QV_OK});
  for (uint32_t stride : {28u, 32u, 52u, 64u}) {
    SCOPED_TRACE(stride);
    const Result spread = expand_with_stride(pool, stride);
    ASSERT_EQ(spread.status, uint32_t{QV_OK});
    ASSERT_EQ(spread.tokens.size(), packed.tokens.size());
    EXPECT_EQ(spread.text, packed.text);
    for (size_t i = 0; i < packed.tokens.size(); ++i) {
      // Bytes are compared, so spans and source indices must match too: a source counts entries,
      // whatever the stride.
      EXPECT_EQ(std::memcmp(&spread.tokens[i], &packed.tokens[i], sizeof(qv_token)), 0) << i;
    }
  }
  // 4 and 27 are shorter than an entry; 30 is long enough but would put the second entry at byte
  // 30, off the 4-byte alignment.
  for (uint32_t stride : {4u, 27u, 30u}) {
    SCOPED_TRACE(stride);
    const Result bad = expand_with_stride(pool, stride);
    EXPECT_EQ(bad.status, uint32_t{QV_PANIC});
    EXPECT_EQ(bad.text, "quorvel: malformed token stream from the host");
  }
}

}  // namespace
}  // namespace quorvel
