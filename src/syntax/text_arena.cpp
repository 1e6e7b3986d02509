/*
 * Copies texts into heap blocks and hands out views that survive later calls, since a full block
 * is left in place and a new one started. Moving an arena hands over its blocks, so the views stay
 * valid under the new owner.
 */
#include "syntax/text_arena.h"

#include <cstring>

namespace quorvel::syntax {

namespace {
constexpr size_t kBlockSize = 4096;
}  // namespace

TextArena::TextArena(TextArena&& other) noexcept
    : blocks_(static_cast<std::vector<char*>&&>(other.blocks_)),
      used_(other.used_),
      capacity_(other.capacity_) {
  other.blocks_.clear();
  other.used_ = other.capacity_ = 0;
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = static_cast<std::vector<char*>&&>(other.blocks_);
    used_ = other.used_;
    capacity_ = other.capacity_;
    other.blocks_.clear();
    other.used_ = other.capacity_ = 0;
  }
  return *this;
}

TextArena::~TextArena() { release(); }

// Leaves used_ and capacity_ stale, so a caller that keeps the arena must set both.
void TextArena::release() {
  for (char* block : blocks_) delete[] block;
  blocks_.clear();
}

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  if (capacity_ - used_ < text.size()) {
    // With 4000 of 4096 bytes used, a 200-byte text starts a new block and the last 96 bytes stay
    // unused; a 5000-byte text gets a block of exactly its size.
    const size_t size = text.size() > kBlockSize ? text.size() : kBlockSize;
    blocks_.reserve(blocks_.size() + 1);  // so that the push cannot throw
    blocks_.push_back(new char[size]);
    used_ = 0;
    capacity_ = size;
  }
  char* at = blocks_.back() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

}  // namespace quorvel::syntax
