// Stable storage for texts made during one invocation: a view handed out
// stays valid until the arena is destroyed.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvel::syntax {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;
  ~TextArena();

  // A copy of `text` that lives as long as the arena.
  std::string_view keep(std::string_view text);

 private:
  void release();

  // Blocks are filled and never grown: the views into them stay put.
  std::vector<char*> blocks_;
  size_t used_ = 0;      // of the last block
  size_t capacity_ = 0;  // of the last block
};

}  // namespace quorvel::syntax
