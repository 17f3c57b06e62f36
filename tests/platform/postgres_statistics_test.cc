// The server's planner statistics: which practice tables have none or stale
// ones, and gathering them, also for a login that only reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schema/practice_db.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/reading_role.h"

namespace tessel {
namespace {

using test::TempDir;

// Checks that missing or outdated PostgreSQL planner statistics are found, that analyzing clears
// them, and that tables a login may not analyze are reported apart. FindStaleStatistics sorts the
// tables it is given into analyzable and notAllowed, and AnalyzeTables accepts the names from the
// first list. The outcome depends on the server's write counts, so inserts are flushed before the
// next lookup. On SQLite two of the tests skip and the last one expects empty lists.
constexpr int kCursor = 1;

// Makes the server count this session's writes now rather than a second later.
void FlushCounts(GenDB& db) {
  EXPECT_TRUE(db.dbOpenQuery("SELECT pg_stat_force_next_flush()", kCursor)) << db.LastError();
  db.dbCloseQuery(kCursor);
}

// A failed lookup or a table in notAllowed is recorded as a test failure but the list is still
// returned, so this fits only logins that may analyze the tables asked about.
std::vector<std::string> Stale(GenDB& db, const std::vector<std::string>& tables) {
  GenDB::StaleStatistics stale;
  EXPECT_TRUE(db.FindStaleStatistics(tables, &stale)) << db.LastError();
  EXPECT_TRUE(stale.notAllowed.empty());
  return stale.analyzable;
}

TEST(PlannerStatistics, TablesNeverAnalyzedOrMuchWrittenSinceAreFound) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "SQLite plans without statistics";
  TempDir dir;
  auto db = test::MakePractice(dir, "p", "X_");
  // The server's own background analysis is kept out of the way.
  for (const char* table : {"ACCOUNT", "PATIENT"}) {
    // A background analyze between two steps would reset the write count and make the expected
    // lists depend on timing.
    ASSERT_TRUE(db->dbExecute(db->Prefixed("ALTER TABLE %s" + std::string(table) + " SET (autovacuum_enabled = off)")))
        << db->LastError();
  }
  // Both ends are inserted, so (1, 10) writes ten rows; the ranges of successive calls must not
  // overlap, as ACC_ID is a key.
  auto addAccounts = [&](int from, int to) {
    EXPECT_TRUE(db->dbExecute(db->Prefixed("INSERT INTO %sACCOUNT (ACC_ID) SELECT generate_series(?::int, ?::int)"),
                              {int64_t{from}, int64_t{to}}))
        << db->LastError();
    FlushCounts(*db);
  };
  // Names go in without the prefix and come back with it, ACCOUNT as X_ACCOUNT; the missing table
  // is left out without an error.
  const std::vector<std::string> tables = {"ACCOUNT", "PATIENT", "NO_SUCH_TABLE"};
  struct Step {
    const char* name;
    std::function<void()> action;
    std::vector<std::string> stale;
  };
  // The steps build on each other. With default settings the server waits for 50 changed rows plus
  // a tenth of the table: 51 once ten rows were analyzed. The next 30 rows stay below that, 290 in
  // total go above.
  const Step steps[] = {
      {"a table never analyzed, with rows or without", [&] { addAccounts(1, 10); }, {"X_ACCOUNT", "X_PATIENT"}},
      {"both analyzed", [&] { EXPECT_TRUE(db->AnalyzeTables({"X_ACCOUNT", "X_PATIENT"})) << db->LastError(); }, {}},
      {"a few rows written since", [&] { addAccounts(11, 40); }, {}},
      {"more rows written since than the server waits for", [&] { addAccounts(41, 300); }, {"X_ACCOUNT"}},
      {"analyzed again", [&] { EXPECT_TRUE(db->AnalyzeTables({"X_ACCOUNT"})) << db->LastError(); }, {}},
  };
  for (const Step& step : steps) {
    step.action();
    EXPECT_EQ(Stale(*db, tables), step.stale) << step.name;
  }
}

TEST(PlannerStatistics, ALoginThatOnlyReadsIsToldWhatItMayNotAnalyze) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "SQLite plans without statistics";
  TempDir dir;
  auto owner = test::MakePractice(dir, "p");
  const test::ReadingRole role(*owner);
  {
    std::string error;
    PracticeDbConfig config = test::PracticeConfig(dir, "p");
    config.connInfo = role.ConnInfo(config);
    auto reader = OpenPracticeDb(config, true, &error);
    ASSERT_NE(reader, nullptr) << error;
    GenDB::StaleStatistics stale;
    // The lookup itself succeeds for this login; the missing right shows only in which list the
    // table lands.
    ASSERT_TRUE(reader->FindStaleStatistics({"ACCOUNT"}, &stale)) << reader->LastError();
    EXPECT_TRUE(stale.analyzable.empty());
    EXPECT_EQ(stale.notAllowed, std::vector<std::string>{"ACCOUNT"});
  }
  // The owner may, also on a connection that only reads.
  std::string error;
  auto ownerReading = test::OpenPractice(dir, "p", "", true, &error);
  ASSERT_NE(ownerReading, nullptr) << error;
  EXPECT_EQ(Stale(*ownerReading, {"ACCOUNT"}), std::vector<std::string>{"ACCOUNT"});
  ASSERT_TRUE(ownerReading->AnalyzeTables({"ACCOUNT"})) << ownerReading->LastError();
  EXPECT_TRUE(Stale(*ownerReading, {"ACCOUNT"}).empty());
}

TEST(PlannerStatistics, ANameThatIsNoTableIsRefused) {
  TempDir dir;
  auto db = test::MakePractice(dir, "p");
  GenDB::StaleStatistics stale;
  if (test::PracticesOnPostgres()) {
    EXPECT_FALSE(db->FindStaleStatistics({"ACCOUNT; DROP TABLE ACCOUNT"}, &stale));
    EXPECT_FALSE(db->AnalyzeTables({"ACCOUNT; DROP TABLE ACCOUNT"}));
  } else {
    // SQLite's plans do not depend on statistics: nothing is stale there.
    ASSERT_TRUE(db->FindStaleStatistics({"ACCOUNT"}, &stale));
    EXPECT_TRUE(stale.analyzable.empty() && stale.notAllowed.empty());
  }
  // CountRows gives -1 for a table that does not exist, so 0 also shows that ACCOUNT was not
  // dropped.
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 0);
}

}  // namespace
}  // namespace tessel
