// The run report of a run: what the context holds at its end, gathered into
// the page, and a name beside the run log that no earlier report holds.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/run_report_writer.h"
#include "platform/util/paths.h"
#include "tests/support/context_builder.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

TEST(RunReportWriter, NamesEachReportByItsStartAndNeverTakesATakenName) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string first = FreeRunReportPath(folder, "2026-12-18 19:40:12");
  EXPECT_EQ(first, folder + "/Tessel-20261218-194012.html");
  ASSERT_TRUE(WriteTextFile(first, "earlier"));
  EXPECT_EQ(FreeRunReportPath(folder, "2026-12-18 19:40:12"), folder + "/Tessel-20261218-194012-2.html");
  EXPECT_EQ(FreeRunReportPath(folder, "2026-12-18 19:40:12", true), folder + "/Tessel-20261218-194012-PREVIEW.html");
}

TEST(RunReportWriter, GathersTheRunsCountersFactsAndOutcome) {
  TempDir dir;
  RecordingOperator op;
  ContextBuilder practices(dir, op);
  MergeContext& ctx = practices.ctx();
  ctx.Facts.started = "2026-12-18 19:40:12";
  ctx.Facts.merged = true;
  ctx.Facts.accountsMerged = 3;
  ctx.MergePatients = 'Y';
  ctx.Counters.AddedCount = 4;
  ctx.Counters.KeptFamilies = 2;
  ctx.Counters.SplitFamilies = 1;
  ctx.Counters.Of(Kind::Patient) = {.added = 4, .leftOut = 1};
  ctx.Counters.Of(Kind::Recall) = {.added = 7, .duplicates = 1, .notWritten = 1};
  ctx.Counters.KeepNotWritten("000001 *** NOT WRITTEN : PATRCL : refused");
  Verification verification;
  verification.scope = "the rows this run added to INTO";
  verification.countsChecked = true;
  verification.counts = {{Kind::Patient, 5, {.added = 4, .leftOut = 1}, 4},
                         {Kind::Recall, 10, {.added = 7, .duplicates = 1, .notWritten = 1}, 7}};
  verification.problems = {"PATRCL: the moved patients have 10 FROM row(s), the run accounts for 9 (...)"};
  verification.unreachedCount = 1;
  verification.unreached = {"PAT_ID 9 chart \"X1\" ANN LEE (account 4)"};
  ctx.Facts.verification = verification;
  ctx.Facts.phases = {{"Prepare", 0.1}, {"Accounts", 2.0}, {"Verification", 0.05}};
  ctx.Facts.tables.push_back({"Possible matches", "", {"FROM", "INTO"}, {{"1", "2"}}});

  const RunReportData data = CollectRunReport(ctx, TaskOutcome::Unsound, "2026-12-18 19:40:15", dir.path().string());
  EXPECT_EQ(data.title, "Tessel run of 2026-12-18 19:40:12");
  EXPECT_EQ(data.outcome, "The merge completed, but the check after it found problems in INTO.");
  EXPECT_FALSE(data.completed);
  ASSERT_EQ(data.kinds.size(), 2u);
  EXPECT_EQ(data.kinds[1].name, "Recalls (PATRCL)");
  EXPECT_EQ(data.kinds[1].fromRows, 10);
  EXPECT_EQ(data.kinds[1].Unaccounted(), 1);
  EXPECT_EQ(data.problems, verification.problems);
  EXPECT_EQ(data.notWritten, std::vector<std::string>{"000001 *** NOT WRITTEN : PATRCL : refused"});
  EXPECT_EQ(data.phases.size(), 3u);
  // The unreached FROM patients first, then the tables other parts added.
  ASSERT_EQ(data.tables.size(), 2u);
  EXPECT_EQ(data.tables[0].rows, std::vector<std::vector<std::string>>{{"PAT_ID 9 chart \"X1\" ANN LEE (account 4)"}});
  EXPECT_EQ(data.tables[1].title, "Possible matches");
  const std::map<std::string, std::string> decisions(data.decisions.begin(), data.decisions.end());
  EXPECT_EQ(decisions.at("FROM accounts merged"), "3");
  EXPECT_EQ(decisions.at("Families kept with the INTO family of their guarantor"), "2");
  EXPECT_EQ(decisions.at("Families split into an account of their own"), "1");

  // Without a check: why not, and no table of kinds without a merge.
  ctx.Facts.Clear();
  ctx.Facts.notVerified = "A database failed during the merge.";
  ctx.Facts.stopped = "The merge stopped: disk full";
  const RunReportData stopped = CollectRunReport(ctx, TaskOutcome::Stopped, "", dir.path().string());
  EXPECT_FALSE(stopped.verified);
  EXPECT_EQ(stopped.notVerified, "A database failed during the merge.");
  EXPECT_EQ(stopped.outcome, "The merge stopped: disk full");
  EXPECT_TRUE(stopped.kinds.empty());
}

}  // namespace
}  // namespace tessel::test
