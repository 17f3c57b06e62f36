/*
 * Checks the two nickname lookups on upper-case names: the pair test, which must hold in both
 * directions yet not for a name and itself, and the listing of other forms, which must leave out
 * the name asked about.
 */
#include "identity/review/nicknames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace tessel {
namespace {

TEST(NicknamesTest, NamesAndTheirShortFormsAreOneName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Case is not folded: ROBERT and BOB are one name, while the last row expects Robert and Bob to
  // be refused.
  const Case cases[] = {
      {"ROBERT", "BOB", true},     {"BOB", "ROBERT", true},    {"BOB", "ROB", true},  // two short forms of one name
      {"MARGARET", "PEGGY", true}, {"WILLIAM", "LIAM", true},  {"PAT", "PATRICIA", true},
      {"PAT", "PATRICK", true},    {"PATRICK", "PATRICIA", false},  // a short form shared, not the names
      {"ROBERT", "ROBERT", false},  // equal is no nickname
      {"ROBERT", "RICHARD", false}, {"XAVIER", "X", false}, {"BOB", "", false}, {"Robert", "Bob", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameGivenName(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(NicknamesTest, OtherFormsOfANameEachOnce) {
  const auto forms = OtherFormsOf("ALEX");
  for (const char* expected : {"ALEXANDER", "ALEXANDRA", "SASHA", "SANDY"}) {
    EXPECT_NE(std::find(forms.begin(), forms.end(), std::string_view(expected)), forms.end()) << expected;
  }
  EXPECT_EQ(std::find(forms.begin(), forms.end(), std::string_view("ALEX")), forms.end());
  // The count would be 2 if SASHA were listed once under ALEXANDER and again under ALEXANDRA.
  EXPECT_EQ(std::count(forms.begin(), forms.end(), std::string_view("SASHA")), 1);
  EXPECT_TRUE(OtherFormsOf("XAVIER").empty());
}

}  // namespace
}  // namespace tessel
