#include "identity/double_metaphone.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {
namespace {

struct Keys {
  std::string primary;
  std::string alternate;
};

Keys Encode(std::string_view name) {
  std::vector<std::string> keys;
  DoubleMetaphone(name, keys);
  EXPECT_EQ(keys.size(), 2u) << name;
  if (keys.size() != 2) return {};
  return {keys[0], keys[1]};
}

std::string AsciiCase(std::string_view name, bool upper) {
  std::string result(name);
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
  }
  return result;
}

struct NameCase {
  const char* name;
  const char* primary;
  const char* alternate;
};

// Expected keys worked out by hand from the encoding rules; a note is given
// where the path through the rules is not obvious.
const NameCase kNames[] = {
    // Names the rules were shaped around.
    {"Smith", "SM0", "XMT"},
    {"Schmidt", "XMT", "SMT"},
    {"Xavier", "SF", "SFR"},
    {"Caesar", "SSR", "SSR"},
    {"JohnSmith", "JNSM0", "ANSMT"},  // keys longer than four characters
    {"MaryJones", "MRJNS", "MRHNS"},
    {"Filipowicz", "FLPTS", "FLPFX"},
    {"Dumb", "TM", "TM"},  // no alternate rule: alternate equals primary

    // Silent first letters and initial X.
    {"Gnome", "NM", "NM"},
    {"Knight", "NT", "NT"},  // GH after I adds nothing
    {"Pneumonia", "NMN", "NMN"},
    {"Wright", "RT", "RT"},
    {"Psaltis", "SLTS", "SLTS"},
    {"Ximenez", "SMNS", "SMNS"},

    // C.
    {"Chianti", "KNT", "KNT"},
    {"Christopher", "KRSTFR", "KRSTFR"},  // CH at the start before R is hard
    {"Charles", "XRLS", "XRLS"},
    {"Michael", "MKL", "MXL"},
    {"McHugh", "MK", "MK"},  // CH after MC is K; GH two after H is silent
    {"Orchestra", "ARKSTR", "ARKSTR"},
    {"Bacher", "PKR", "PKR"},
    {"Accident", "AKSTNT", "AKSTNT"},
    {"Bacci", "PX", "PX"},
    {"Bacchus", "PKS", "PKS"},  // CC before HU is K
    {"McCoy", "MK", "MK"},      // CC after an initial M is a plain C: K, +2
    {"Mac Caffrey", "MKFR", "MKFR"},  // C before " C" swallows the space and C
    {"Czerny", "SRN", "XRN"},

    // D and G.
    {"Edge", "AJ", "AJ"},
    {"Edgar", "ATKR", "ATKR"},
    {"Hugh", "H", "H"},
    {"Laughlin", "LFLN", "LFLN"},
    {"ghislane", "JLN", "JLN"},  // initial GHI is J; the S of ISL is silent
    {"Agnes", "AKNS", "ANS"},
    {"Cagney", "KKN", "KKN"},  // GN before EY keeps KN in both keys
    {"Tagliaro", "TKLR", "TLR"},
    {"Gerald", "KRLT", "JRLT"},
    {"Ranger", "RNJR", "RNKR"},  // not the hard GER of rule five: J / K
    {"Danger", "TNJR", "TNKR"},
    {"Biaggi", "PJ", "PK"},

    // J, L, M, P, Q, R.
    {"Jose", "HS", "HS"},
    {"Josef", "JSF", "HSF"},
    {"San Jacinto", "SNHSNT", "SNHSNT"},  // the space is passed over
    {"Raj", "RJ", "R"},
    {"Hajek", "HJK", "HJK"},  // K makes it Slavic: no J / H
    {"Cabrillo", "KPRL", "KPR"},
    {"Gallegos", "KLKS", "KKS"},
    {"Thumb", "0M", "TM"},
    {"Phillips", "FLPS", "FLPS"},
    {"Quinn", "KN", "KN"},
    {"Rogier", "RJ", "RJR"},  // GIER followed by padding is J

    // S and T.
    {"Schlesinger", "XLSNKR", "SLSNJR"},
    {"School", "SKL", "SKL"},
    {"Sugar", "XKR", "SKR"},
    {"Island", "ALNT", "ALNT"},
    {"Asia", "AS", "AX"},
    {"Mansion", "MNSN", "MNXN"},
    {"Thomas", "TMS", "TMS"},
    {"Thompson", "TMPSN", "TMPSN"},
    {"Nation", "NXN", "NXN"},

    // W, X, Z.
    {"Wasserman", "ASRMN", "FSRMN"},
    {"Arnow", "ARN", "ARNF"},
    {"Witz", "ATS", "FFX"},  // initial W before a vowel is A / F, then WITZ
    {"Whalen", "ALN", "ALN"},
    {"Jankowski", "JNKSK", "ANKFSK"},
    {"Breaux", "PR", "PR"},
    {"Zhao", "J", "J"},
    {"Zimmer", "SMR", "SMR"},

    // Punctuation stays in place for the rules but adds nothing.
    {"O'Brien", "APRN", "APRN"},
    {"Jo-se", "JS", "AS"},  // the hyphen breaks JOSE
};

TEST(DoubleMetaphoneTest, EncodesNamesInAnyAsciiCase) {
  for (const NameCase& c : kNames) {
    for (const std::string& name : {std::string(c.name), AsciiCase(c.name, true),
                                    AsciiCase(c.name, false)}) {
      const Keys keys = Encode(name);
      EXPECT_EQ(keys.primary, c.primary) << name;
      EXPECT_EQ(keys.alternate, c.alternate) << name;
    }
  }
}

TEST(DoubleMetaphoneTest, NamesWithoutLettersGiveTwoEmptyKeys) {
  for (std::string_view name : {std::string_view(""), std::string_view("1234"),
                                std::string_view(" -.,'()"), std::string_view("\xE7\xF1")}) {
    const Keys keys = Encode(name);
    EXPECT_EQ(keys.primary, "") << name;
    EXPECT_EQ(keys.alternate, "") << name;
  }
}

TEST(DoubleMetaphoneTest, KnowsOnlyUpperCaseCedillaAndTilde) {
  const NameCase cases[] = {
      {"\xC7", "S", "S"},
      {"\xD1", "N", "N"},
      {"Gar\xC7on", "KRSN", "KRSN"},
      {"gar\xE7on", "KRN", "KRN"},  // lower-case ç is skipped
      {"Pe\xD1" "a", "PN", "PN"},
      {"pe\xF1" "a", "P", "P"},  // lower-case ñ is skipped
  };
  for (const NameCase& c : cases) {
    const Keys keys = Encode(c.name);
    EXPECT_EQ(keys.primary, c.primary) << c.name;
    EXPECT_EQ(keys.alternate, c.alternate) << c.name;
  }
}

TEST(DoubleMetaphoneTest, AppendsWithoutClearing) {
  std::vector<std::string> keys = {"kept"};
  DoubleMetaphone("Smith", keys);
  DoubleMetaphone("", keys);
  const std::vector<std::string> expected = {"kept", "SM0", "XMT", "", ""};
  EXPECT_EQ(keys, expected);
}

std::string Repeat(std::string_view text, int times) {
  std::string result;
  for (int n = 0; n < times; ++n) result += text;
  return result;
}

TEST(DoubleMetaphoneTest, KeysStopAtThirtyTwoCharacters) {
  // Each of L, M, N adds one character: the keys stop at 32 of the 36.
  const std::string lmn = Repeat("LMN", 12);
  Keys keys = Encode(lmn);
  EXPECT_EQ(keys.primary, lmn.substr(0, 32));
  EXPECT_EQ(keys.alternate, lmn.substr(0, 32));

  // X adds KS to keys of 31 characters: both are cut to 32, and nothing of
  // the Ms after it is added.
  keys = Encode(Repeat("LMN", 10) + "LXMMMM");
  EXPECT_EQ(keys.primary, Repeat("LMN", 10) + "LK");
  EXPECT_EQ(keys.alternate, Repeat("LMN", 10) + "LK");

  // After an initial SCH each W adds F to the alternate only. The alternate
  // fills first; the scan goes on until the primary is full too, and the
  // alternate is cut.
  keys = Encode("SCH" + Repeat("LW", 40));
  EXPECT_EQ(keys.primary, "X" + std::string(31, 'L'));
  EXPECT_EQ(keys.alternate, "S" + Repeat("LF", 15) + "L");
}

}  // namespace
}  // namespace tessel
