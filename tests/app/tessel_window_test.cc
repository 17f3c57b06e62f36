// The main window's core: the chart-number file, the run with its fixed task
// order, the practice names shown in the dialog and the timer path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/practice_title.h"
#include "app/settings_reader.h"
#include "app/tessel_window.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "tests/app/shell_fixture.h"

namespace tessel {
namespace {

using test::Shell;
using test::WorkFolder;

// Entry points that write their name (and whether the run is marked busy)
// into the run log, which the test reads back.
TaskOutcome Note(MergeContext& ctx, const char* name) {
  // The busy word is written after the name, so a logged task reads "RAN merge busy" and TasksRan
  // hands back "merge busy". Comparing that text checks the order of the tasks and the Busy flag
  // in one go.
  ctx.WriteLog(std::string("RAN ") + name + (ctx.Busy ? " busy" : " idle"), nullptr);
  return TaskOutcome::Completed;
}

const TaskEntryPoints kRecordingTasks{
    .runMerge = [](MergeContext& ctx) { return Note(ctx, "merge"); },
    .checkDuplicates = [](MergeContext& ctx) { return Note(ctx, "dups"); },
    .runFix = [](MergeContext& ctx) { return Note(ctx, "fix"); },
    .runFix2 = [](MergeContext& ctx) { return Note(ctx, "fix2"); },
};

// The tasks noted in the run log of `folder`, in order.
std::vector<std::string> TasksRan(const WorkFolder& folder) {
  // The log is found by folder and by today's date, so tasks noted by several shells over one
  // folder on one day would add up here. That is why the table tests below make a new folder for
  // each case.
  std::vector<std::string> ran;
  const std::string text = test::ReadTextFile(RunLogPath(folder.Path(), ldate_today()));
  // For "RAN merge busy\n" at offset 0 the line ends at 14, so substr(4, 10) gives "merge busy".
  // Anything the log puts before "RAN " is skipped. On a last line without a line break, end is
  // npos and substr simply takes the rest.
  for (size_t at = text.find("RAN "); at != std::string::npos; at = text.find("RAN ", at + 1)) {
    const size_t end = text.find('\n', at);
    ran.push_back(text.substr(at + 4, end - at - 4));
  }
  return ran;
}

// Flags keep no trace of the order in which the tasks were listed, so a test may name them in any
// order.
TaskFlags Ticked(std::initializer_list<Task> tasks) {
  TaskFlags flags;
  for (Task task : tasks) flags.Set(task, true);
  return flags;
}

TEST(RunTasks, ChosenTasksRunInTheirFixedOrder) {
  struct Case {
    TaskFlags ticked;
    std::vector<std::string> expected;
  };
  // The first case lists the tasks backwards to show that the run's own order counts. The third
  // ticks two tiers and expects one merge, not two. ReportInfo calls none of the four entry
  // points, as does an empty choice.
  const Case cases[] = {
      {Ticked({Task::RunFix2, Task::RunFix, Task::CheckDuplicates, Task::Tier1}),
       {"merge busy", "dups busy", "fix busy", "fix2 busy"}},
      {Ticked({Task::Tier3}), {"merge busy"}},
      {Ticked({Task::Tier1, Task::Tier3, Task::RunFix}), {"merge busy", "fix busy"}},
      {Ticked({Task::ReportInfo}), {}},
      {Ticked({}), {}},
  };
  for (const Case& c : cases) {
    WorkFolder folder;
    Shell shell(folder, kRecordingTasks);
    shell.op.tasks = c.ticked;
    EXPECT_FALSE(shell.window->CloseRequested());
    // RunTasks returns 1 even for the cases where no task runs, so its result does not tell
    // whether anything was done.
    EXPECT_EQ(shell.window->RunTasks(), 1);
    EXPECT_EQ(TasksRan(folder), c.expected);
    EXPECT_TRUE(shell.window->CloseRequested());
    // The log showed the flag set while a task ran; here it must be cleared again, because a flag
    // left set would keep the timer from starting another run.
    EXPECT_FALSE(shell.ctx().Busy);
  }
}

// The window's merge makes the possible-matches list where it matches
// patients; the review alone stays the batch's.
TEST(RunTasks, TheWindowsMergeMakesThePossibleMatchesWhereItMatchesPatients) {
  // Each entry looks at ctx.Tasks.review while it runs, so the test sees the flag a task is really
  // given, not the one the operator ticked.
  const TaskEntryPoints tasks{
      .runMerge = [](MergeContext& ctx) { return Note(ctx, ctx.Tasks.review ? "merge with list" : "merge"); },
      .runFix = [](MergeContext& ctx) { return Note(ctx, ctx.Tasks.review ? "fix with list" : "fix"); },
  };
  struct Case {
    TaskFlags ticked;
    bool window;
    char mergePatients;
    std::string expected;
  };
  // The list needs three things at once: a merge, the window's flag and MergePatients 'Y'. The
  // first case has them all, and each later case takes away one.
  const Case cases[] = {
      {Ticked({Task::Tier1}), true, 'Y', "merge with list busy"},
      {Ticked({Task::Tier1}), true, 'N', "merge busy"},
      {Ticked({Task::Tier1}), false, 'Y', "merge busy"},  // the batch chooses the review itself
      {Ticked({Task::RunFix}), true, 'Y', "fix busy"},     // no merge
  };
  for (const Case& c : cases) {
    WorkFolder folder;
    Shell shell(folder, tasks);
    shell.op.tasks = c.ticked;
    // This has to follow the assignment above, which replaces the whole set of flags and would
    // reset it.
    shell.op.tasks.reviewWithMatching = c.window;
    shell.ctx().MergePatients = c.mergePatients;
    EXPECT_EQ(shell.window->RunTasks(), 1);
    // The expected value is a list of one, so a second task or a repeated merge fails the case
    // too.
    EXPECT_EQ(TasksRan(folder), std::vector<std::string>{c.expected}) << c.expected;
  }
}

TEST(RunTasks, CancelledDialogRunsNothingAndStillCloses) {
  WorkFolder folder;
  Shell shell(folder, kRecordingTasks);
  shell.op.tasks = Ticked({Task::Tier1, Task::CheckDuplicates});
  // The ticked tasks stay set, so an empty log can only come from the refused dialog. The dialog
  // itself is still counted as shown.
  shell.op.confirm = false;
  shell.window->RunTasks();
  EXPECT_EQ(shell.op.dialogs, 1);
  EXPECT_TRUE(TasksRan(folder).empty());
  EXPECT_TRUE(shell.window->CloseRequested());
}

TEST(RunTasks, AFolderQuestionAnsweredNoRunsNothing) {
  WorkFolder folder;
  Shell shell(folder, kRecordingTasks);
  // RunFix is ticked beside the tier to show that a no gives up the whole run and not just the
  // merge.
  shell.op.tasks = Ticked({Task::Tier2, Task::RunFix});
  shell.window->RunTasks();
  ASSERT_EQ(shell.op.questions.size(), 1u);
  EXPECT_TRUE(TasksRan(folder).empty());
}

TEST(RunTasks, TheRunEndsAsItsWorstTaskAndNoTaskRunsAfterOneThatStopped) {
  // This merge notes itself and then reports Cancelled. The duplicate check still runs and
  // completes, yet the run ends as Cancelled, so a later success does not cover up an earlier,
  // worse result.
  const TaskEntryPoints cancelledMerge{
      .runMerge = [](MergeContext& ctx) {
        (void)Note(ctx, "merge");
        return TaskOutcome::Cancelled;
      },
      .checkDuplicates = [](MergeContext& ctx) { return Note(ctx, "dups"); },
  };
  // The same merge with Stopped as its result: here the duplicate check must not appear in the log
  // at all.
  const TaskEntryPoints stoppedMerge{
      .runMerge = [](MergeContext& ctx) {
        (void)Note(ctx, "merge");
        return TaskOutcome::Stopped;
      },
      .checkDuplicates = [](MergeContext& ctx) { return Note(ctx, "dups"); },
  };
  struct Case {
    const TaskEntryPoints* tasks;
    std::vector<std::string> ran;
    TaskOutcome outcome;
  };
  const Case cases[] = {
      {&kRecordingTasks, {"merge busy", "dups busy"}, TaskOutcome::Completed},
      {&cancelledMerge, {"merge busy", "dups busy"}, TaskOutcome::Cancelled},
      {&stoppedMerge, {"merge busy"}, TaskOutcome::Stopped},
  };
  for (const Case& c : cases) {
    WorkFolder folder;
    Shell shell(folder, *c.tasks);
    shell.op.tasks = Ticked({Task::Tier1, Task::CheckDuplicates});
    shell.window->RunTasks();
    EXPECT_EQ(TasksRan(folder), c.ran);
    EXPECT_EQ(shell.window->Outcome(), c.outcome);
  }
}

TEST(RunTasks, TasksNotBuiltYetDoNothingAndSayNothing) {
  WorkFolder folder;
  // No entry point is set, so all four ticked tasks have nothing to call. The run has to pass over
  // them without calling an unset entry and without a message.
  Shell shell(folder, TaskEntryPoints{});
  shell.op.tasks = Ticked({Task::Tier1, Task::CheckDuplicates, Task::RunFix, Task::RunFix2});
  shell.window->RunTasks();
  EXPECT_TRUE(shell.op.told.empty());
  EXPECT_TRUE(shell.op.failures.empty());
}

TEST(RunTasks, TimerRunsOnlyWhenNoRunIsGoingOn) {
  WorkFolder folder;
  Shell shell(folder, kRecordingTasks);
  shell.op.tasks = Ticked({Task::RunFix});
  // Busy is set by hand to stand for a run in progress; the timer must then return before it opens
  // the dialog.
  shell.ctx().Busy = true;
  shell.window->OnTimer();
  EXPECT_EQ(shell.op.dialogs, 0);
  shell.ctx().Busy = false;
  // The file changes only after the shell has started, so a Threshold of 9 can come only from the
  // timer's own reading of the settings.
  folder.Write("TESSEL.ini", "[TESSEL]\nThreshold=9\n");
  shell.window->OnTimer();
  EXPECT_EQ(shell.ctx().Threshold, 9);  // the settings were read again
  EXPECT_EQ(shell.op.dialogs, 1);
  EXPECT_EQ(TasksRan(folder), std::vector<std::string>{"fix busy"});
}

TEST(TesselWindow, ChartNumberFileIsAppendedToNeverTruncated) {
  WorkFolder folder;
  const std::string path = ChartNumberPath(folder.Path(), ldate_today());
  EXPECT_EQ(path, folder.File("chartno-" + std::to_string(ldate_today()) + ".csv"));
  {
    // Each shell lives in a block of its own, so its chart-number file is closed before the next
    // shell opens the same path. The file is already open after construction, before any run.
    Shell first(folder);
    ASSERT_TRUE(first.ctx().ChartNoFile.is_open());
    EXPECT_TRUE(first.ctx().ChartNoFile.WriteLine("100", "5001"));
  }
  {
    // Opening alone must leave the content as it is, even when the run then writes no line.
    Shell cancelled(folder);  // a second start of the day, cancelled
    cancelled.op.confirm = false;
    cancelled.window->RunTasks();
  }
  {
    Shell third(folder);
    EXPECT_TRUE(third.ctx().ChartNoFile.WriteLine("101", "5002"));
  }
  EXPECT_EQ(test::ReadTextFile(path), "100,5001\n101,5002\n");
}

TEST(ChartNumberFile, EveryPatientStaysOnOneLineOfTwoFields) {
  struct Case {
    std::string from;
    std::string into;
    std::string line;
  };
  // A comma or quote puts the field in quotes, with inner quotes doubled. Line breaks become the
  // characters \r and \n, and a backslash is doubled so that such text stays distinct from a real
  // break. A leading =, +, - or @ gets an apostrophe, since a spreadsheet would take the field for
  // a formula. The apostrophe goes inside the quotes: =A,1 becomes "'=A,1".
  const Case cases[] = {
      {"1234", "000042", "1234,000042\n"},
      {"12,3", "000043", "\"12,3\",000043\n"},
      {"12,\n3", "000044", "\"12,\\n3\",000044\n"},
      {"say \"A\"", "A,B", "\"say \"\"A\"\"\",\"A,B\"\n"},
      {"7\r\n8", "", "7\\r\\n8,\n"},
      {"7\\n8", "000045", "7\\\\n8,000045\n"},  // the two characters, not a line break
      {"=1+2", "000046", "'=1+2,000046\n"},
      {"+12", "-7", "'+12,'-7\n"},
      {"@SUM(A1)", "000047", "'@SUM(A1),000047\n"},
      {"=A,1", "000048", "\"'=A,1\",000048\n"},
      {"AB12A", "000049A", "AB12A,000049A\n"},  // letters, digits and the suffix as they are
      {"0012", "7", "0012,7\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartNumberLine(c.from, c.into), c.line) << c.line;
}

TEST(ChartNumberFile, ALineThatCannotBeWrittenIsNotLostQuietly) {
  test::TempDir dir;
  // On Linux /dev/full opens normally but refuses every write with "No space left on device", so
  // Open succeeds and only the writing fails.
  std::filesystem::create_symlink("/dev/full", dir.File("chartno.csv"));
  ChartNumberFile file;
  ASSERT_TRUE(file.Open(dir.File("chartno.csv")));
  // The failure has to show in the very call that wrote the line, not later when a buffer is
  // flushed.
  EXPECT_FALSE(file.WriteLine("1", "2"));
  EXPECT_TRUE(file.Failed());
  EXPECT_EQ(file.Failure(), "cannot write the chart-number file " + dir.File("chartno.csv") + ": No space left on device");
}

TEST(TesselWindow, ChartNumberFileThatCannotBeOpenedKeepsAMergeFromStartingButNoOtherTask) {
  WorkFolder folder;
  const std::string path = ChartNumberPath(folder.Path(), ldate_today());
  // A directory cannot be opened for writing, so the shell still starts but its chart-number file
  // stays closed.
  ASSERT_TRUE(MakeDir(path));  // a folder in its place
  {
    Shell shell(folder);
    EXPECT_FALSE(shell.ctx().ChartNoFile.is_open());
    // Writing to a file that was never opened returns false, so a caller has to look at the
    // result.
    EXPECT_FALSE(shell.ctx().ChartNoFile.WriteLine("1", "2"));
    shell.op.tasks = Ticked({Task::CheckDuplicates});
    shell.window->RunTasks();
    EXPECT_EQ(shell.window->Outcome(), TaskOutcome::Completed);
    EXPECT_TRUE(shell.op.told.empty());
  }
  Shell shell(folder);
  shell.op.tasks = Ticked({Task::Tier1});
  shell.window->RunTasks();
  EXPECT_TRUE(shell.window->CloseRequested());
  EXPECT_EQ(shell.window->Outcome(), TaskOutcome::Stopped);
  ASSERT_EQ(shell.op.told.size(), 1u);
  // rfind with position 0 tests only whether the text starts this way. The system's own reason
  // follows the last colon and is left out of the comparison.
  EXPECT_EQ(shell.op.told[0].rfind("The merge stopped: cannot open the chart-number file " + path + ": ", 0), 0u)
      << shell.op.told[0];
}

TEST(TesselWindow, DialogShowsBothPracticesFromTheirSettingsRow) {
  WorkFolder folder;
  ASSERT_TRUE(test::InsertPracticeName(*folder.into, 2, "Bright Smiles", "Toronto"));
  // Row 1 is there to be passed over: the title comes from row 2.
  ASSERT_TRUE(test::InsertPracticeName(*folder.into, 1, "wrong row", "x"));
  Shell shell(folder);
  shell.op.confirm = false;
  shell.window->RunTasks();
  EXPECT_EQ(shell.op.shownInto, "Bright Smiles - Toronto");
  // The second practice has no settings row, so both parts are empty and only the separator is
  // left.
  EXPECT_EQ(shell.op.shownFrom, " - ");
}

TEST(PracticeTitle, UsesTheConnectionsOwnPrefixAndCutsToFiftyCharacters) {
  test::TempDir dir;
  auto db = test::MakePractice(dir, "p.db", "px_");
  // A server column holds at most its width; an embedded file may hold more.
  const size_t stored = test::PracticesOnPostgres() ? 50 : 60;
  ASSERT_TRUE(test::InsertPracticeName(*db, 2, std::string(stored, 'N'), "Main St"));
  // The limit applies to the name, not to the whole title, which is 50 + 3 + 7 = 60 characters
  // long here.
  EXPECT_EQ(PracticeTitle(db.get()), std::string(50, 'N') + " - Main St");
  EXPECT_EQ(PracticeTitle(nullptr), " - ");
}

}  // namespace
}  // namespace tessel
