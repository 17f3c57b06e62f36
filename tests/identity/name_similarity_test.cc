/*
 * Checks the spelling tools that name matching builds on, each against a table of names and
 * expected results. ComparableName reduces a name to bare capitals and NameParts does so word by
 * word; OneEditApart and JaroWinkler are given names already in that form. Characters are what
 * count throughout, not bytes, so an accented letter is one letter.
 */
#include "identity/review/name_similarity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

TEST(ComparableNameTest, LettersOnlyUpperCaseAccentsWrittenPlainly) {
  struct Case {
    const char* name;
    const char* comparable;
  };
  // Digits go as well as punctuation, one letter may become two (ß gives SS), and Cyrillic letters
  // stay as they are.
  const Case cases[] = {
      {"O'Brien", "OBRIEN"},   {"OBRIEN", "OBRIEN"},     {"Bélanger", "BELANGER"}, {"Strauß", "STRAUSS"},
      {"Van Dyk", "VANDYK"},   {"Smith-Jones", "SMITHJONES"}, {"Łukasz", "LUKASZ"},  {"Ærø", "AERO"},
      {"Иванов", "Иванов"},    {"J.", "J"},              {"  ", ""},              {"R2-D2", "RD"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComparableName(c.name), c.comparable) << c.name;
}

// A byte that is no UTF-8 is read as Windows-1252: the form is valid UTF-8
// and its own form.
TEST(ComparableNameTest, BytesThatAreNoUtf8) {
  struct Case {
    const char* name;
    const char* comparable;
  };
  // The literal "A\x81" "B" is split because a hex escape would otherwise take the B as another
  // digit.
  const Case cases[] = {
      {"B\xe9langer", "BELANGER"}, {"\xc9mile", "EMILE"}, {"Stra\xdf", "STRASS"},
      {"A\x81" "B", "AB"},         // unassigned in Windows-1252
      {"Bel\xc3", "BELA"},         // a sequence cut short
      {"\xed\xa0\x80X", "I\u20acX"},  // an encoded surrogate: í, a blank, €
  };
  for (const Case& c : cases) {
    const std::string form = ComparableName(c.name);
    EXPECT_EQ(form, c.comparable) << c.name;
    EXPECT_EQ(ComparableName(form), form) << c.name;
  }
}

TEST(OneEditApartTest, OneCharacterReplacedAddedLeftOutOrTwoSwapped) {
  struct Case {
    const char* a;
    const char* b;
    bool apart;
  };
  // ABC / ABD is a single replacement but false, because three letters are below the minimum of 4
  // passed in. SNIHT needs a replacement and a swap, which is two edits.
  const Case cases[] = {
      {"REIF", "REID", true},    {"WALMS", "WALLS", true}, {"SMITH", "SMIT", true},  {"SMIT", "SMITH", true},
      {"SMITH", "SMIHT", true},  {"MSITH", "SMITH", true}, {"SMITH", "XSMITH", true}, {"ÉMIL", "EMIL", true},
      {"SMITH", "SMITH", false}, {"SMITH", "SMYTHE", false}, {"SMITH", "SNIHT", false}, {"ABC", "ABD", false},
      {"SMITH", "SM", false},    {"", "A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OneEditApart(c.a, c.b, 4), c.apart) << c.a << " / " << c.b;
}

TEST(NamePartsTest, PartsBetweenBlanksAndHyphens) {
  EXPECT_EQ(NameParts("Smith-Jones"), (std::vector<std::string>{"SMITH", "JONES"}));
  EXPECT_EQ(NameParts(" de  la Cruz "), (std::vector<std::string>{"DE", "LA", "CRUZ"}));
  EXPECT_EQ(NameParts("O'Brien"), (std::vector<std::string>{"OBRIEN"}));
  EXPECT_TRUE(NameParts("- -").empty());
}

TEST(JaroWinklerTest, KnownSimilarities) {
  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  // Longer than a name usually is: 70 letters in common, the last not.
  const std::string longB = std::string(70, 'A') + "B";
  // Case holds bare pointers, so these strings are named locals that outlive the table.
  const std::string longC = std::string(70, 'A') + "C";
  // É is two bytes but must count as one character. With 70 of 71 in common the result is 0.9906 +
  // 0.4 * 0.0094 = 0.9944; counted in bytes it would come out near 0.9916 and fail.
  const std::string longAccented = std::string(70, 'A') + "É";
  // The textbook pairs of Winkler's papers, and the edges.
  const Case cases[] = {
      {longB.c_str(), longC.c_str(), 0.9944},  {longB.c_str(), longAccented.c_str(), 0.9944},
      {"MARTHA", "MARHTA", 0.9611}, {"DWAYNE", "DUANE", 0.8400}, {"DIXON", "DICKSONX", 0.8133},
      {"JONES", "JOHNSON", 0.8324}, {"ABC", "ABC", 1.0},          {"ABC", "XYZ", 0.0},
      {"", "ABC", 0.0},             {"A", "A", 1.0},              {"ÉMILE", "EMILE", 0.8667},
  };
  for (const Case& c : cases) {
    // Checked in both orders, as the measure must not depend on which name comes first.
    EXPECT_NEAR(JaroWinkler(c.a, c.b), c.similarity, 0.0001) << c.a << " " << c.b;
    EXPECT_NEAR(JaroWinkler(c.b, c.a), c.similarity, 0.0001) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace tessel
