// The possible-matches list of a small pair of practices, whole.
#include "identity/review/possible_matches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "identity/review/possible_matches_file.h"
#include "tests/identity/identity_fixture.h"

namespace tessel::test {
namespace {

// One line per candidate: "FROM id > INTO id #rank score | agree | differ".
std::vector<std::string> Lines(const PossibleMatchList& list) {
  std::vector<std::string> lines;
  for (const PossibleMatch& m : list.matches) {
    char score[32];
    // One decimal keeps the expected lines readable and independent of the smaller digits of the
    // score.
    std::snprintf(score, sizeof score, "%.1f", m.score);
    lines.push_back(std::to_string(m.from.id) + " > " + std::to_string(m.into.id) + " #" + std::to_string(m.rank) +
                    " " + score + " | " + AgreeingFields(m.comparison) + " | " + DifferingFields(m.comparison));
  }
  return lines;
}

// Designated initializers must follow the order in which the members are declared. Members not
// named here, such as the listed name and the chart number, keep their defaults.
TestPatient Person(std::string lname, std::string fname, long birth, char sex, std::string addr1, std::string hphone) {
  return {.lname = std::move(lname), .fname = std::move(fname), .birthdate = birth, .sex = sex,
          .addr1 = std::move(addr1), .hphone = std::move(hphone)};
}

// Two small practices whose patients differ in one known way per pair. The expected lines name
// patients by id, and the ids follow the order of adding, so a new person belongs at the end of
// its group.
class PossibleMatchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // INTO: the people some FROM patients are, one relative, and others.
    f.AddInto(Person("SMITH", "BOB", 19700405, 'M', "12 Oak St", "2505550001"));      // 1: Robert, by nickname
    f.AddInto(Person("MARY", "JONES", 19800101, 'F', "3 Elm Rd", "2505550002"));      // 2: Mary, names swapped
    f.AddInto(Person("BROWN", "ANNA", 19900405, 'F', "5 Pine Ave", "2505550003"));    // 3: Anna, day and month swapped
    f.AddInto(Person("TAYLOR", "SAM", 19950909, 'M', "8 Birch Dr", "2505550004"));    // 4: Kim's son
    f.AddInto(Person("GREEN", "LISA", 19770707, 'F', "40 New St", "7785550009"));     // 5: Lisa, moved, new phone
    // These last three resemble none of the FROM patients and must not turn up as candidates.
    f.AddInto(Person("WILSON", "ERIC", 19600101, 'M', "77 Far Rd", "2505550077"));    // 6
    f.AddInto(Person("MOORE", "GRACE", 19451212, 'F', "1 Lake Dr", "2505550078"));    // 7
    f.AddInto(Person("CLARK", "OWEN", 20010303, 'M', "9 Hill Rd", "2505550079"));     // 8

    robert = f.AddFrom(Person("SMITH", "ROBERT", 19700405, 'M', "12 Oak St", "2505550001"));
    mary = f.AddFrom(Person("JONES", "MARY", 19800101, 'F', "3 Elm Rd", "2505550002"));
    anna = f.AddFrom(Person("BROWN", "ANNA", 19900504, 'F', "5 Pine Ave", "2505550003"));
    kim = f.AddFrom(Person("TAYLOR", "KIM", 19650303, 'F', "8 Birch Dr", "2505550004"));
    lisa = f.AddFrom(Person("GREEN", "LISA", 19770707, 'F', "2 Old Rd", "2505550005"));
    john = f.AddFrom(Person("WHITE", "JOHN", 19550707, 'M', "6 Bay St", "2505550006"));
  }

  IdentityFixture f;
  // Filled in SetUp, which runs before each test, so the tests can refer to FROM patients by name.
  int64_t robert = 0, mary = 0, anna = 0, kim = 0, lisa = 0, john = 0;
};

TEST_F(PossibleMatchesTest, TheListOfASmallPracticeIsExact) {
  NullMeter meter;
  PossibleMatchList list;
  std::string error;
  // The patients are handed over in the reverse of the order in which they were added. The
  // expected lines run by falling score, 17.7 to 12.9, which shows that neither the order of the
  // call nor the ids decide the order of the list.
  ASSERT_EQ(MakePossibleMatches(f.ctx(), {john, kim, lisa, anna, mary, robert}, meter, &list, &error),
            ListOutcome::Made)
      << error;
  // Counts the patients looked at, including Kim and John, who get no candidate.
  EXPECT_EQ(list.reviewed, 6);
  // Robert as Bob, Anna with day and month swapped, Lisa moved with a new
  // phone, Mary with her names swapped; not Kim (her son shares her home),
  // not John (nobody like him).
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{
                "1 > 1 #1 17.7 | last name; first name (nickname); birth date; sex; phone; address | ",
                "3 > 3 #1 16.7 | last name; first name; birth date (day and month swapped); sex; phone; address | ",
                "5 > 5 #1 13.2 | last name; first name; birth date; sex | phone; address",
                "2 > 2 #1 12.9 | last name; first name; names (first and last swapped); birth date; sex; phone; "
                "address | ",
            }));
  // Counts the FROM patients with at least one candidate: six reviewed less Kim and John.
  EXPECT_EQ(list.listed, 4);
  // The meter is set to one step per reviewed patient and has to reach its total, also for
  // patients without candidates.
  EXPECT_EQ(meter.total(), 6);
  EXPECT_EQ(meter.counter(), 6);
}

}  // namespace
}  // namespace tessel::test

namespace tessel::test {
namespace {

// One candidate with awkward values in each place is compared with the whole text of the file, so
// a change to a heading, the column order or the quoting shows up here.
TEST(PossibleMatchesFileTest, OneQuotedLinePerCandidateWhateverTheNames) {
  TempDir dir;
  PossibleMatchList list;
  PossibleMatch match;
  // Each name part tests one hazard of a CSV line. The quote is doubled, and the line break
  // becomes a backslash and an n, so that the candidate stays on one line. The listed name begins
  // with an equals sign and is written in parentheses after the first name.
  match.from = {12, "000012", "O\"Brien", "Se\nan", "=Sean", 19800101, "000101"};
  // Shows the empty values: without a listed name there are no parentheses, and birth date 0 is
  // written as an empty text, not as a date.
  match.into = {34, "C-34", "OBrien", "Sean", "", 0, ""};
  match.rank = 1;
  // 21.25 lies exactly halfway between two one-decimal values and is expected as 21.2, not 21.3.
  match.score = 21.25;
  match.comparison.Set(Field::LastName, LastLevel::Exact);
  match.comparison.Set(Field::FirstName, FirstLevel::Similar);
  // A missing value appears in neither list: the birth date is absent from both the agree and the
  // differ column.
  match.comparison.Set(Field::BirthDate, DateLevel::Missing);
  match.comparison.Set(Field::Sex, SexLevel::Same);
  match.comparison.Set(Field::Contact, ContactLevel::None);
  // The order is phone, address, e-mail. The columns follow these verdicts and not the level set
  // above: e-mail is listed as agreeing although the level is None.
  match.comparison.contact = {Verdict::Differs, Verdict::Missing, Verdict::Agrees};
  list.matches.push_back(match);
  const std::string path = PossibleMatchesPath(dir.path().string(), 20261218);
  EXPECT_EQ(path, (dir.path() / "possible-matches-20261218.csv").string());
  // An older file under the same name has to be replaced as a whole; an append would leave its
  // text in front of the headings.
  ASSERT_TRUE(WriteTextFile(path, "an older list\n"));
  std::string error;
  ASSERT_TRUE(WritePossibleMatches(path, list, &error)) << error;
  EXPECT_EQ(ReadTextFile(path),
            "\"FROM PAT_ID\",\"FROM chart\",\"FROM name\",\"FROM birth date\",\"INTO PAT_ID\",\"INTO chart\","
            "\"INTO name\",\"INTO birth date\",\"rank\",\"score\",\"agree\",\"differ\",\"FROM patient's chart in INTO\"\n"
            "12,\"000012\",\"O\"\"Brien, Se\\nan (=Sean)\",\"1980-01-01\",34,\"C-34\",\"OBrien, Sean\",\"\",1,21.2,"
            "\"last name; first name (similar); sex; e-mail\",\"phone\",\"000101\"\n");

  // A list that cannot be written is an error naming where.
  const std::string blocked = (dir.path() / "no-such-folder" / "list.csv").string();
  // The missing folder is not created for the caller. The call returns false, and the message
  // carries the path.
  EXPECT_FALSE(WritePossibleMatches(blocked, list, &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessel::test
