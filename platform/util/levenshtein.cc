#include "platform/util/levenshtein.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/util/text.h"

namespace tessel {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Names and codes fit on the stack; longer texts take one heap buffer.
constexpr size_t kStackChars = 128;

// Drops the bytes that a and b share at both ends, cutting only where neither
// text has a continuation byte, so the rest decodes exactly as it did inside
// the whole text.
void TrimCommonEnds(std::string_view* a, std::string_view* b) {
  const size_t limit = std::min(a->size(), b->size());
  size_t prefix = 0;
  while (prefix < limit && (*a)[prefix] == (*b)[prefix]) ++prefix;
  while (prefix > 0 && ((prefix < a->size() && IsContinuation((*a)[prefix])) ||
                        (prefix < b->size() && IsContinuation((*b)[prefix])))) {
    --prefix;
  }
  a->remove_prefix(prefix);
  b->remove_prefix(prefix);

  const size_t rest = std::min(a->size(), b->size());
  size_t suffix = 0;
  while (suffix < rest &&
         (*a)[a->size() - 1 - suffix] == (*b)[b->size() - 1 - suffix]) {
    ++suffix;
  }
  while (suffix > 0 && (IsContinuation((*a)[a->size() - suffix]) ||
                        IsContinuation((*b)[b->size() - suffix]))) {
    --suffix;
  }
  a->remove_suffix(suffix);
  b->remove_suffix(suffix);
}

// One row of the classic dynamic programme over the characters of shorter,
// walking the characters of longer as they are decoded.
unsigned Distance(std::string_view longer, const uint32_t* shorter, size_t n,
                  uint32_t* row) {
  for (size_t j = 0; j <= n; ++j) row[j] = static_cast<uint32_t>(j);
  size_t length = 0;
  uint32_t i = 0;
  for (size_t pos = 0; pos < longer.size(); pos += length) {
    const char32_t c = DecodeUtf8At(longer, pos, &length);
    ++i;
    uint32_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; ++j) {
      const uint32_t above = row[j];
      const uint32_t substitute = diagonal + (shorter[j - 1] == c ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[n];
}

}  // namespace

unsigned Levenshtein(std::string_view a, std::string_view b) {
  TrimCommonEnds(&a, &b);
  if (a.empty()) return static_cast<unsigned>(CharCount(b));
  if (b.empty()) return static_cast<unsigned>(CharCount(a));

  size_t count_a = CharCount(a);
  size_t count_b = CharCount(b);
  if (count_a > count_b) {
    std::swap(a, b);
    std::swap(count_a, count_b);
  }
  // a is now the shorter text: its characters and one row share one buffer.
  uint32_t stack_buffer[2 * kStackChars + 1];
  std::vector<uint32_t> heap_buffer;
  uint32_t* chars = stack_buffer;
  if (count_a > kStackChars) {
    heap_buffer.resize(2 * count_a + 1);
    chars = heap_buffer.data();
  }
  uint32_t* row = chars + count_a;
  size_t length = 0;
  size_t n = 0;
  for (size_t pos = 0; pos < a.size(); pos += length) {
    chars[n++] = DecodeUtf8At(a, pos, &length);
  }
  return Distance(b, chars, n, row);
}

}  // namespace tessel
