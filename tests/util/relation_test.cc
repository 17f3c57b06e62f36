/*
 * Checks the text for relation codes: 'S' and 'C' work in either case, an unlisted 'X' comes back
 * as itself, and blank or NUL gives "Unknown".
 */
#include "platform/util/relation.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(RelationTest, TextsOfRelationCodes) {
  struct Case {
    char code;
    const char* text;
  };
  const Case cases[] = {
      {'S', "Self"},  {'s', "Self"},      {'P', "Spouse"}, {'C', "Child"},
      {'c', "Child"}, {'D', "Dependant"}, {'O', "Other"},  {'X', "X"},
      {' ', "Unknown"}, {'\0', "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(MkRelationStr(c.code), c.text) << int{c.code};
}

}  // namespace
}  // namespace tessel
