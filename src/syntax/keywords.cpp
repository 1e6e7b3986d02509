#include "syntax/keywords.h"

#include <cstddef>

namespace quorvel::syntax {

namespace {

constexpr size_t kCount = sizeof kKeywords / sizeof kKeywords[0];

// Where the entries of each first byte start in the table, and the range of
// lengths: the candidates for a text are narrowed before any comparison.
struct Index {
  uint8_t start[257] = {};
  size_t min_len = SIZE_MAX;
  size_t max_len = 0;
};

constexpr Index make_index() {
  Index index;
  for (size_t c = 0; c <= 256; ++c) {
    size_t n = 0;
    while (n < kCount && static_cast<unsigned char>(kKeywords[n].text[0]) < c) ++n;
    index.start[c] = static_cast<uint8_t>(n);
  }
  for (const Keyword& k : kKeywords) {
    if (k.text.size() < index.min_len) index.min_len = k.text.size();
    if (k.text.size() > index.max_len) index.max_len = k.text.size();
  }
  return index;
}

constexpr bool sorted() {
  for (size_t i = 1; i < kCount; ++i) {
    if (!(kKeywords[i - 1].text < kKeywords[i].text)) return false;
  }
  return true;
}

static_assert(sorted(), "kKeywords is searched by first byte: keep it in byte order");
static_assert(kCount < 256);

constexpr Index kIndex = make_index();

}  // namespace

const Keyword* find_keyword(std::string_view text) {
  // Asked of almost every identifier the parser meets.
  if (text.size() < kIndex.min_len || text.size() > kIndex.max_len) return nullptr;
  const auto first = static_cast<unsigned char>(text[0]);
  for (size_t i = kIndex.start[first]; i < kIndex.start[first + 1]; ++i) {
    if (kKeywords[i].text == text) return &kKeywords[i];
  }
  return nullptr;
}

}  // namespace quorvel::syntax
