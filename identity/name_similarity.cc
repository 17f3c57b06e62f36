/*
 * Reduces names to plain letters and measures how alike two texts are. ComparableName and
 * NameParts put characters through the same filter, so a part is spelled as it is inside the whole
 * name. JaroWinkler does no such reduction: callers pass comparable forms if accents and case are
 * not to count.
 */
#include "identity/name_similarity.h"

#include <algorithm>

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

// Appends the comparable form of one character.
void AppendComparable(char32_t cp, std::string* out) {
  // A character below 0x80 without letters, such as a digit or an apostrophe, meets no branch and
  // so drops out.
  const std::string_view letters = LatinLetters(cp);
  if (!letters.empty()) {
    out->append(letters);
  } else if (cp >= 0x80 && cp < 0xC0) {
    // Latin-1 signs and controls: none is a letter.
  } else if (cp >= 0x80) {
    AppendUtf8(cp, out);
  }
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
      // Only the last part may be empty, so a run of separators, or separators around a dropped
      // sign, open no second empty part.
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      AppendComparable(cp, &parts.back());
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

double JaroWinkler(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = Characters(a);
  const std::vector<char32_t> y = Characters(b);
  // Comes before the equality test, so two empty texts give 0, and keeps the divisions below off
  // zero.
  if (x.empty() || y.empty()) return 0.0;
  if (x == y) return 1.0;

  // Characters match when equal and no further apart than the window.
  const size_t longer = std::max(x.size(), y.size());
  // The guard keeps the unsigned subtraction from wrapping: a length of 1 would give 0 - 1.
  const size_t window = longer >= 2 ? longer / 2 - 1 : 0;
  std::vector<char> yMatched(y.size(), 0);
  std::vector<char32_t> xInOrder;  // the matched characters of x, in x's order
  xInOrder.reserve(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t from = i > window ? i - window : 0;
    const size_t to = std::min(y.size(), i + window + 1);
    for (size_t j = from; j < to; ++j) {
      if (yMatched[j] || x[i] != y[j]) continue;
      yMatched[j] = 1;
      xInOrder.push_back(x[i]);
      break;
    }
  }
  const size_t matches = xInOrder.size();
  if (matches == 0) return 0.0;

  // Matched characters out of order, counted in pairs.
  size_t outOfOrder = 0;
  for (size_t j = 0, k = 0; j < y.size(); ++j) {
    // k moves on only at matched characters of y, since && skips the rest otherwise. BRIAN and
    // BRAIN match in 5 with 2 out of order: (1 + 1 + 4/5) / 3 = 0.933, raised for BR to 0.947.
    if (yMatched[j] && y[j] != xInOrder[k++]) ++outOfOrder;
  }
  const double m = static_cast<double>(matches);
  const double jaro = (m / static_cast<double>(x.size()) + m / static_cast<double>(y.size()) +
                       (m - static_cast<double>(outOfOrder) / 2) / m) /
                      3.0;
  if (jaro <= kBoostThreshold) return jaro;
  size_t prefix = 0;
  while (prefix < kLongestPrefix && prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix]) ++prefix;
  return jaro + static_cast<double>(prefix) * kPrefixScale * (1.0 - jaro);
}

}  // namespace tessel
