// The merge's run journal: every committed account recorded with its
// counters, a resumed run that skips them and goes on from those counters,
// and the settings a resume must find unchanged.
#include <gtest/gtest.h>

#include "context/run_journal.h"
#include "merge/resume.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// The resume comes the same day or a later one, when the program has opened
// that day's chart-number file: the run's lines all go to its own file.
struct ResumeDay {
  const char* name;
  bool laterDay;
};

class ResumeDayTest : public MergeTest, public ::testing::WithParamInterface<ResumeDay> {};

TEST_P(ResumeDayTest, SkipsTheCommittedAccountsAndGoesOnFromTheirCounters) {
  SetLastChart("41");
  for (const char* name : {"ADAMS", "BAKER", "CLARK"}) {
    const int64_t account = AddFromAccount(name);
    AddFromPatient(account, {.lname = name});
    AddFromPatient(account, {.lname = name, .fname = "BEN"});
  }
  ctx().Start.from = "FROM practice";
  op.cancelAfter = 2;  // after the first account
  Run();
  ASSERT_EQ(outcome, TaskOutcome::Cancelled);
  RunJournal journal(into());
  const std::optional<JournalRun> cancelled = journal.LastRun("FROM practice");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->state, kRunCancelled);
  EXPECT_EQ(cancelled->accounts, 1);
  EXPECT_EQ(journal.ChartLines(cancelled->id).size(), 2u);
  EXPECT_EQ(DecodeRunCounters(cancelled->counters).AddedCount, 2);

  // A fresh start of the program: the counters begin at 0 again.
  ctx().Counters = {};
  const std::string laterFile = dir.File("chartno-later.csv");
  if (GetParam().laterDay) {
    ASSERT_TRUE(ctx().ChartNoFile.Open(laterFile));
  }
  ctx().Start.resume = true;
  ctx().Start.runId = cancelled->id;
  op.cancelAfter = -1;
  Run();
  EXPECT_EQ(outcome, TaskOutcome::Completed);
  EXPECT_TRUE(Logged("RESUME Merge : 1 ACCOUNTS ALREADY MERGED BY THE RUN STARTED " + cancelled->started));
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 3);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 6);
  EXPECT_EQ(CountRows(into(), "PATIENT", "PAT_CHARTNO = '000047'"), 1);
  EXPECT_EQ(LastChart(), "000047");
  EXPECT_EQ(ctx().Counters.AddedCount, 6);
  EXPECT_EQ(ctx().Counters.Of(Kind::Patient).added, 6);
  const JournalRun done = *journal.Run(cancelled->id);
  EXPECT_EQ(done.state, kRunCompleted);
  EXPECT_EQ(done.accounts, 3);
  EXPECT_EQ(done.resumes, 1);
  EXPECT_EQ(journal.ChartLines(done.id).size(), 6u);
  EXPECT_EQ(done.chartFile, dir.File("chartno.csv"));
  EXPECT_EQ(ChartFileLines().size(), 6u);
  EXPECT_EQ(ReadTextFile(laterFile), "");
}

INSTANTIATE_TEST_SUITE_P(Days, ResumeDayTest,
                         ::testing::Values(ResumeDay{"SameDay", false}, ResumeDay{"LaterDay", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MergeTest, ANewRunStartsItsOwnJournalEntryAndTakesBackTheRunItReplaces) {
  AddFromPatient(AddFromAccount(), {});
  ctx().Start.from = "FROM practice";
  Run();
  RunJournal journal(into());
  const JournalRun first = *journal.LastRun("FROM practice");
  EXPECT_EQ(first.state, kRunCompleted);
  EXPECT_EQ(first.settings, ResultSettings(ctx()));
  EXPECT_NE(first.startIds.find("PATIENT=0"), std::string::npos) << first.startIds;
  EXPECT_EQ(first.chartFile, ctx().ChartNoFile.path());

  ctx().Start = {.from = "FROM practice", .replacesRunId = first.id};
  Run();
  const JournalRun second = *journal.LastRun("FROM practice");
  EXPECT_NE(second.id, first.id);
  // The run it replaces is taken back first: each account is merged once.
  EXPECT_NE(second.startIds.find("PATIENT=0"), std::string::npos) << second.startIds;
  EXPECT_EQ(journal.Run(first.id)->state, kRunUndone);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
}

// The appointment date is set before the settings text is made, so the text holds 20260105. The
// later change to 20260106 must not be listed, and TakeOverSettings must bring the old date back.
TEST_F(MergeTest, AResumeNamesEverySettingThatChangedButTheDateOfBookedAppointments) {
  ctx().ApptBookedDate = 20260105;
  const std::string then = ResultSettings(ctx());
  EXPECT_TRUE(SettingsDifferences(then, ctx()).empty());

  ctx().ChartMode = 0;
  ctx().Tasks.Set(Task::Tier2, true);
  ctx().ProdMap[0] = {"D01", "D05"};
  ctx().ApptBookedDate = 20260106;
  // The gap after PRODMAP is the empty old map. The order is that of the settings text and not of
  // the changes above, where Tier2 was set before the map.
  const std::vector<std::string> expected = {"ChartMode 1 (now 0)", "PRODMAP  (now D01>D05)", "Tier2 N (now Y)"};
  EXPECT_EQ(SettingsDifferences(then, ctx()), expected);
  TakeOverSettings(then, ctx());
  EXPECT_EQ(ctx().ApptBookedDate, 20260105);
}

}  // namespace
}  // namespace tessel::test
