// The candidates of a FROM patient: every seek finds its INTO patient, and
// only by an index.
#include "identity/review/candidate_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/review/model_evidence.h"
#include "tests/identity/identity_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel::test {
namespace {

constexpr LDate kToday = 20261218;

TestPatient FromJohn() {
  return {.lname = "SMITH", .fname = "JOHN", .birthdate = 19700101, .sex = 'M', .addr1 = "12 Oak St",
          .hphone = "2505550001", .mobile = "2505550002"};
}

TestPatient Other(std::string lname, std::string fname, long birthdate) {
  return {.lname = std::move(lname), .fname = std::move(fname), .birthdate = birthdate, .addr1 = "7 Far Rd"};
}

std::vector<int64_t> Ids(const std::vector<Record>& rows) {
  std::vector<int64_t> ids;
  for (const Record& row : rows) ids.push_back(row.Id());
  return ids;
}

TEST(CandidateSearchTest, EverySeekFindsItsPatientAndNoOther) {
  IdentityFixture f;
  std::vector<int64_t> expected;
  const auto found = [&](const TestPatient& given) { expected.push_back(f.AddInto(given)); };
  found(Other("SMYTH", "JON", 19710101));     // both names by their sound, a year apart
  found(Other("JOHN", "SMITH", 19690505));    // swapped
  found(Other("SMITH", "JACK", 19700601));    // a nickname
  found(Other("SMITH", "XAVIER", 19700201));  // the last name and a slip of the birth date: the month,
  found(Other("SMITH", "YVES", 19700111));    // the day,
  found(Other("SMITH", "ZENO", 19800101));    // the year
  found(Other("SMITH", "URSULA", 19070101));  // two digits of the year swapped
  found(Other("SMITH", "ADA", 19700303));     // the same year, real day or not:
  found(Other("SMITH", "BEA", 19700094));
  found(Other("SANDERS", "ZOE", 19700101));   // the birth date, a last name with the same first letter
  TestPatient home = Other("WONG", "LI", 19600606);
  home.hphone = "2505550002";                 // the FROM mobile as home phone
  found(home);
  TestPatient mobile = Other("LEE", "AMY", 19600607);
  mobile.mobile = "2505550001";               // the FROM home phone as mobile
  found(mobile);
  TestPatient street = Other("KHAN", "ALI", 19600608);
  street.addr1 = "12 OAK STREET";             // the same number and street
  found(street);
  TestPatient misspelt = Other("RAO", "RAJ", 19600609);
  misspelt.addr1 = "12  OKA ST";              // the same number, the street misspelt
  found(misspelt);

  TestPatient deleted = FromJohn();
  deleted.deleteDate = 20200101;
  f.AddInto(deleted);
  TestPatient merged = FromJohn();
  merged.oldhscnum = "77";
  f.AddInto(merged);
  f.AddInto(Other("TAYLOR", "KIM", 19900909));
  f.AddInto(Other("SMITH", "XAVIER", 19750303));  // no slip
  f.AddInto(Other("SMITH", "XAVIER", 19080101));  // the year two slips off
  TestPatient number = Other("KHAN", "ALI", 19600608);
  number.addr1 = "120 Oak St";                    // another house number
  f.AddInto(number);
  f.AddInto(Other("BROWN", "ZOE", 19700101));     // the birth date, another first letter
  f.AddInto(Other("SMITH", "JOHN", 19720302));    // the same names, two years apart and no slip
  found(Other("SMITH", "PETER", 0));              // no birth date
  f.AddInto(Other("", "", 0));

  CandidateSearch search(f.into(), kToday);
  std::vector<Record> rows;
  ASSERT_TRUE(search.Find(MakePatient(FromJohn()), &rows)) << f.into().LastError();
  EXPECT_EQ(Ids(rows), expected);
  EXPECT_EQ(rows[0].Text(col::PAT_LNAME), "SMYTH");
  EXPECT_EQ(rows[10].Text(col::PAT_HPHONE), "2505550002");

  // The FROM names as stored, blanks and all, find the same.
  TestPatient blanks = FromJohn();
  blanks.lname = " Smith ";
  std::vector<Record> again;
  ASSERT_TRUE(search.Find(MakePatient(blanks), &again)) << f.into().LastError();
  EXPECT_EQ(Ids(again), expected);

  // Empty values leave their seeks out: a patient without names, birth
  // date, phones or address finds nobody, not everybody empty.
  ASSERT_TRUE(search.Find(MakePatient(Other("", "", 0)), &rows)) << f.into().LastError();
  TestPatient blank = Other("", "", 0);
  blank.addr1 = "";
  ASSERT_TRUE(search.Find(MakePatient(blank), &rows));
  EXPECT_TRUE(rows.empty());
}

// Patients sought together find what each finds alone, also when they take
// more than one run of each statement.
TEST(CandidateSearchTest, PatientsSoughtTogetherFindWhatEachFindsAlone) {
  IdentityFixture f;
  std::vector<Record> patients;
  std::vector<std::vector<int64_t>> bySound;  // of each FROM patient, found by sound alone
  const auto unreachable = [](TestPatient described) {
    described.addr1 = "";
    return described;
  };
  for (int i = 0; i < 80; ++i) {
    // Last names of other sounds and birth dates of other years: each
    // patient finds its own two alone.
    const std::string last =
        std::string(1, static_cast<char>('A' + i % 26)) + (i < 26 ? "MITH" : i < 52 ? "ORTON" : "ULLY");
    const std::string first = i % 3 ? "ROBERT" : "ELIZABETH";
    const long born = 18600101 + 20000 * i;
    bySound.push_back({f.AddInto(unreachable(Other(last, i % 3 ? "BOB" : "LIZ", born + 10000))),  // a year on
                       f.AddInto(unreachable(Other(first, last, born)))});                         // swapped
    TestPatient from = unreachable(Other(last, first, born));
    from.pname = i % 3 ? "WILLIAM" : "BETH";  // nicknames of both: many pairs of keys
    patients.push_back(MakePatient(from));
    if (i == 3) {
      patients.push_back(MakePatient(unreachable(Other("", "", 0))));  // nothing to seek by
      bySound.emplace_back();
    }
  }
  CandidateSearch search(f.into(), kToday);
  std::vector<std::vector<Record>> together;
  ASSERT_TRUE(search.FindAll(patients, &together)) << f.into().LastError();
  ASSERT_EQ(together.size(), patients.size());
  for (size_t i = 0; i < patients.size(); ++i) {
    std::vector<Record> alone;
    ASSERT_TRUE(search.Find(patients[i], &alone)) << f.into().LastError();
    EXPECT_EQ(Ids(together[i]), Ids(alone)) << i;
    EXPECT_EQ(Ids(alone), bySound[i]) << i;
  }
}

TEST(CandidateSearchTest, EveryBranchSeeksAnIndex) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  IdentityFixture f;
  for (int i = 0; i < 50; ++i) f.AddInto(Other("NAME" + std::to_string(i), "FIRST", 19500101 + i));
  CandidateSearch search(f.into(), kToday);
  int searches = 0;
  std::string plan;
  for (const SqlQuery& query : search.QueriesFor(MakePatient(FromJohn()))) {
    for (const std::string& detail : QueryPlanLines(f.into(), query.sql, query.params)) {
      plan += detail + "\n";
      // The list of sound keys is walked, the table never.
      if (detail.rfind("SCAN", 0) == 0) {
        EXPECT_TRUE(detail == "SCAN wanted" || detail.find("CONSTANT ROWS") != std::string::npos) << detail;
      }
      if (detail.rfind("SEARCH PATIENT USING INDEX", 0) == 0) ++searches;
    }
  }
  EXPECT_NE(plan.find("MULTI-INDEX OR"), std::string::npos) << plan;
  // Names by their sound; the last name in the birth year, and without a
  // birth date or with a slip to another year; the birth date; the home and
  // the mobile phones; the address.
  EXPECT_EQ(searches, 1 + 1 + 1 + 1 + 2 + 1) << plan;
}

// The model's household pairs: each sampled INTO patient with the others
// of INTO its search finds, never with itself.
TEST(CandidateSearchTest, TheModelsHouseholdPairsAreIntosOwnPatientsThatShareAPhoneOrTheAddress) {
  IdentityFixture f;
  for (const auto& [first, born] : {std::pair{"KIM", 19650303L}, {"SAM", 19950909L}, {"ZOE", 19980101L}}) {
    f.AddInto({.lname = "TAYLOR", .fname = first, .birthdate = born, .addr1 = "8 Birch Dr", .hphone = "2505550004"});
  }
  f.AddInto({.lname = "KHAN", .fname = "ALI", .birthdate = 19600608, .addr1 = "7 Far Rd", .hphone = "2505550005"});
  f.AddInto({.lname = "LEE", .fname = "AMY", .birthdate = 19700101, .addr1 = "3 Elm Rd", .hphone = "2505550006"});
  f.AddFrom(FromJohn());
  ModelEvidence evidence;
  std::string error;
  ASSERT_TRUE(GatherEvidence(*f.ctx().FromDb, f.into(), kToday, &evidence, &error)) << error;
  ASSERT_EQ(evidence.intoPairs.size(), 6u);  // each of the household with the two others
  for (const Comparison& pair : evidence.intoPairs) {
    EXPECT_EQ(pair.Level(Field::Contact), static_cast<uint8_t>(ContactLevel::PhoneAndAddress));
    EXPECT_EQ(pair.Level(Field::LastName), static_cast<uint8_t>(LastLevel::Exact));
    EXPECT_EQ(pair.Level(Field::FirstName), static_cast<uint8_t>(FirstLevel::Differs));
  }
  EXPECT_EQ(EstimateModel(evidence).householdPairs, 6);
}

// The sample of the model seeks by the primary key only.
TEST(CandidateSearchTest, TheModelsSampleSeeksThePrimaryKey) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  IdentityFixture f;
  for (const bool descending : {false, true}) {
    const SqlQuery query = PatientSeekQuery(f.into(), 5, descending);
    const std::string plan = QueryPlan(f.into(), query.sql, query.params);
    EXPECT_EQ(plan, "SEARCH PATIENT USING INTEGER PRIMARY KEY (rowid" + std::string(descending ? "<" : ">") + "?)\n")
        << plan;
  }
}

// On the server, with thousands of INTO patients never analysed (as a
// practice's may be), the plan every statement of the search and of the
// model's sample gets when it is prepared once and run for every patient
// (the review runs them so) seeks an index, none reads PATIENT whole.
TEST(CandidateSearchTest, OnTheServerEveryStatementSeeksAnIndex) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "reads the server's query plans";
  IdentityFixture f;
  // No statistics, not even from the server's background analysis.
  ASSERT_TRUE(f.into().dbExecute(f.into().Prefixed("ALTER TABLE %sPATIENT SET (autovacuum_enabled = false)")))
      << f.into().LastError();
  ASSERT_TRUE(f.into().dbExecute(f.into().Prefixed(
      "INSERT INTO %sPATIENT (PAT_ID, PAT_LNAME, PAT_FNAME, PAT_BIRTHDATE, PAT_ADDR1, PAT_HPHONE, PAT_MOBILE) "
      "SELECT 1000 + g, 'NAME' || g, 'FIRST' || (g % 97), 19400101 + (g % 60) * 10000 + g % 28, "
      "(g % 900) || ' Oak St', '250555' || (1000 + g), '' FROM generate_series(1, 5000) AS g")))
      << f.into().LastError();
  constexpr int kCursor = 902;
  ASSERT_TRUE(f.into().dbOpenQuery(
      f.into().Prefixed("SELECT COUNT(*) FROM pg_statistic WHERE starelid = to_regclass('%sPATIENT')"), kCursor))
      << f.into().LastError();
  ASSERT_EQ(f.into().dbFetch(Fetch::First, kCursor), 0) << f.into().LastError();
  EXPECT_EQ(f.into().dbGetLong(1, kCursor), 0);
  f.into().dbCloseQuery(kCursor);
  CandidateSearch search(f.into(), kToday);
  std::vector<std::string> statements;
  for (const SqlQuery& query : search.QueriesFor(MakePatient(FromJohn()))) statements.push_back(query.sql);
  for (const bool descending : {false, true}) statements.push_back(PatientSeekQuery(f.into(), 1500, descending).sql);
  for (const std::string& sql : statements) {
    const std::string plan = ServerGenericPlan(f.into(), sql);
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Hash"), std::string::npos) << plan;
    EXPECT_NE(plan.find("Index"), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace tessel::test
