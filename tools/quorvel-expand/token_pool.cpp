/*
 * Fills the shared text buffer and span table that tokens index with 32-bit values. The buffer
 * begins with a copy of the source, so source offsets are also valid text offsets, and created
 * texts follow. Adding never moves earlier entries to another offset or handle.
 */
#include "token_pool.h"

#include <limits>
#include <stdexcept>

namespace quorvel::cli {
namespace {

constexpr std::string_view kFixedTexts = "#!=";
constexpr std::string_view kDoc = "doc";
// Room left for created texts; offsets and lengths are 32-bit.
constexpr size_t kMaxText = std::numeric_limits<uint32_t>::max() - 1;

}  // namespace

TokenPool::TokenPool(std::string source) : source_(std::move(source)) {
  if (source_.size() > kMaxText / 2) throw std::length_error("input too large");
  text_.reserve(source_.size() + source_.size() / 8 + 64);
  text_ = source_;
  fixed_offset_ = add_text(kFixedTexts);
  doc_offset_ = add_text(kDoc);
}

uint32_t TokenPool::add_text(std::string_view s) {
  // Comparing with the room left avoids overflow in a sum; the subtraction cannot wrap because the
  // buffer never exceeds `kMaxText`.
  if (s.size() > kMaxText - text_.size()) throw std::length_error("token text exceeds 4 GiB");
  const auto offset = static_cast<uint32_t>(text_.size());
  text_.append(s);
  return offset;
}

uint32_t TokenPool::add_span(SourceRange r) {
  if (spans_.size() >= std::numeric_limits<uint32_t>::max() - 1) {
    throw std::length_error("too many spans");
  }
  spans_.push_back(r);
  return static_cast<uint32_t>(spans_.size() - 1);
}

// `c` must occur in `kFixedTexts`; `!` gives `fixed_offset_ + 1`.
uint32_t TokenPool::fixed_text(char c) const {
  return fixed_offset_ + static_cast<uint32_t>(kFixedTexts.find(c));
}

}  // namespace quorvel::cli
