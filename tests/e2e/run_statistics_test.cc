// The files task and the undo write INTO as a merge does, and gather INTO's
// missing planner statistics first as it does: a table whose statistics are
// gone has them again after either. Runs in the server pass only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/sample_folder.h"

namespace tessel::test {
namespace {

TEST(RunStatistics, TheFilesTaskAndTheUndoGatherIntosMissingStatistics) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "SQLite plans without statistics";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"files", {"--batch", "--tasks=files", "--yes"}},
      {"undo", {"--batch", "--undo", "--yes"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleFolder sample;
    ASSERT_TRUE(MakeSampleFolder(dir.File(c.name), 40, 5, &sample));
    const ProgramResult merged = sample.Tessel({"--batch", "--tasks=tier1,tier2,tier3", "--yes"});
    ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    const std::string patients = "SELECT COUNT(*) FROM pg_stats WHERE tablename = lower(?)";
    const std::string table = into->Prefixed("%sPATIENT");
    ASSERT_GT(Scalar(*into, patients, {table}), 0) << "the merge gathered them";
    ASSERT_TRUE(into->dbExecute("DELETE FROM pg_statistic WHERE starelid = to_regclass(?)", {table}))
        << into->LastError();
    ASSERT_EQ(Scalar(*into, patients, {table}), 0);

    const ProgramResult run = sample.Tessel(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_GT(Scalar(*into, patients, {table}), 0);
  }
}

}  // namespace
}  // namespace tessel::test
