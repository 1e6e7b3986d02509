/*
 * Turns byte offsets into line and column numbers. The constructor scans the text once, recording
 * line starts and running continuation-byte counts, which lookups then combine. The text is only
 * viewed, so it must outlive the map.
 */
#include "source_map.h"

#include <algorithm>

#include "utf8.h"

namespace quorvel::cli {
namespace {
constexpr uint32_t kBlockShift = 6;
}

SourceMap::SourceMap(std::string_view source) : source_(source) {
  line_starts_.push_back(0);
  block_continuations_.reserve((source.size() >> kBlockShift) + 1);
  uint32_t continuations = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    if ((i & ((1u << kBlockShift) - 1)) == 0) block_continuations_.push_back(continuations);
    const char c = source[i];
    if (c == '\n') line_starts_.push_back(static_cast<uint32_t>(i + 1));
    if (is_utf8_continuation(c)) ++continuations;
  }
  // Closing entry, read when the offset equals a source size that is a multiple of 64, including
  // 0.
  block_continuations_.push_back(continuations);
}

uint32_t SourceMap::continuation_bytes_before(uint32_t offset) const {
  const uint32_t block = offset >> kBlockShift;
  uint32_t count = block_continuations_[block];
  for (uint32_t i = block << kBlockShift; i < offset; ++i) {
    if (is_utf8_continuation(source_[i])) ++count;
  }
  return count;
}

LineCol SourceMap::locate(uint32_t offset) const {
  offset = std::min(offset, static_cast<uint32_t>(source_.size()));
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const auto line = static_cast<uint32_t>(it - line_starts_.begin());
  const uint32_t start = *(it - 1);
  // In `aéb` the offset of `b` is 3: 3 bytes less 1 continuation byte gives 2 characters, so
  // column 3.
  const uint32_t chars =
      (offset - start) - (continuation_bytes_before(offset) - continuation_bytes_before(start));
  return {line, chars + 1};
}

}  // namespace quorvel::cli
