#include "platform/util/sound_key.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

TEST(SoundKeyTest, NamesThatSoundAlikeShareAKey) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"Smith", "253"},         {"Smyth", "253"},        {"SMITH", "253"},       {"Schmidt", "253"},
      {"Catherine", "2365"},    {"Kathryn", "2365"},     {"Matthews", "532"},    {"Mathews", "532"},
      {"Bélanger", "14526"},    {"Belanger", "14526"},   {"BÉLANGER", "14526"},  {"François", "16522"},
      {"Francois", "16522"},    {"Núñez", "552"},        {"Łukasz", "422"},      {"Wiśniewski", "252"},
      {"Strauß", "2362"},       {"O'Brien", "165"},      {"OBrien", "165"},      {"Van Dyk", "1532"},
      {"Wu", ""},               {"", ""},                {"1234", ""},           {"Ng", "52"},
      // Only the first twelve characters count.
      {"Abcdefghijklmnop", "1231224"}, {"Abcdefghijkl", "1231224"},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundKey(c.name), c.key) << c.name;
}

TEST(SoundKeyTest, ExpandsEveryNamedKeyOnly) {
  const std::string expanded = ExpandSoundKeys("SOUNDKEY(PAT_LNAME), PAT_BIRTHDATE", false);
  EXPECT_EQ(expanded, SoundKeySql("PAT_LNAME", false) + ", PAT_BIRTHDATE");
  EXPECT_EQ(ExpandSoundKeys("UPPER(PAT_FNAME)", true), "UPPER(PAT_FNAME)");
  EXPECT_NE(SoundKeySql("x", true).find("ASCII(SUBSTR(x, 12, 1))"), std::string::npos);
  EXPECT_NE(SoundKeySql("x", false).find("UNICODE(SUBSTR(x, 1, 1))"), std::string::npos);
}

}  // namespace
}  // namespace tessel
