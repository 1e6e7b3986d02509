// Byte offsets to 1-based line:column, columns in Unicode scalar values.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel::cli {

struct LineCol {
  uint32_t line = 1;
  uint32_t col = 1;
};

class SourceMap {
 public:
  explicit SourceMap(std::string_view source);
  // `offset` may equal the source size (end of file).
  LineCol locate(uint32_t offset) const;

 private:
  uint32_t continuation_bytes_before(uint32_t offset) const;

  std::string_view source_;
  std::vector<uint32_t> line_starts_;
  // Continuation bytes before each 64-byte block, so a column costs at most
  // one block scan however long the line is.
  std::vector<uint32_t> block_continuations_;
};

}  // namespace quorvel::cli
