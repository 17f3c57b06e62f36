// Documents whose move a killed run committed but whose FROM file it had not
// removed yet: the next start removes the FROM file where INTO holds the
// same file or its bytes, and the check after a merge names those left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/run_journal.h"
#include "merge/committed_moves.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

TEST_F(MergeTest, TheNextStartFinishesTheMovesACommittedRunLeftHalfDone) {
  struct Case {
    const char* name;
    const char* state;  // of the run that moved it
    bool linked;        // INTO's file is a second name of FROM's
    std::string into;   // INTO's bytes when not linked; "" = no INTO file
    bool removed;
  } cases[] = {
      {"a second name", kRunRunning, true, "", true},
      {"a copy of the same bytes", kRunStopped, false, "scan", true},
      {"of a completed run", kRunCompleted, false, "scan", true},
      {"other bytes", kRunRunning, false, "changed since", false},
      {"no INTO file", kRunRunning, false, "", false},
      {"a run taken back", "undone", true, "", false},
  };
  RunJournal journal(into());
  std::string error;
  ASSERT_TRUE(journal.Ensure(&error)) << error;
  std::vector<std::string> fromFiles;
  for (const Case& c : cases) {
    const std::string from = dir.File(std::string(c.name) + ".from");
    const std::string intoFile = dir.File(std::string(c.name) + ".into");
    ASSERT_TRUE(WriteTextFile(from, "scan"));
    if (c.linked) fs::create_hard_link(from, intoFile);
    if (!c.linked && !c.into.empty()) {
      ASSERT_TRUE(WriteTextFile(intoFile, c.into));
    }
    JournalRun run;
    run.from = "FROM";
    const int64_t runId = journal.Start(run);
    ASSERT_NE(runId, 0);
    ASSERT_TRUE(into().Begin());
    ASSERT_TRUE(journal.RecordAccount(runId, 1, {}, {{0, from, intoFile}}, ""));
    ASSERT_TRUE(into().Commit());
    ASSERT_TRUE(journal.Finish(runId, c.state));
    fromFiles.push_back(from);
  }
  // A move whose FROM file is gone already leaves nothing to do.
  EXPECT_EQ(FinishCommittedMoves(ctx()), 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fs::exists(fromFiles[i]), !cases[i].removed) << cases[i].name;
    EXPECT_EQ(Logged("MOVE FINISHED : " + fromFiles[i]), cases[i].removed) << cases[i].name;
  }
  EXPECT_EQ(FinishCommittedMoves(ctx()), 0);

  // The check of the run whose file stayed names it.
  Verification result;
  VerifyMovesFinished(into(), 4, &result);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_NE(result.problems[0].find(fromFiles[3]), std::string::npos) << result.problems[0];
  Verification sound;
  VerifyMovesFinished(into(), 1, &sound);
  EXPECT_TRUE(sound.problems.empty());
}

}  // namespace
}  // namespace tessel::test
