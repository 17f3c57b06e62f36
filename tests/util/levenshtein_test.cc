/*
 * Checks Levenshtein in three ways: against distances worked out by hand, on texts of 200
 * characters and more, and against a plain full-matrix version on random texts. Distances count
 * decoded characters, not bytes, and a byte that belongs to no valid UTF-8 sequence counts as a
 * character of its own. Many inputs therefore share lead bytes or break off inside a sequence.
 */
#include "platform/util/levenshtein.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/util/text.h"

namespace tessel {
namespace {

// The textbook full-matrix distance over decoded characters, to check the
// trimmed, one-row version against.
unsigned ReferenceDistance(const std::string& a, const std::string& b) {
  const auto decode = [](const std::string& text) {
    std::vector<char32_t> chars;
    size_t length = 0;
    // Moves on by the length DecodeUtf8At reports, so the loop relies on that being at least 1,
    // for broken bytes too.
    for (size_t pos = 0; pos < text.size(); pos += length) {
      chars.push_back(DecodeUtf8At(text, pos, &length));
    }
    return chars;
  };
  const std::vector<char32_t> x = decode(a);
  const std::vector<char32_t> y = decode(b);
  // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. The
  // extra row and column stand for the empty text, from which j insertions or i deletions lead to
  // the other.
  std::vector<std::vector<unsigned>> d(x.size() + 1, std::vector<unsigned>(y.size() + 1));
  for (size_t i = 0; i <= x.size(); ++i) d[i][0] = static_cast<unsigned>(i);
  for (size_t j = 0; j <= y.size(); ++j) d[0][j] = static_cast<unsigned>(j);
  for (size_t i = 1; i <= x.size(); ++i) {
    for (size_t j = 1; j <= y.size(); ++j) {
      // The cheapest of a deletion, an insertion, and a substitution that is free when the
      // characters match. "flaw" to "lawn" comes to 2: delete the f, append the n.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0u : 1u)});
    }
  }
  return d[x.size()][y.size()];
}

TEST(LevenshteinTest, KnownDistances) {
  struct Case {
    std::string a;
    std::string b;
    unsigned distance;
  };
  // The literal "\xC3\x91" is split from "and" because a hex escape would otherwise take the a as
  // a further digit.
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"SMITH", "SMITH", 0},
      {"Smith", "smith", 1},  // case matters
      {"kitten", "sitting", 3},
      {"flaw", "lawn", 2},
      {"JOHNSMITH", "JONSMYTH", 2},
      {"\xC3\xA9", "e", 1},                         // é is one character
      {"M\xC3\xBCller", "Muller", 1},
      {"\xC3\x91" "and\xC3\xBA", "Nandu", 2},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC", 1},
      {"\xC3\xA9", "\xC3\xA8", 1},                  // é and è share their first byte
      {"x\xC3\xA9y", "x\xC3\xA8y", 1},
      {"\xC3", "\xC3\xA9", 1},                      // invalid byte against é
      {"abc\xC3", "abc\xC3\xA9", 1},
      {"\xE2\x82\xAC", "\xE2\x82", 2},              // € against two invalid bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Levenshtein(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // The distance is symmetric, so swapping the arguments must not change it, whichever text is
    // longer.
    EXPECT_EQ(Levenshtein(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(LevenshteinTest, LongTextsBeyondTheStackBuffer) {
  const std::string a(300, 'a');
  std::string b = a;
  b[150] = 'b';
  b += "\xC3\xA9";
  // One substitution at index 150 and one insertion: the added é is two bytes but one character.
  EXPECT_EQ(Levenshtein(a, b), 2u);
  // No character is shared, so this takes 200 substitutions and 50 insertions.
  EXPECT_EQ(Levenshtein(std::string(200, 'x'), std::string(250, 'y')), 250u);
}

TEST(LevenshteinTest, MatchesTheFullMatrixOnRandomTexts) {
  // Few distinct pieces, shared lead bytes and broken sequences, so that
  // common prefixes and suffixes end inside sequences often.
  const std::string pieces[] = {"a", "b", "\xC3\xA9", "\xC3\xA8", "\xC3",
                                "\xA9", "\xE2\x82\xAC", "\xE2\x82"};
  // The fixed seed repeats the same texts on each run with the same standard library, so a failing
  // round can be reproduced.
  std::mt19937 random(20261218);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 3000; ++round) {
    std::string a;
    std::string b;
    for (int n = length(random); n > 0; --n) a += pieces[piece(random)];
    for (int n = length(random); n > 0; --n) b += pieces[piece(random)];
    // Every other round wraps `b` in the two halves of `a`, which gives both texts a common start
    // and end. The cut is by bytes: "a\xC3\xA9" "bb" has 5, so it splits after 2, in the middle of
    // the é.
    if (round % 2 == 0) b = a.substr(0, a.size() / 2) + b + a.substr(a.size() / 2);
    // ASSERT ends the test at the first mismatch and prints that pair, instead of reporting up to
    // 3000 of them.
    ASSERT_EQ(Levenshtein(a, b), ReferenceDistance(a, b)) << a << " / " << b;
  }
}

}  // namespace
}  // namespace tessel
