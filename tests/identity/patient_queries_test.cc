/*
 * Checks the upper bound that closes off a range of texts sharing a prefix, and the queries that
 * look up match and duplicate candidates. The query tests build the SQL with its parameters on a
 * fixture database, have SQLite explain it and read the plan lines. They pass when the plan seeks
 * a suitable index and no line starts with SCAN. Since they depend on the wording of SQLite's
 * plans, they are skipped when the practices are on Postgres.
 */
#include "identity/patient_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/identity/identity_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel::test {
namespace {

// No value means that there is no upper limit: the empty prefix begins every text, and a prefix
// made up solely of the last code point has no character left to step. Otherwise the final
// character is raised by one, as in SMITH to SMITI.
TEST(PrefixUpperBound, StepsTheLastCharacter) {
  struct Case {
    std::string prefix;
    std::optional<std::string> bound;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"SMITH", "SMITI"},
      {"A%", "A&"},
      {"Z", "["},
      {"AB\x7F", "AB\xC2\x80"},           // past ASCII into a two-byte character
      {"N\xC3\x91", "N\xC3\x92"},          // Ñ -> Ò
      {"\xD0\x98\xD0\xB2", "\xD0\x98\xD0\xB3"},  // Cyrillic
      {"A\xED\x9F\xBF", "A\xEE\x80\x80"},  // U+D7FF skips the surrogates to U+E000
      {"A\xF4\x8F\xBF\xBF", "B"},          // the last code point is dropped
      {"\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF", std::nullopt},
      {"A\xC3", "A\xC4"},                  // an invalid byte steps as a byte
      {"A\xFF", "B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrefixUpperBound(c.prefix), c.bound) << c.prefix;
  }
}

// Together with the prefix itself as lower end, the bound makes a half-open range that loses no
// text with the prefix. A tail of two last code points is the hardest one: SMITH followed by it
// must still sort below SMITI.
TEST(PrefixUpperBound, EveryTextWithThePrefixSortsBelowIt) {
  const std::string prefixes[] = {"SMITH", "O'BR", "\xD0\x98", "A\xF4\x8F\xBF\xBF", "\xC3\xBF"};
  const std::string tails[] = {"", "A", "\x7F", "\xC3\xBF", "\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF", "ZZZZ"};
  for (const std::string& prefix : prefixes) {
    const std::optional<std::string> bound = PrefixUpperBound(prefix);
    ASSERT_TRUE(bound) << prefix;
    EXPECT_GT(*bound, prefix);
    for (const std::string& tail : tails) EXPECT_LT(prefix + tail, *bound) << prefix << tail;
  }
}

// The plan lines SQLite gives for a query, bound as it would run.
std::vector<std::string> PlanOf(GenDB& db, const SqlQuery& query) { return QueryPlanLines(db, query.sql, query.params); }

// True when the plan seeks PATIENT through a name or birth date index, with
// no scan of the whole table.
bool SeeksByNameOrBirthDate(const std::vector<std::string>& plan) {
  bool seeks = false;
  for (const std::string& line : plan) {
    // One scan spoils the plan even when another line seeks, so it ends the check at once.
    if (line.rfind("SCAN", 0) == 0) return false;
    // SQLite writes <expr> for an indexed expression, which is how the name indexes show up. A
    // search through an index with PAT_OLDHSCNUM does not count, although its line starts the same
    // way.
    if (line.rfind("SEARCH PATIENT USING INDEX", 0) == 0 &&
        (line.find("<expr>") != std::string::npos || line.find("PAT_BIRTHDATE=?") != std::string::npos) &&
        line.find("PAT_OLDHSCNUM") == std::string::npos) {
      seeks = true;
    }
  }
  return seeks;
}

std::string Joined(const std::vector<std::string>& plan) {
  std::string text;
  for (const std::string& line : plan) text += line + "\n";
  return text;
}

TEST(PatientMatchQuery, EveryModeSeeksAnIndex) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  struct Case {
    int mode;
    const char* lname;
    long birthdate;
  };
  // Modes 1 and 2 have no row with an empty name and birth date 0, as they drop a birth date of 0
  // and would have nothing to seek by. Mode 3 has one, because it demands 0 as a value.
  const Case cases[] = {
      {1, "Smith", 19800115}, {1, "Smith", 0}, {1, "", 19800115},
      {2, "Smith", 19800115}, {2, "Smith", 0}, {2, "", 19800115},
      {3, "Smith", 19800115}, {3, "Smith", 0}, {3, "", 19800115}, {3, "", 0},
      {3, "O'Br%_\\", 19800115}, {3, "Иванов", 19800115},
  };
  IdentityFixture f;
  // Enough rows of every kind that no plan could read them all cheaply.
  for (int i = 0; i < 50; ++i) {
    TestPatient p;
    p.lname = "Name" + std::to_string(i);
    p.birthdate = 19500101 + i;
    p.sex = 'M';
    f.AddInto(p);
  }
  for (const Case& c : cases) {
    TestPatient from;
    from.lname = c.lname;
    from.fname = "Robert";
    from.pname = "Bob";
    from.birthdate = c.birthdate;
    const SqlQuery query = PatientMatchQuery(f.into(), c.mode, MakePatient(from), "M");
    const std::vector<std::string> plan = PlanOf(f.into(), query);
    EXPECT_TRUE(SeeksByNameOrBirthDate(plan)) << "mode " << c.mode << " lname '" << c.lname << "' birth "
                                              << c.birthdate << "\n" << query.sql << "\n" << Joined(plan);
  }
}

TEST(DuplicateCandidatesQuery, SeeksTheNameAndBirthDateIndex) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  IdentityFixture f;
  TestPatient p;
  p.lname = "O'Brien";
  p.pname = "Ann";
  p.birthdate = 19700101;
  const std::vector<std::string> plan = PlanOf(f.into(), DuplicateCandidatesQuery(f.into(), MakePatient(p)));
  // An assertion and not an expectation, because the next lines read plan[0].
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan[0].rfind("SEARCH PATIENT USING INDEX", 0), 0u) << Joined(plan);
  // All three conditions must be equalities on one index: two on expressions and one on the birth
  // date.
  EXPECT_NE(plan[0].find("(<expr>=? AND <expr>=? AND PAT_BIRTHDATE=?)"), std::string::npos) << Joined(plan);
  for (const std::string& line : plan) EXPECT_NE(line.rfind("SCAN", 0), 0u) << Joined(plan);
}

}  // namespace
}  // namespace tessel::test
