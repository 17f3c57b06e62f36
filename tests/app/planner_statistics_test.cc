// Before a run writes INTO, the practices' missing or stale planner
// statistics are gathered; what the login may not gather is logged with the
// command for the database owner.
#include "app/planner_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/context_builder.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/reading_role.h"
#include "tests/support/recording_operator.h"

namespace tessel {
namespace {

using test::TempDir;

// These tests check when planner statistics are gathered before a run, and what happens when the
// login lacks the right to do so. The first goes through task choices to see which of them count
// as writing INTO. The others let BringStatisticsUpToDate work on both practices, then ask the
// databases what is still stale and read the log for what was reported.
TEST(PlannerStatisticsAtStart, OnlyARunThatMayWriteIntoGathersThem) {
  struct Case {
    const char* name;
    std::vector<Task> tasks;
    bool preview;
    bool writes;
    bool files = false;  // the files task chosen
  };
  // Report Info turns the repairs into a run that only reports, but does not stop a merge from
  // writing. A preview never writes, whichever tasks are chosen here.
  const Case cases[] = {
      {"a merge", {Task::Tier1}, false, true},
      {"a merge with Report Info", {Task::Tier3, Task::ReportInfo}, false, true},
      {"a merge's preview", {Task::Tier1, Task::Tier2}, true, false},
      {"Run Fix", {Task::RunFix}, false, true},
      {"Run Fix 2", {Task::RunFix2}, false, true},
      {"a repair that only reports", {Task::RunFix, Task::RunFix2, Task::ReportInfo}, false, false},
      {"the duplicate report", {Task::CheckDuplicates}, false, false},
      {"the check alone", {Task::Verify}, false, false},
      {"the files task", {}, false, true, true},
      {"the files task's preview", {}, true, false, true},
      {"nothing chosen", {}, false, false},
  };
  TempDir dir;
  test::RecordingOperator op;
  test::ContextBuilder practices(dir, op);
  MergeContext& ctx = practices.ctx();
  for (const Case& c : cases) {
    // One context serves all cases, so the tasks of the case before must be cleared first. The
    // files choice is a separate flag and is set every time.
    ctx.Tasks.Clear();
    for (Task task : c.tasks) ctx.Tasks.Set(task, true);
    ctx.Tasks.files = c.files;
    ctx.Preview = c.preview;
    EXPECT_EQ(RunMayWriteInto(ctx), c.writes) << c.name;
  }
  ctx.Preview = false;
}

std::vector<std::string> StatisticsLines(const test::ContextBuilder& practices) {
  std::vector<std::string> lines;
  for (const std::string& line : practices.LogLines()) {
    if (line.find("PLANNER STATISTICS") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(PlannerStatisticsAtStart, BothPracticesAreAnalyzedAndNothingIsLogged) {
  TempDir dir;
  test::RecordingOperator op;
  test::ContextBuilder practices(dir, op);
  MergeContext& ctx = practices.ctx();
  BringStatisticsUpToDate(ctx);
  // Nothing stale is left (on SQLite nothing ever was).
  for (GenDB* db : {ctx.IntoDb, ctx.FromDb}) {
    // A fresh result for each database, so that nothing found in INTO can be mistaken for FROM's.
    GenDB::StaleStatistics stale;
    ASSERT_TRUE(db->FindStaleStatistics({"ACCOUNT", "PATIENT", "CLMTRT"}, &stale)) << db->LastError();
    // Both lists must be empty: the tables this login could still analyze and those it is not
    // allowed to.
    EXPECT_TRUE(stale.analyzable.empty() && stale.notAllowed.empty()) << db->Location();
  }
  EXPECT_TRUE(StatisticsLines(practices).empty());
}

TEST(PlannerStatisticsAtStart, AFromThisLoginMayNotAnalyzeIsLoggedWithTheOwnersCommand) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "SQLite plans without statistics";
  TempDir dir;
  test::RecordingOperator op;
  test::ContextBuilder practices(dir, op);
  MergeContext& ctx = practices.ctx();
  const test::ReadingRole role(practices.from());
  PracticeDbConfig config = test::PracticeConfig(dir, "from.db");
  config.connInfo = role.ConnInfo(config);
  std::string error;
  {
    // The inner block closes this connection before the role it logs in with is destroyed at the
    // end of the test.
    auto fromAsOffice = OpenPracticeDb(config, true, &error);
    ASSERT_NE(fromAsOffice, nullptr) << error;
    GenDB* fromAsOwner = ctx.FromDb;
    ctx.FromDb = fromAsOffice.get();
    BringStatisticsUpToDate(ctx);
    // The owner's connection must be put back before the block ends, or ctx.FromDb would point to
    // a closed and deleted database. The checks below need it too.
    ctx.FromDb = fromAsOwner;
  }
  const std::vector<std::string> lines = StatisticsLines(practices);
  // Exactly one line: FROM's tables are reported together, and INTO, which could be analyzed, adds
  // none.
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_NE(line.find("*** FROM : PLANNER STATISTICS : none or stale for ACCOUNT, "), std::string::npos) << line;
  EXPECT_NE(line.find("The database owner can run: ANALYZE ACCOUNT, "), std::string::npos) << line;
  // INTO was analyzed; FROM was left as it was.
  GenDB::StaleStatistics stale;
  ASSERT_TRUE(ctx.IntoDb->FindStaleStatistics({"ACCOUNT"}, &stale));
  EXPECT_TRUE(stale.analyzable.empty());
  ASSERT_TRUE(ctx.FromDb->FindStaleStatistics({"ACCOUNT"}, &stale));
  // Asked through the owner's connection, ACCOUNT is still stale but now listed as analyzable. The
  // same table was out of reach only for the reading role.
  EXPECT_EQ(stale.analyzable, std::vector<std::string>{"ACCOUNT"});
}

}  // namespace
}  // namespace tessel
