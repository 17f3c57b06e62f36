// Each comparison of the possible-matches list, as a table of cases.
#include "identity/review/field_comparisons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "identity/double_metaphone.h"
#include "identity/review/name_similarity.h"
#include "tests/support/test_patient.h"

namespace tessel::test {
namespace {

// Runs each spelling through FormOf and keeps the order, so in the first-name cases the first
// entry is the first name and later ones are listed names.
std::vector<NameForm> Forms(std::initializer_list<const char*> names) {
  std::vector<NameForm> forms;
  for (const char* name : names) forms.push_back(FormOf(name));
  return forms;
}

TEST(FieldComparisonsTest, LastNames) {
  struct Case {
    const char* a;
    const char* b;
    LastLevel level;
  };
  // The pairs sit close to the borders between levels. Reif / Reid shares 3 of 4 letters, a
  // Jaro-Winkler of about 0.883, which is under 0.92, and the two sound different, so it gets
  // OneEdit. Kim / Kin is one letter apart as well, but at three letters it Differs. Smith / Smyth
  // is also a single edit, yet Similar wins over OneEdit.
  const Case cases[] = {
      {"Smith", "SMITH", LastLevel::Exact},        {"O'Brien", "OBrien", LastLevel::Exact},
      {"Bélanger", "Belanger", LastLevel::Exact},  {"Thompson", "Thomson", LastLevel::Similar},
      {"Smith", "Smyth", LastLevel::Similar},      {"Peterson", "Petersen", LastLevel::Similar},
      {"Smith", "Smith-Jones", LastLevel::Part},   {"Van Dyk", "Dyk", LastLevel::Part},
      {"Reif", "Reid", LastLevel::OneEdit},        {"Walms", "Walls", LastLevel::OneEdit},
      {"Kim", "Kin", LastLevel::Differs},          {"Reif", "Rudd", LastLevel::Differs},
      {"Smith", "Brown", LastLevel::Differs},      {"Lee", "Li", LastLevel::Differs},
      {"", "Smith", LastLevel::Missing},           {"Smith", "", LastLevel::Missing},
  };
  for (const Case& c : cases) {
    // The parts are passed beside the form because ComparableName joins words: Van Dyk becomes
    // VANDYK, and the DYK it shares with Dyk shows only in the separate parts.
    EXPECT_EQ(CompareLastNames(FormOf(c.a), NameParts(c.a), FormOf(c.b), NameParts(c.b)), c.level)
        << c.a << " / " << c.b;
  }
}

// Similar is decided by the measure even where a quick bound spares it:
// random spellings from a few letters, so that many pairs come near the
// thresholds, against Jaro-Winkler and Double Metaphone themselves.
TEST(FieldComparisonsTest, SimilarLastNamesAsTheMeasureSays) {
  const char* given = std::getenv("TESSEL_NAMES_SEED");
  // A given seed repeats an earlier run; without one each run draws new names. Text that is no
  // number reads as 0.
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::mt19937 random(seed);
  std::printf("names seed %u (replay: TESSEL_NAMES_SEED=%u)\n", seed, seed);
  SCOPED_TRACE("names seed " + std::to_string(seed) + " (replay: TESSEL_NAMES_SEED=" + std::to_string(seed) + ")");
  const std::string letters = "AEIOSNRTLM";
  // Two to ten letters, since random() % 9 is 0 to 8. Each call advances the shared generator, so
  // changing the number or order of draws makes an old seed give other names.
  const auto name = [&] {
    std::string text(2 + random() % 9, 'A');
    for (char& c : text) c = letters[random() % letters.size()];
    return text;
  };
  // True if a key of a equals either key of b. Empty keys are skipped, or two names that merely
  // lack a second key would count as alike. Reading y[0] and y[1] relies on DoubleMetaphone
  // filling in two keys.
  const auto soundAlike = [](const std::string& a, const std::string& b) {
    std::vector<std::string> x, y;
    DoubleMetaphone(a, x);
    DoubleMetaphone(b, y);
    for (const std::string& key : x) {
      if (!key.empty() && (key == y[0] || key == y[1])) return true;
    }
    return false;
  };
  int similar = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string a = name();
    std::string b = a;
    // One to four replacements, so b keeps the length of a. A draw may put back the letter already
    // there or undo an earlier edit, so b can still equal a; such a pair would be Exact and is
    // passed over.
    for (int edits = 1 + random() % 4; edits > 0; --edits) b[random() % b.size()] = letters[random() % letters.size()];
    if (a == b) continue;
    // Each name is its own single part, so two unequal names share none and Part cannot get in the
    // way of Similar. The letters are plain capitals, so the raw spellings can go straight to the
    // measure.
    const std::vector<std::string> aParts = {a}, bParts = {b};
    const double measure = JaroWinkler(a, b);
    // From 0.92 the spelling alone decides; from 0.80 up to there the sound must agree too. SMITH
    // / SMYTH has 4 of 5 letters in common and a prefix of two: 0.867 + 0.2 * 0.133 = 0.893, so it
    // is Similar only by its sound.
    const bool expected = measure >= 0.92 || (measure >= 0.80 && soundAlike(a, b));
    similar += expected ? 1 : 0;
    EXPECT_EQ(CompareLastNames(FormOf(a), aParts, FormOf(b), bParts) == LastLevel::Similar, expected) << a << " / " << b;
  }
  // Guards the test itself: if the random pairs seldom came near enough, the loop would pass while
  // checking little but dissimilar names.
  EXPECT_GT(similar, 1000);
}

TEST(FieldComparisonsTest, FirstNamesTheBestPairOfFirstAndListedNames) {
  struct Case {
    std::vector<NameForm> a, b;
    FirstLevel level;
  };
  // Several pairs fit more than one level and show which wins. Jon / John is a single edit but a
  // Nickname, and Robert with the listed Bob against Bob is Exact although Robert / Bob alone
  // gives Nickname. An initial must fit the other name's first letter: J against Mary Differs.
  const Case cases[] = {
      {Forms({"Robert"}), Forms({"ROBERT"}), FirstLevel::Exact},
      {Forms({"Robert", "Bob"}), Forms({"Bob"}), FirstLevel::Exact},      // the listed name
      {Forms({"Robert"}), Forms({"Bob"}), FirstLevel::Nickname},
      {Forms({"Margaret"}), Forms({"Peggy"}), FirstLevel::Nickname},
      {Forms({"Jon"}), Forms({"John"}), FirstLevel::Nickname},            // the table knows both
      {Forms({"Kristin"}), Forms({"Kristen"}), FirstLevel::Similar},
      {Forms({"Eric"}), Forms({"Erick"}), FirstLevel::Similar},
      {Forms({"Hugo"}), Forms({"Hugh"}), FirstLevel::OneEdit},
      {Forms({"J."}), Forms({"John"}), FirstLevel::Initial},
      {Forms({"Mary"}), Forms({"M"}), FirstLevel::Initial},
      {Forms({"Mary"}), Forms({"Susan"}), FirstLevel::Differs},
      {Forms({"J"}), Forms({"Mary"}), FirstLevel::Differs},
      {{}, Forms({"Mary"}), FirstLevel::Missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFirstNames(c.a, c.b), c.level) << c.a[0].text << " / " << (c.b.empty() ? "" : c.b[0].text);
  }
}

TEST(FieldComparisonsTest, BirthDatesAndSexes) {
  struct DateCase {
    LDate a, b;
    DateLevel level;
  };
  // Dates are numbers written YYYYMMDD and are compared even when no calendar has them, such as
  // day 93. A year one off comes before OneDigit: 1987 / 1988 also differs in a single digit. 0094
  // / 0904 has two neighbouring digits swapped, and day 05 / 16 has two wrong digits. Zero and
  // negative values are Missing.
  const DateCase dates[] = {
      {19870405, 19870405, DateLevel::Exact},      {19870405, 19870504, DateLevel::DayMonthSwapped},
      {19870405, 19870406, DateLevel::OneDigit},   {19870405, 19880405, DateLevel::YearOff},
      {19870405, 19870612, DateLevel::Differs},    {0, 19870405, DateLevel::Missing},
      {19450493, 19450403, DateLevel::OneDigit},   {19960094, 19960904, DateLevel::DigitsSwapped},
      {19870405, -1, DateLevel::Missing},         {19870405, 19870416, DateLevel::TwoSlips},
      {19650410, 16950410, DateLevel::DigitsSwapped},
  };
  for (const DateCase& c : dates) EXPECT_EQ(CompareBirthDates(c.a, c.b), c.level) << c.a << " " << c.b;
  struct SexCase {
    char a, b;
    SexLevel level;
  };
  // An unknown sex, 'U' or a zero character, is Missing rather than Differs, so it does not speak
  // against the pair.
  const SexCase sexes[] = {
      {'F', 'F', SexLevel::Same}, {'M', 'F', SexLevel::Differs}, {'U', 'F', SexLevel::Missing}, {'\0', 'M', SexLevel::Missing},
  };
  for (const SexCase& c : sexes) EXPECT_EQ(CompareSexes(c.a, c.b), c.level) << c.a << " " << c.b;
}

TEST(FieldComparisonsTest, PhonesAddressesAndEmails) {
  // The level rests on phone and address alone, while the verdicts report each kind of contact by
  // itself. An agreeing e-mail therefore still goes with ContactLevel::None.
  struct Case {
    TestPatient a, b;
    ContactLevel level;
    Verdict phone, address, email;
  };
  const auto facts = [](std::string addr1, std::string hphone, std::string mobile, std::string email) {
    TestPatient p;
    p.addr1 = std::move(addr1);
    p.hphone = std::move(hphone);
    p.mobile = std::move(mobile);
    p.email = std::move(email);
    return p;
  };
  // A phone agrees across home and mobile, and with or without the leading 1. None means that
  // something could be compared and did not agree; Missing means that neither phone nor address
  // could be compared.
  const Case cases[] = {
      {facts("12 Oak St", "2505551234", "", ""), facts("12 OAK STREET", "(250) 555-1234", "", ""),
       ContactLevel::PhoneAndAddress, Verdict::Agrees, Verdict::Agrees, Verdict::Missing},
      {facts("12 Oak St", "", "2505551234", ""), facts("99 Elm Rd", "1-250-555-1234", "", ""), ContactLevel::Phone,
       Verdict::Agrees, Verdict::Differs, Verdict::Missing},
      {facts("12 Oak St Unit 4", "2505550000", "", ""), facts("12 Oak Street", "7785550000", "", ""),
       ContactLevel::Address, Verdict::Differs, Verdict::Agrees, Verdict::Missing},  // same number and street
      {facts(" 12 Maple St", "", "", ""), facts("12  MAPEL ST", "", "", ""), ContactLevel::Address, Verdict::Missing,
       Verdict::Agrees, Verdict::Missing},  // blanks, case and a typo of the street
      {facts("12 Maple St", "", "", ""), facts("12 Marble St", "", "", ""), ContactLevel::None, Verdict::Missing,
       Verdict::Differs, Verdict::Missing},
      {facts("Unit 4 Oak St", "", "", ""), facts("Unit 4 Elm St", "", "", ""), ContactLevel::None, Verdict::Missing,
       Verdict::Differs, Verdict::Missing},  // no house number to go by
      {facts("12 Oak St", "555", "", "A@x.org"), facts("14 Oak St", "555", "", "a@X.ORG "), ContactLevel::None,
       Verdict::Missing, Verdict::Differs, Verdict::Agrees},  // too short a phone; the e-mail only shown
      {facts("", "", "", ""), facts("12 Oak St", "2505551234", "", ""), ContactLevel::Missing, Verdict::Missing,
       Verdict::Missing, Verdict::Missing},
  };
  for (const Case& c : cases) {
    // A fresh detail for each case, so no verdict is carried over from the one before.
    ContactDetail detail;
    EXPECT_EQ(CompareContacts(FactsOf(MakePatient(c.a)), FactsOf(MakePatient(c.b)), &detail), c.level) << c.a.addr1;
    EXPECT_EQ(detail.phone, c.phone) << c.a.addr1;
    EXPECT_EQ(detail.address, c.address) << c.a.addr1;
    EXPECT_EQ(detail.email, c.email) << c.a.addr1;
  }
}

TEST(FieldComparisonsTest, PhoneDigitsAndAddressWords) {
  EXPECT_EQ(PhoneDigits("(250) 555-1234"), "2505551234");
  EXPECT_EQ(PhoneDigits("+1 250 555 1234"), "2505551234");
  EXPECT_EQ(PhoneDigits("555-1234"), "5551234");
  // Too few digits give an empty string instead of a fragment, which is why the phone 555 above is
  // Missing and not an agreement.
  EXPECT_EQ(PhoneDigits("55512"), "");
  // Street types and directions are brought to one short form, so Street and St compare as equal
  // words.
  EXPECT_EQ(AddressWords("12 Oak Street, Apt. 4"), (std::vector<std::string>{"12", "OAK", "ST", "APT", "4"}));
  EXPECT_EQ(AddressWords("1234 North Main Avenue"), (std::vector<std::string>{"1234", "N", "MAIN", "AVE"}));
}

TEST(FieldComparisonsTest, NamesSwappedAreComparedCrosswise) {
  struct Case {
    TestPatient from, into;
    OrderLevel order;
    LastLevel last;
    FirstLevel first;
  };
  // When swapped, the LastName level compares the FROM last name with the INTO first name, and
  // FirstName the other two. In the second case that is SMITH / SMYTH and ROBERT / BOB: both
  // agree, though neither exactly, and that is enough to swap.
  const Case cases[] = {
      {{.lname = "SMITH", .fname = "JOHN"}, {.lname = "JOHN", .fname = "SMITH"}, OrderLevel::Swapped,
       LastLevel::Exact, FirstLevel::Exact},
      {{.lname = "SMITH", .fname = "ROBERT"}, {.lname = "BOB", .fname = "SMYTH"}, OrderLevel::Swapped,
       LastLevel::Similar, FirstLevel::Nickname},
      {{.lname = "SMITH", .fname = "JOHN"}, {.lname = "SMITH", .fname = "JOHN"}, OrderLevel::AsWritten,
       LastLevel::Exact, FirstLevel::Exact},
      // One name agreeing crosswise is not enough to swap.
      {{.lname = "SMITH", .fname = "JOHN"}, {.lname = "BROWN", .fname = "SMITH"}, OrderLevel::AsWritten,
       LastLevel::Differs, FirstLevel::Differs},
  };
  for (const Case& c : cases) {
    const Comparison comparison = Compare(FactsOf(MakePatient(c.from)), FactsOf(MakePatient(c.into)));
    // Comparison keeps its levels as plain numbers, so the expected enum values are cast before
    // comparing.
    EXPECT_EQ(comparison.Level(Field::NameOrder), static_cast<uint8_t>(c.order)) << c.into.lname;
    EXPECT_EQ(comparison.Level(Field::LastName), static_cast<uint8_t>(c.last)) << c.into.lname;
    EXPECT_EQ(comparison.Level(Field::FirstName), static_cast<uint8_t>(c.first)) << c.into.lname;
  }
}

}  // namespace
}  // namespace tessel::test
