/*
 * Checks SoundKey, which turns a name into its first letter and digits for the sounds after it,
 * and the SQL text that SoundKeySql and ExpandSoundKeys produce. The SQL is only compared as text;
 * no database runs it.
 */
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
  // In "Schmidt" the c shares the code of S and is skipped, m gives 5, d gives 3 and t repeats it:
  // S53. The first letter is kept, so Catherine and Kathryn differ. Keys are neither padded nor
  // cut to four places.
  const Case cases[] = {
      {"Smith", "S53"},         {"Smyth", "S53"},        {"SMITH", "S53"},       {"Schmidt", "S53"},
      {"Catherine", "C365"},    {"Kathryn", "K365"},     {"Matthews", "M32"},    {"Mathews", "M32"},
      {"Bélanger", "B4526"},    {"Belanger", "B4526"},   {"BÉLANGER", "B4526"},  {"François", "F6522"},
      {"Francois", "F6522"},    {"Núñez", "N52"},        {"Łukasz", "L22"},      {"Wiśniewski", "W252"},
      {"Strauß", "S362"},       {"O'Brien", "O165"},     {"OBrien", "O165"},     {"Van Dyk", "V532"},
      {"Pfister", "P236"},      {"Anna", "A5"},          {"Ann", "A5"},          {"Émile", "E54"},
      {"Wu", "W"},              {"", ""},                {"1234", ""},           {"Ng", "N2"},
      {"Иванов", ""},
      // What a name begins with that is no letter is passed over.
      {" Smith", "S53"},        {"1Smith", "S53"},       {"  'Smith ", "S53"},   {"-Émile", "E54"},
      // Only the first twelve characters count.
      {"Abcdefghijklmnop", "A1231224"}, {"Abcdefghijkl", "A1231224"},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundKey(c.name), c.key) << c.name;
}

TEST(SoundKeyTest, ExpandsEveryNamedKeyOnly) {
  const std::string expanded = ExpandSoundKeys("SOUNDKEY(PAT_LNAME), PAT_BIRTHDATE", false);
  EXPECT_EQ(expanded, SoundKeySql("PAT_LNAME", false) + ", PAT_BIRTHDATE");
  EXPECT_EQ(ExpandSoundKeys("UPPER(PAT_FNAME)", true), "UPPER(PAT_FNAME)");
  // The flag selects the SQL function that reads a character's code.
  EXPECT_NE(SoundKeySql("x", true).find("ASCII(SUBSTR(LTRIM(x, '"), std::string::npos);
  EXPECT_NE(SoundKeySql("x", false).find("UNICODE(SUBSTR(LTRIM(x, '"), std::string::npos);
}

}  // namespace
}  // namespace tessel
