#include "identity/review/name_similarity.h"

#include <algorithm>
#include <array>

#include "platform/util/latin_letters.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr double kPrefixScale = 0.1;
constexpr size_t kLongestPrefix = 4;
constexpr double kBoostThreshold = 0.7;

std::vector<char32_t> Characters(std::string_view text) {
  std::vector<char32_t> chars;
  size_t length = 0;
  for (size_t pos = 0; pos < text.size(); pos += length) chars.push_back(DecodeUtf8At(text, pos, &length));
  return chars;
}

bool Separates(char32_t cp) { return cp == ' ' || cp == '-' || cp == '\t'; }

// What DecodeUtf8At gives for a byte that is no UTF-8.
constexpr char32_t kFirstInvalidByte = 0xDC80;
constexpr char32_t kLastInvalidByte = 0xDCFF;

// Appends the comparable form of one character.
void AppendComparable(char32_t cp, std::string* out) {
  if (cp >= kFirstInvalidByte && cp <= kLastInvalidByte) {
    const std::string utf8 = FromWindows1252(std::string(1, static_cast<char>(cp - 0xDC00)));
    size_t length = 0;
    const char32_t character = DecodeUtf8At(utf8, 0, &length);
    // An unassigned byte stays invalid: it stands for no character.
    if (character < kFirstInvalidByte || character > kLastInvalidByte) AppendComparable(character, out);
    return;
  }
  const std::string_view letters = LatinLetters(cp);
  if (!letters.empty()) {
    out->append(letters);
  } else if (cp >= 0x80 && cp < 0xC0) {
    // Latin-1 signs and controls: none is a letter.
  } else if (cp >= 0x80) {
    AppendUtf8(cp, out);
  }
}

// Room for `n` values: on the stack for a name of usual length, else on
// the heap, so that comparing two names allocates nothing.
template <typename T>
class Scratch {
 public:
  explicit Scratch(size_t n) {
    if (n > fixed_.size()) heap_.resize(n);
  }
  T* data() { return heap_.empty() ? fixed_.data() : heap_.data(); }

 private:
  std::array<T, 64> fixed_;
  std::vector<T> heap_;
};

// The characters of `text` into `out` (room for one per byte); how many.
size_t Decode(std::string_view text, char32_t* out) {
  size_t count = 0;
  size_t length = 0;
  for (size_t pos = 0; pos < text.size(); pos += length) out[count++] = DecodeUtf8At(text, pos, &length);
  return count;
}

// Jaro-Winkler over two texts as characters (bytes of ASCII, or decoded).
template <typename C>
double JaroWinklerOf(const C* x, size_t xSize, const C* y, size_t ySize) {
  if (xSize == 0 || ySize == 0) return 0.0;
  if (xSize == ySize && std::equal(x, x + xSize, y)) return 1.0;

  // Characters match when equal and no further apart than the window.
  const size_t longer = std::max(xSize, ySize);
  const size_t window = longer >= 2 ? longer / 2 - 1 : 0;
  Scratch<char> matchedBuffer(ySize);
  char* yMatched = matchedBuffer.data();
  std::fill_n(yMatched, ySize, 0);
  Scratch<C> inOrderBuffer(xSize);
  C* xInOrder = inOrderBuffer.data();  // the matched characters of x, in x's order
  size_t matches = 0;
  for (size_t i = 0; i < xSize; ++i) {
    const size_t from = i > window ? i - window : 0;
    const size_t to = std::min(ySize, i + window + 1);
    for (size_t j = from; j < to; ++j) {
      if (yMatched[j] || x[i] != y[j]) continue;
      yMatched[j] = 1;
      xInOrder[matches++] = x[i];
      break;
    }
  }
  if (matches == 0) return 0.0;

  // Matched characters out of order, counted in pairs.
  size_t outOfOrder = 0;
  for (size_t j = 0, k = 0; j < ySize; ++j) {
    if (yMatched[j] && y[j] != xInOrder[k++]) ++outOfOrder;
  }
  const double m = static_cast<double>(matches);
  const double jaro = (m / static_cast<double>(xSize) + m / static_cast<double>(ySize) +
                       (m - static_cast<double>(outOfOrder) / 2) / m) /
                      3.0;
  if (jaro <= kBoostThreshold) return jaro;
  size_t prefix = 0;
  while (prefix < kLongestPrefix && prefix < xSize && prefix < ySize && x[prefix] == y[prefix]) ++prefix;
  return jaro + static_cast<double>(prefix) * kPrefixScale * (1.0 - jaro);
}

// One edit apart, on decoded characters; x the shorter or as long as y.
template <typename C>
bool OneEditOf(const C* x, size_t xSize, const C* y, size_t ySize) {
  size_t head = 0;
  while (head < xSize && x[head] == y[head]) ++head;
  if (xSize + 1 == ySize) return std::equal(x + head, x + xSize, y + head + 1);
  if (head == xSize) return false;  // equal
  if (std::equal(x + head + 1, x + xSize, y + head + 1)) return true;  // one replaced
  return head + 1 < xSize && x[head] == y[head + 1] && x[head + 1] == y[head] &&
         std::equal(x + head + 2, x + xSize, y + head + 2);
}

}  // namespace

std::string ComparableName(std::string_view name) {
  std::string out;
  for (const char32_t cp : Characters(name)) AppendComparable(cp, &out);
  return out;
}

std::vector<std::string> NameParts(std::string_view name) {
  std::vector<std::string> parts(1);
  for (const char32_t cp : Characters(name)) {
    if (Separates(cp)) {
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      AppendComparable(cp, &parts.back());
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

double JaroWinkler(std::string_view a, std::string_view b) {
  const auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) return JaroWinklerOf(a.data(), a.size(), b.data(), b.size());
  // A character takes at least one byte.
  Scratch<char32_t> x(a.size());
  Scratch<char32_t> y(b.size());
  return JaroWinklerOf(x.data(), Decode(a, x.data()), y.data(), Decode(b, y.data()));
}

bool OneEditApart(std::string_view a, std::string_view b, size_t shortest) {
  Scratch<char32_t> x(a.size());
  Scratch<char32_t> y(b.size());
  const size_t xSize = Decode(a, x.data());
  const size_t ySize = Decode(b, y.data());
  if (std::min(xSize, ySize) < shortest) return false;
  if (xSize > ySize) return OneEditOf(y.data(), ySize, x.data(), xSize);
  if (ySize - xSize > 1) return false;
  return OneEditOf(x.data(), xSize, y.data(), ySize);
}

}  // namespace tessel
