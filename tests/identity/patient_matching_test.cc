/*
 * Runs the patient matcher against a fixture database and checks which stored INTO patient it
 * finds for a FROM patient. A test stores its candidates with AddInto, sets the mode and threshold
 * in the shared context, and then calls MatchPatient, which returns the candidate's id or 0. The
 * settings have to be in place before the call because the matcher reads them from the context. A
 * table of small edits to one agreeing pair covers the matching rules, and the single tests after
 * it cover what a call leaves behind: log lines, the match counter, the current record and the ini
 * file.
 */
#include "identity/patient_matching.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "identity/double_metaphone.h"
#include "platform/util/levenshtein.h"
#include "platform/util/text.h"
#include "tests/identity/identity_fixture.h"

namespace tessel::test {
namespace {

// Robert "Bob" Smith, with every confirmation field set.
TestPatient FromBob() {
  TestPatient p;
  p.lname = "Smith";
  p.fname = "Robert";
  p.pname = "Bob";
  p.birthdate = 19800115;
  p.sex = 'M';
  p.chartno = "F100";
  p.addr1 = "12 Main St";
  p.hphone = "555-1000";
  p.wphone = "555-2000";
  p.ophone = "555-3000";
  p.mobile = "555-4000";
  return p;
}

// The same person as stored in INTO.
TestPatient IntoBob() {
  // Nothing but the chart number differs from FromBob, so an unedited pair agrees in every
  // confirmation field, and a log line starting with I200 shows that the INTO chart number was
  // taken.
  TestPatient p = FromBob();
  p.chartno = "I200";
  return p;
}

// INTO values that confirm nothing.
void NoContact(TestPatient& p) {
  // All five values differ from those of FromBob. A case calls this first and then restores one
  // field, which proves that this one field is enough to confirm.
  p.addr1 = "99 Other Rd";
  p.hphone = "111";
  p.wphone = "222";
  p.ophone = "333";
  p.mobile = "444";
}

using Change = std::function<void(TestPatient&)>;

// One row of the rule table. The two edits are applied to a fresh IntoBob and a fresh FromBob, so
// a row names just what departs from a pair that matches.
struct MatchCase {
  const char* name;
  Change into;
  Change from;
  // 0 is no mode of its own: the matcher turns it into 3, so rows with 0 run the default rules.
  int accuracy;
  // The limit is exclusive. A spelled distance of 3 passes at 5 but not at 3, and a limit of 0 or
  // less refuses even a distance of 0.
  long threshold;
  bool matches;
};

// Stands in for "no edit". An empty std::function would throw when the test calls it, so each row
// needs something callable.
void Same(TestPatient&) {}

// In the rows for mode 3 the spelled distance is 0 when the listed names are equal and otherwise
// the distance between the first names. Bobby/Rob against Bob/Robert gives 3, from Rob to Robert,
// although Bobby is just 2 away from Bob. ROBERT against Robert gives 5, one for each letter after
// the R, and so fails at threshold 5. The last name and one of the two given names must first pass
// as a prefix, which ignores the case of a-z, so a threshold of 99 isolates the query from the
// distance.
const MatchCase kCases[] = {
    // ---- mode 3, the default
    {"identical", Same, Same, 0, 5, true},
    {"into last name extends the from one", [](auto& p) { p.lname = "Smithson"; }, Same, 0, 5, true},
    {"into last name shorter", [](auto& p) { p.lname = "Smit"; }, Same, 0, 5, false},
    {"last name case differs", [](auto& p) { p.lname = "SMITH"; }, Same, 0, 5, true},
    {"first names differ only in case: spelled distance counts case",
     [](auto& p) { p.fname = "ROBERT"; p.pname = "BOB"; }, Same, 0, 5, false},
    {"listed name prefix, first names near", [](auto& p) { p.pname = "Bobby"; p.fname = "Rob"; }, Same, 0, 5, true},
    {"distance 3 is not below threshold 3", [](auto& p) { p.pname = "Bobby"; p.fname = "Rob"; }, Same, 0, 3, false},
    {"first name prefix when listed names differ",
     [](auto& p) { p.pname = "Zed"; p.fname = "Robertino"; }, Same, 0, 5, true},
    {"neither first name begins with the from one", [](auto& p) { p.pname = "Zed"; p.fname = "Bert"; }, Same, 0, 99,
     false},
    {"other sex", [](auto& p) { p.sex = 'F'; }, Same, 0, 5, false},
    {"empty from sex is U", [](auto& p) { p.sex = 'U'; }, [](auto& p) { p.sex = '\0'; }, 0, 5, true},
    {"empty from sex does not find M", Same, [](auto& p) { p.sex = '\0'; }, 0, 5, false},
    {"other birth date", [](auto& p) { p.birthdate = 19800116; }, Same, 0, 5, false},
    {"mode 3 birth date 0 demands 0", Same, [](auto& p) { p.birthdate = 0; }, 0, 5, false},
    {"mode 3 birth date 0 finds 0", [](auto& p) { p.birthdate = 0; }, [](auto& p) { p.birthdate = 0; }, 0, 5, true},
    {"deleted", [](auto& p) { p.deleteDate = 20240101; }, Same, 0, 5, false},
    {"added by an earlier merge", [](auto& p) { p.oldhscnum = "5001"; }, Same, 0, 5, false},
    {"nothing confirms", NoContact, Same, 0, 5, false},
    {"home phone confirms", [](auto& p) { NoContact(p); p.hphone = "555-1000"; }, Same, 0, 5, true},
    {"work phone confirms", [](auto& p) { NoContact(p); p.wphone = "555-2000"; }, Same, 0, 5, true},
    {"other phone confirms", [](auto& p) { NoContact(p); p.ophone = "555-3000"; }, Same, 0, 5, true},
    {"mobile confirms", [](auto& p) { NoContact(p); p.mobile = "555-4000"; }, Same, 0, 5, true},
    {"address confirms ignoring case", [](auto& p) { NoContact(p); p.addr1 = "12 MAIN st"; }, Same, 0, 5, true},
    {"two empty fields never confirm", [](auto& p) { NoContact(p); p.addr1 = ""; },
     [](auto& p) { p.addr1 = ""; }, 0, 5, false},
    {"threshold 0 never matches", Same, Same, 0, 0, false},
    {"negative threshold never matches", Same, Same, 0, -1, false},
    {"threshold 1 takes R1 0", Same, Same, 0, 1, true},
    {"threshold 1 refuses R1 1", [](auto& p) { p.fname = "Roberta"; p.pname = "Bobbie"; }, Same, 0, 1, false},
    {"two empty listed names are the same spelling", [](auto& p) { p.pname = ""; p.fname = "Zacharias"; },
     [](auto& p) { p.pname = ""; }, 0, 1, true},
    {"empty from listed name lets any listed name pass the query",
     [](auto& p) { p.pname = "Zed"; p.fname = "Rupert"; }, [](auto& p) { p.pname = ""; }, 0, 5, true},

    // ---- mode 1: phonetic keys
    {"mode 1 identical", Same, Same, 1, 5, true},
    {"mode 1 birth date 0 drops the birth date", Same, [](auto& p) { p.birthdate = 0; }, 1, 5, true},
    {"mode 1 other birth date", [](auto& p) { p.birthdate = 19900101; }, Same, 1, 5, false},
    {"mode 1 sound-alike first name", [](auto& p) { p.fname = "Robbert"; p.pname = "Zed"; }, Same, 1, 1, true},
    {"mode 1 first names are not queried", [](auto& p) { p.fname = "Zachary"; p.pname = "Zed"; }, Same, 1, 99, true},

    // ---- mode 2: containment
    {"mode 2 listed name contains", [](auto& p) { p.pname = "Bobby"; }, [](auto& p) { p.pname = "obb"; }, 2, 5, true},
    {"mode 2 first name contains", [](auto& p) { p.pname = "Bob"; },
     [](auto& p) { p.fname = "bert"; p.pname = "Zed"; }, 2, 5, true},
    {"mode 2 neither contains", [](auto& p) { p.fname = "Zachary"; p.pname = "Zed"; }, Same, 2, 99, false},
    {"mode 2 birth date 0 drops the birth date", Same, [](auto& p) { p.birthdate = 0; }, 2, 5, true},
    {"mode 2 empty names contain nothing and pass", [](auto& p) { p.pname = "Zed"; },
     [](auto& p) { p.pname = ""; p.fname = ""; }, 2, 99, true},
    {"unknown mode demands birth date 0 as mode 3 does", Same, [](auto& p) { p.birthdate = 0; }, 7, 5, false},

    // ---- names that are not plain letters
    {"percent is no wildcard", [](auto& p) { p.lname = "Smxth"; }, [](auto& p) { p.lname = "Sm%"; }, 0, 99, false},
    {"percent matches itself", [](auto& p) { p.lname = "Sm%th"; }, [](auto& p) { p.lname = "Sm%"; }, 0, 99, true},
    {"underscore is no wildcard", [](auto& p) { p.lname = "OXNeil"; }, [](auto& p) { p.lname = "O_Neil"; }, 0, 99,
     false},
    {"underscore matches itself", [](auto& p) { p.lname = "O_Neil"; }, [](auto& p) { p.lname = "O_Neil"; }, 0, 5,
     true},
    {"mode 2 underscore in first names", [](auto& p) { p.pname = "BoXb"; },
     [](auto& p) { p.pname = "o_"; p.fname = "r_b"; }, 2, 99, false},
    {"backslash", [](auto& p) { p.lname = "A\\B"; }, [](auto& p) { p.lname = "A\\B"; }, 0, 5, true},
    {"backslash is no escape", [](auto& p) { p.lname = "A%"; }, [](auto& p) { p.lname = "A\\%"; }, 0, 99, false},
    {"quotes", [](auto& p) { p.lname = "O'Brien"; }, [](auto& p) { p.lname = "o'brien"; }, 0, 5, true},
    {"double quotes", [](auto& p) { p.lname = "\"X\""; }, [](auto& p) { p.lname = "\"x"; }, 0, 5, true},
    {"digits only", [](auto& p) { p.lname = "12345"; p.fname = "678"; },
     [](auto& p) { p.lname = "123"; p.fname = "678"; }, 0, 5, true},
    {"punctuation only", [](auto& p) { p.lname = "--;--"; p.fname = "?!"; },
     [](auto& p) { p.lname = "--;"; p.fname = "?!"; }, 0, 5, true},
    {"cyrillic", [](auto& p) { p.lname = "Иванов"; p.fname = "Пётр"; },
     [](auto& p) { p.lname = "Иван"; p.fname = "Пётр"; }, 0, 5, true},
    {"only a-z are upper-cased", [](auto& p) { p.lname = "Émile"; }, [](auto& p) { p.lname = "émile"; }, 0, 99,
     false},
    {"accented letters equal", [](auto& p) { p.lname = "Núñez"; }, [](auto& p) { p.lname = "núñez"; }, 0, 5, true},
    {"last character of all", [](auto& p) { p.lname = "\xF4\x8F\xBF\xBFz"; },
     [](auto& p) { p.lname = "\xF4\x8F\xBF\xBF"; }, 0, 5, true},
    {"very long names are cut alike", [](auto& p) { p.lname = std::string(300, 'Q'); p.fname = std::string(300, 'r'); },
     [](auto& p) { p.lname = std::string(300, 'q'); p.fname = std::string(300, 'r'); }, 0, 5, true},
    {"empty from last name begins every last name", [](auto& p) { p.lname = "Anyone"; },
     [](auto& p) { p.lname = ""; }, 0, 5, true},
    {"all names empty", [](auto& p) { p.lname = p.fname = ""; p.pname = ""; },
     [](auto& p) { p.lname = p.fname = ""; p.pname = ""; }, 0, 5, true},
    {"mode 1 all names empty", [](auto& p) { p.lname = p.fname = ""; p.pname = ""; },
     [](auto& p) { p.lname = p.fname = ""; p.pname = ""; }, 1, 5, true},
};

// Has no state of its own; the fixture database is made inside the test body, so candidates of one
// row cannot be found by another.
class MatchCaseTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchCaseTest, FindsOrRefuses) {
  const MatchCase& c = GetParam();
  IdentityFixture f;
  TestPatient into = IntoBob();
  // The edit has to come before AddInto, which stores the patient as it is at that moment.
  c.into(into);
  TestPatient from = FromBob();
  c.from(from);
  // The expected result of a matching row is this id; 0 is kept for "no match".
  const int64_t intoId = f.AddInto(into);
  f.ctx().CheckAccuracy = c.accuracy;
  f.ctx().Threshold = c.threshold;

  const long result = MatchPatient(f.ctx(), MakePatient(from));

  EXPECT_EQ(result, c.matches ? intoId : 0) << c.name;
  // A refusal must leave the counter at 0, and a match must raise it exactly once.
  EXPECT_EQ(f.ctx().Counters.MergedCount, c.matches ? 1 : 0) << c.name;
  // Without this check a name with a quote or backslash that broke the SQL would return 0 and pass
  // as a correct refusal.
  EXPECT_FALSE(f.into().Broken()) << c.name;
}

// Test names in GoogleTest may hold letters, digits and underscores, so the generator turns "mode
// 1 identical" into "mode_1_identical". Names must also stay unique after that: two rows that
// differ just in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Rules, MatchCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatchCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             const char ch = *p;
                             // The cast matters because std::isalnum is undefined for negative
                             // values, which a plain char can hold for bytes above 127.
                             name += (std::isalnum(static_cast<unsigned char>(ch)) != 0) ? ch : '_';
                           }
                           return name;
                         });

// Gives the keys as the matcher is expected to log them: the name is first brought to one byte per
// letter, then encoded. The tests read entries 0 and 1 of the result.
std::vector<std::string> Keys(const std::string& utf8Name) {
  std::vector<std::string> keys;
  DoubleMetaphone(ToWindows1252(utf8Name), keys);
  return keys;
}

// The line starts with the candidate's chart number and shows each side in its own spelling, with
// the listed name before the last name. R1 is 3 here, the distance from Rob to Robert.
TEST(MatchPatient, LogsTheMatchWithTheCandidateChartNumber) {
  IdentityFixture f;
  TestPatient into = IntoBob();
  into.pname = "Bobby";
  into.fname = "Rob";
  into.addr1 = "12 MAIN ST";
  const int64_t id = f.AddInto(into);

  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), id);

  EXPECT_EQ(f.LogLines(), std::vector<std::string>{
                              "I200 *** PATIENT MATCH 1 : FROM Bob Smith 19800115 12 Main St "
                              "TO: Bobby Smith 19800115 12 MAIN ST R1=3"});
}

// The candidate agrees in names, sex and birth date and is refused for want of a confirming field.
// In the default mode such a refusal leaves no trace in the log.
TEST(MatchPatient, LogsNothingWithoutMatchOutsideMode1) {
  IdentityFixture f;
  TestPatient into = IntoBob();
  NoContact(into);
  f.AddInto(into);
  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), 0);
  EXPECT_TRUE(f.LogLines().empty());
}

TEST(MatchPatient, Mode1LogsTheKeysOfEveryCandidate) {
  IdentityFixture f;
  f.ctx().CheckAccuracy = 1;
  TestPatient rejected = IntoBob();
  rejected.fname = "Çelik";
  rejected.chartno = "I201";
  // Refused because no contact field agrees, yet its key line is still expected: the keys are
  // logged before the verdict is known.
  NoContact(rejected);
  // Stored first so that it is examined first. In the other order the accepted candidate would end
  // the search and Çelik would not appear in the log.
  f.AddInto(rejected);
  TestPatient accepted = IntoBob();
  accepted.fname = "Rupert";
  const int64_t id = f.AddInto(accepted);

  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), id);

  const std::vector<std::string> from = Keys("RobertSmith");
  const std::vector<std::string> celik = Keys("ÇelikSmith");
  const std::vector<std::string> rupert = Keys("RupertSmith");
  // Ç is the Windows-1252 letter for the encoder, not two unknown bytes.
  std::vector<std::string> raw;
  DoubleMetaphone("ÇelikSmith", raw);
  // If the two encodings gave the same key, the expected log line below could not tell whether the
  // name had been converted first.
  EXPECT_NE(celik[0], raw[0]);
  // In mode 1 the distance is taken between the two keys of each side joined together, not between
  // the spelled names.
  const unsigned r1 = Levenshtein(rupert[0] + rupert[1], from[0] + from[1]);
  // Stops before the log comparison when the keys lie too far apart for a match line to be
  // expected.
  ASSERT_LT(r1, 5u);
  const std::vector<std::string> expected = {
      "I201 DOUBLE METAPHONE : Key1: ÇelikSmith Code1: " + celik[0] + " " + celik[1] +
          " Key2: RobertSmith Code2: " + from[0] + " " + from[1],
      "I200 DOUBLE METAPHONE : Key1: RupertSmith Code1: " + rupert[0] + " " + rupert[1] +
          " Key2: RobertSmith Code2: " + from[0] + " " + from[1],
      "I200 *** PATIENT MATCH 1 : FROM Bob Smith 19800115 12 Main St TO: Bob Smith 19800115 12 Main St R1=" +
          std::to_string(r1)};
  EXPECT_EQ(f.LogLines(), expected);
}

TEST(MatchPatient, TheFirstPassingCandidateWinsAndTheNextIsNeverExamined) {
  IdentityFixture f;
  // Mode 1 writes a key line for each candidate it examines, which makes the examined candidates
  // countable.
  f.ctx().CheckAccuracy = 1;
  const int64_t first = f.AddInto(IntoBob());
  TestPatient second = IntoBob();
  second.chartno = "I300";
  f.AddInto(second);

  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), first);
  EXPECT_EQ(f.ctx().Counters.MergedCount, 1);
  const std::vector<std::string> lines = f.LogLines();
  // A second key line, for I300, would show that the search went on after the first match.
  ASSERT_EQ(lines.size(), 2u);  // one key line, one match line
  EXPECT_EQ(lines[0].rfind("I200 DOUBLE METAPHONE", 0), 0u);
  EXPECT_EQ(lines[1].rfind("I200 *** PATIENT MATCH 1 ", 0), 0u);
}

// The number after PATIENT MATCH is the running counter in the context, so the second call logs
// MATCH 2 although it is the first match for that patient.
TEST(MatchPatient, CountsMatchesAcrossCalls) {
  IdentityFixture f;
  f.AddInto(IntoBob());
  TestPatient ann = IntoBob();
  ann.lname = "Jones";
  ann.chartno = "I201";
  f.AddInto(ann);
  TestPatient fromAnn = FromBob();
  fromAnn.lname = "Jones";

  EXPECT_GT(MatchPatient(f.ctx(), MakePatient(FromBob())), 0);
  EXPECT_GT(MatchPatient(f.ctx(), MakePatient(fromAnn)), 0);
  EXPECT_EQ(f.ctx().Counters.MergedCount, 2);
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("I201 *** PATIENT MATCH 2 : FROM Bob Jones", 0), 0u);
}

// Results keep the order of the FROM patients, with 0 in the place of the one nobody matches:
// {bob, 0, ann}. The counter skips that place, so Jones is logged as match 2, not 3.
TEST(MatchPatients, MatchesEachInTurnAsOneAtATimeAndOnTheServerReadsAllInTwoRoundTrips) {
  IdentityFixture f;
  const int64_t bob = f.AddInto(IntoBob());
  TestPatient ann = IntoBob();
  ann.lname = "Jones";
  ann.chartno = "I201";
  const int64_t annId = f.AddInto(ann);
  TestPatient fromAnn = FromBob();
  fromAnn.lname = "Jones";
  TestPatient nobody = FromBob();
  nobody.lname = "Nobody";
  // The unmatched patient stands in the middle so that a result list that dropped or moved its 0
  // would be noticed.
  const std::vector<Record> froms = {MakePatient(FromBob()), MakePatient(nobody), MakePatient(fromAnn)};

  // As the merge matches an account's members: inside its transaction.
  GenDB& into = f.into();
  ASSERT_TRUE(into.Begin());
  ASSERT_TRUE(into.BeginSavepoint());
  into.DeferWrites(true);
  // Read after the transaction, the savepoint and deferral are set up, so that their own round
  // trips do not enter the difference.
  const long before = into.RoundTripCount();
  EXPECT_EQ(MatchPatients(f.ctx(), froms), (std::vector<long>{static_cast<long>(bob), 0, static_cast<long>(annId)}));
  // Databases that cannot defer writes are left out of the round trip check; the results and log
  // lines are checked for both kinds.
  if (into.CanDeferWrites()) {
    EXPECT_EQ(into.RoundTripCount() - before, 2);  // the queries, the candidates
  }
  // Flushed while deferral is still on, so that a failure among the waiting writes shows here and
  // not in a later statement.
  EXPECT_TRUE(into.FlushWrites());
  into.DeferWrites(false);
  EXPECT_TRUE(into.Rollback());
  // Read after the rollback: the log lines are expected to outlive the transaction in which the
  // matches were made.
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("I200 *** PATIENT MATCH 1 : FROM Bob Smith", 0), 0u);
  EXPECT_EQ(lines[1].rfind("I201 *** PATIENT MATCH 2 : FROM Bob Jones", 0), 0u);
}

// With both candidates refused the search runs to its end, and the current item of IntoPersInfo is
// then the last one loaded, not an empty one. Code that reads the current item after a result of 0
// therefore sees a refused patient.
TEST(MatchPatient, LeavesTheLastLoadedCandidateCurrent) {
  IdentityFixture f;
  f.AddInto(IntoBob());
  TestPatient last = IntoBob();
  last.chartno = "I300";
  const int64_t lastId = f.AddInto(last);
  f.ctx().Threshold = 0;  // both are loaded, both refused

  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), 0);
  const Record* current = f.ctx().IntoPersInfo.GetItem(Item::Current);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Id(), lastId);
}

// Values 1, 2 and 3 are kept and the others in the list, including 0 and -1, become 3 in the
// context.
TEST(MatchPatient, UnknownAccuracyBecomes3InMemoryOnly) {
  struct Case {
    int before;
    int after;
  };
  for (const Case c : {Case{0, 3}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 3}, Case{-1, 3}}) {
    IdentityFixture f;
    // The ini file holds 7 in each case, so a write-back of the corrected value would change its
    // text and be caught below.
    f.WriteIni("[TESSEL]\nCheckAccuracy=7\n");
    f.ctx().CheckAccuracy = c.before;
    MatchPatient(f.ctx(), MakePatient(FromBob()));
    EXPECT_EQ(f.ctx().CheckAccuracy, c.after) << c.before;
    EXPECT_EQ(ReadTextFile(f.ctx().IniPath), "[TESSEL]\nCheckAccuracy=7\n");
  }
}

TEST(MatchPatient, LeavesTheFromPatientAsItWas) {
  IdentityFixture f;
  f.AddInto(IntoBob());
  TestPatient from = FromBob();
  // The quote, underscore and percent sign are characters that a query builder might escape, which
  // would show if it did so in the caller's record.
  from.lname = "o'smith_%";
  const Record fromPatient = MakePatient(from);
  const Record copy = fromPatient;
  MatchPatient(f.ctx(), fromPatient);
  EXPECT_EQ(fromPatient, copy);
}

// A failed query looks to the caller like "no match": 0 is returned and nothing is counted. The
// connection's own state has to be asked to tell the two apart.
TEST(MatchPatient, ABrokenQueryEndsWithNoMatch) {
  IdentityFixture f;
  f.AddInto(IntoBob());
  ASSERT_TRUE(f.into().dbExecute("DROP TABLE PATIENT"));
  EXPECT_EQ(MatchPatient(f.ctx(), MakePatient(FromBob())), 0);
  EXPECT_EQ(f.ctx().Counters.MergedCount, 0);
}

}  // namespace
}  // namespace tessel::test
