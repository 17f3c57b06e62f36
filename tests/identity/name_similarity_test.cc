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
  const Case cases[] = {
      {"O'Brien", "OBRIEN"},   {"OBRIEN", "OBRIEN"},     {"Bélanger", "BELANGER"}, {"Strauß", "STRAUSS"},
      {"Van Dyk", "VANDYK"},   {"Smith-Jones", "SMITHJONES"}, {"Łukasz", "LUKASZ"},  {"Ærø", "AERO"},
      {"Иванов", "Иванов"},    {"J.", "J"},              {"  ", ""},              {"R2-D2", "RD"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComparableName(c.name), c.comparable) << c.name;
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
  const std::string longC = std::string(70, 'A') + "C";
  const std::string longAccented = std::string(70, 'A') + "É";
  // The textbook pairs of Winkler's papers, and the edges.
  const Case cases[] = {
      {longB.c_str(), longC.c_str(), 0.9944},  {longB.c_str(), longAccented.c_str(), 0.9944},
      {"MARTHA", "MARHTA", 0.9611}, {"DWAYNE", "DUANE", 0.8400}, {"DIXON", "DICKSONX", 0.8133},
      {"JONES", "JOHNSON", 0.8324}, {"ABC", "ABC", 1.0},          {"ABC", "XYZ", 0.0},
      {"", "ABC", 0.0},             {"A", "A", 1.0},              {"ÉMILE", "EMILE", 0.8667},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(JaroWinkler(c.a, c.b), c.similarity, 0.0001) << c.a << " " << c.b;
    EXPECT_NEAR(JaroWinkler(c.b, c.a), c.similarity, 0.0001) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace tessel
