// The questions before a merge, from the run journal in INTO: the window
// asks before a practice is merged a second time, offers to resume an
// interrupted merge or to merge it again from the first account; the batch
// decides by its switches. And the backup of INTO before a run first writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/backup.h"
#include "app/merge_start.h"
#include "app/settings_reader.h"
#include "context/run_journal.h"
#include "merge/resume.h"
#include "platform/util/dates.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/test_patient.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::Shell;
using test::WorkFolder;

// These tests start the program in a real working folder and check what it does with the state
// earlier runs left in INTO. Each test has a FROM of one patient, so the PATIENT count in INTO
// shows whether a merge took place. Successive starts share the folder and its databases but not
// their operator, so each start's questions and failures stand for that start alone. Tests that
// need an interrupted merge write its journal entry themselves instead of killing a run. The
// backup test skips the window and calls the backup step directly, with free-space figures of its
// own.
TaskFlags Tier1() {
  TaskFlags flags;
  flags.Set(Task::Tier1, true);
  return flags;
}

// One account with one patient in `db`.
void AddOnePatient(GenDB& db, const test::TestPatient& patient = {}) {
  // The account goes in first because its id, returned by the inner Insert, is what ties the
  // patient to it.
  test::Insert(db, test::MakePatient(patient, test::Insert(db, test::MakeAccount("SMITH", "JOHN"))));
}

// A working folder whose FROM holds one account with one patient.
struct OnePatientFolder : WorkFolder {
  OnePatientFolder() { AddOnePatient(*from); }
};

// The date is cut from the journal's own time text, so it has the form the questions quote: the
// first ten characters, without the time of day.
std::string Today() { return JournalTimeNow().substr(0, 10); }

std::string LogText(const WorkFolder& folder) { return test::ReadTextFile(RunLogPath(folder.Path(), ldate_today())); }

// One start of the program in the window: the tasks, the answers, the run.
struct Start {
  // Answers are used up in order, one for each question: {false, true} declines the resume and
  // accepts the restart. The empty default suits starts that should ask nothing. Tasks and answers
  // must be in place before Run.
  explicit Start(const WorkFolder& folder, std::deque<bool> answers = {}, const TaskFlags& tasks = Tier1())
      : shell(folder) {
    shell.op.tasks = tasks;
    shell.op.answers = std::move(answers);
  }
  // Returning the object lets a test write Start(folder).Run() as one statement. The temporary,
  // with its shell, is gone at the end of that statement, so the next start does not overlap it.
  Start& Run() {
    shell.window->RunTasks();
    return *this;
  }
  Shell shell;
};

// Four starts on one folder, with the PATIENT count after each: the first merge gives 1, a
// declined second leaves 1, an accepted one gives 2, and the refused batch leaves 2.
TEST(DoubleMergeGuard, TheWindowAsksBeforeAPracticeIsMergedASecondTime) {
  OnePatientFolder folder;
  Start first(folder);
  first.Run();
  EXPECT_TRUE(first.shell.op.questions.empty());
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);

  const std::string question = "This practice was already merged into INTO on " + Today() + " (1 account). Merge it again?";
  Start declined(folder, {false});
  declined.Run();
  EXPECT_EQ(declined.shell.op.questions, std::vector<std::string>{question});
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);
  // Saying no is an ordinary end: the outcome is Completed and the start does not count as
  // refused. Only the batch start below, which has nobody to ask, sets StartRefused.
  EXPECT_FALSE(declined.shell.window->StartRefused());
  EXPECT_EQ(declined.shell.window->Outcome(), TaskOutcome::Completed);
  EXPECT_NE(LogText(folder).find("*** MERGED BEFORE ON " + Today() + " : NOT MERGED AGAIN"), std::string::npos);

  Start again(folder, {true});
  again.Run();
  EXPECT_EQ(again.shell.op.questions, std::vector<std::string>{question});
  // Merging again adds the patient a second time; it is not matched with the copy already in INTO.
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 2);

  // The batch asks nothing: without --again the start is refused. (The
  // question names the last merge, of one account.)
  Start batch(folder);
  // The switches must be set before Run. With fromCommandLine alone set, neither again nor resume
  // is given, and the question's text comes back as the failure.
  batch.shell.window->SetStartAnswers({.fromCommandLine = true});
  batch.Run();
  EXPECT_TRUE(batch.shell.op.questions.empty());
  EXPECT_TRUE(batch.shell.window->StartRefused());
  EXPECT_EQ(batch.shell.op.failures, std::vector<std::string>{"This practice was already merged into INTO on " +
                                                                Today() + " (1 account). Merge it again?"});
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 2);
}

// A practice is recognised in two ways: by its entry in the journal, or by its patients found in
// INTO. The three texts below show which way applied, and each case is started three times:
// declined, as a batch, and as a batch with again.
TEST(DoubleMergeGuard, ACopyOfFromOrOneTheJournalLostIsKnownAsMergedBefore) {
  const std::string journaled = "This practice was already merged into INTO on " + Today() + " (1 account). Merge it again?";
  // Here the journal does not know this FROM, but the patients found in INTO lead back to a run it
  // does hold, so the date and the account count can still be given.
  const std::string byTheRun = "This practice was already merged into INTO: 1 of 1 of its patients checked were added by "
                               "the merge that started on " + Today() + " (1 account). Merge it again?";
  // With the run gone from the journal there is no date or account count to quote, so the text can
  // only speak of an earlier merge.
  const std::string traced = "This practice was already merged into INTO: 1 of 1 of its patients checked were added by "
                             "an earlier merge. Merge it again?";
  test::TestPatient renamed;
  renamed.fname = "ANNE";  // a name corrected in the copy: another fingerprint, the same trace
  enum class Change { Copied, Moved, JournalLost };
  struct Case {
    const char* name;
    Change change;
    test::TestPatient patient;
    std::string question;
  };
  const Case cases[] = {
      {"a copy of FROM", Change::Copied, {}, journaled},
      {"a copy with a patient renamed", Change::Copied, renamed, byTheRun},
      {"FROM's file moved", Change::Moved, {}, journaled},
      {"FROM itself, its run gone from the journal", Change::JournalLost, {}, traced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.change == Change::Moved && test::PracticesOnPostgres()) continue;  // a server practice has no file
    OnePatientFolder folder;
    // The merge that the later starts must recognise. It uses the original FROM, before the case
    // changes anything.
    Start(folder).Run();
    ASSERT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);
    // Declared outside the branch so that the copied database stays open through all three starts
    // of the case.
    std::unique_ptr<GenDB> copy;
    if (c.change == Change::Copied) {
      // Another database holding what FROM holds.
      copy = test::MakePractice(folder.dir, "copy.db");
      AddOnePatient(*copy, c.patient);
      // The starts below find FROM through clinora2.ini, so rewriting it is what makes them merge
      // the copy.
      folder.Write("clinora2.ini", test::PracticeIni(folder.dir, "copy.db"));
    } else if (c.change == Change::Moved) {
      // The target directory has to exist before the rename, which does not create it. The data
      // stays the same and only the path changes, so the journal's entry must still match.
      fs::create_directories(folder.File("elsewhere"));
      fs::rename(folder.File("from.db"), folder.File("elsewhere/from.db"));
      folder.Write("clinora2.ini", "[DATABASE]\nEngine=sqlite\nPath=elsewhere/from.db\nTablePrefix=\n");
    }
    if (c.change == Change::JournalLost) {
      // Only the journal rows go. The merged patients stay in INTO and are all that is left to
      // recognise FROM by.
      ASSERT_TRUE(folder.into->dbExecute("DELETE FROM TESSEL_RUN")) << folder.into->LastError();
    }

    Start declined(folder, {false});
    declined.Run();
    EXPECT_EQ(declined.shell.op.questions, std::vector<std::string>{c.question});
    EXPECT_FALSE(declined.shell.window->StartRefused());
    EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);

    // The declined start and this one must both leave the count at 1; otherwise the 2 expected
    // from the last start would not show that again merged exactly once.
    Start batch(folder);
    batch.shell.window->SetStartAnswers({.fromCommandLine = true});
    batch.Run();
    EXPECT_TRUE(batch.shell.op.questions.empty());
    EXPECT_TRUE(batch.shell.window->StartRefused());
    EXPECT_EQ(batch.shell.op.failures, std::vector<std::string>{c.question});
    EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);

    Start again(folder);
    // The again switch answers the same question that refused the batch start just before.
    again.shell.window->SetStartAnswers({.fromCommandLine = true, .again = true});
    again.Run();
    EXPECT_FALSE(again.shell.window->StartRefused());
    EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 2);
  }
}

TEST(DoubleMergeGuard, AFromWhosePatientsAreNotInIntoIsMergedWithoutAQuestion) {
  // INTO holds another practice's patients under the same FROM numbers.
  OnePatientFolder folder;
  test::TestPatient other;
  other.lname = "JONES";
  AddOnePatient(*folder.into, other);
  // Gives the JONES patient the old number that FROM's first patient would leave behind. The
  // number matches but the person does not, so the number alone must not count as a trace. The
  // final count of 2 is JONES plus the patient merged now.
  ASSERT_TRUE(folder.into->dbExecute("UPDATE PATIENT SET PAT_OLDHSCNUM = '1'")) << folder.into->LastError();
  Start start(folder);
  start.Run();
  EXPECT_TRUE(start.shell.op.questions.empty());
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 2);
}

// Makes the journal hold an interrupted merge of the folder's FROM practice
// with the settings a run of `tasks` has: as a run that was killed before its
// first account leaves it.
int64_t InterruptedRun(const WorkFolder& folder, const std::string& changedSetting = "") {
  Shell shell(folder);
  // Set before ResultSettings reads the context, so that the journaled text agrees with what a
  // later Tier1 start works out for itself.
  shell.ctx().Tasks = Tier1();
  JournalRun run;
  run.from = FromPracticeIdentity(*shell.ctx().FromDb);
  // With the empty default the settings match and the run can be resumed. A line such as
  // ChartMode=0 added at the end makes them differ.
  run.settings = ResultSettings(shell.ctx()) + changedSetting;
  run.chartFile = shell.ctx().ChartNoFile.path();
  RunJournal journal(*shell.ctx().IntoDb);
  // Nothing closes the run after Start, and the shell goes away on return, so the journal keeps an
  // unfinished run with 0 accounts. The id lets a test look up this very run later.
  return journal.Start(run);
}

// Each block has a folder of its own, because every path changes the journal: resume accepted,
// resume declined but restart accepted, and both declined.
TEST(ResumeQuestion, TheWindowOffersToResumeAnInterruptedMergeAndElseToMergeItAgain) {
  const std::string resume = "The merge of this practice into INTO that started on " + Today() +
                             " did not complete (0 accounts merged). Resume it?";
  const std::string restart =
      "Merge this practice again from the first account? The 0 accounts already merged would be taken back first.";
  {
    OnePatientFolder folder;
    const int64_t interrupted = InterruptedRun(folder);
    Start start(folder, {true});
    start.Run();
    EXPECT_EQ(start.shell.op.questions, std::vector<std::string>{resume});
    EXPECT_NE(LogText(folder).find("RESUME Merge : 0 ACCOUNTS ALREADY MERGED"), std::string::npos);
    // The run is copied out of the temporary journal object, so it can be read after that object
    // is gone. Resuming carries on the same entry: it ends completed with 1 resume and 1 account,
    // and no second run takes its place.
    const JournalRun run = *RunJournal(*folder.into).Run(interrupted);
    EXPECT_EQ(run.state, kRunCompleted);
    EXPECT_EQ(run.resumes, 1);
    EXPECT_EQ(run.accounts, 1);
  }
  {
    OnePatientFolder folder;
    const int64_t interrupted = InterruptedRun(folder);
    Start start(folder, {false, true});
    start.Run();
    EXPECT_EQ(start.shell.op.questions, (std::vector<std::string>{resume, restart}));
    RunJournal journal(*folder.into);
    // A restart does not reuse the old entry. The interrupted run is marked undone, and a new run,
    // now the newest, completes the merge.
    EXPECT_EQ(journal.Run(interrupted)->state, kRunUndone);
    EXPECT_EQ(journal.NewestRun()->state, kRunCompleted);
    EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 1);
  }
  {
    OnePatientFolder folder;
    InterruptedRun(folder);
    Start start(folder, {false, false});
    start.Run();
    // Declining both leaves INTO without patients, yet it is the user's choice and so not a
    // refused start.
    EXPECT_EQ(start.shell.op.questions.size(), 2u);
    EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 0);
    EXPECT_FALSE(start.shell.window->StartRefused());
  }
}

TEST(ResumeQuestion, AResumeWithOtherSettingsOrWithoutAnInterruptedRunIsRefused) {
  OnePatientFolder folder;
  InterruptedRun(folder, "ChartMode=0\n");
  // The journal's text names ChartMode twice; the last one counts.
  Start changed(folder, {true});
  changed.Run();
  ASSERT_EQ(changed.shell.op.failures.size(), 1u);
  // Accepting the resume is not enough, because the settings are compared as well. The journaled
  // text ends with ChartMode=0 while this start has 1, which gives "ChartMode 0 (now 1)", and
  // nothing is merged.
  EXPECT_EQ(changed.shell.op.failures[0], "The settings differ from those of the merge that started on " + Today() +
                                              ": ChartMode 0 (now 1).");
  EXPECT_TRUE(changed.shell.window->StartRefused());
  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 0);

  // A new folder is needed, since the first one still holds an interrupted run that the resume
  // switch would find.
  OnePatientFolder fresh;
  Start nothing(fresh);
  nothing.shell.window->SetStartAnswers({.fromCommandLine = true, .resume = true});
  nothing.Run();
  EXPECT_EQ(nothing.shell.op.failures,
            std::vector<std::string>{"There is no interrupted merge of this practice into INTO to resume."});
  EXPECT_TRUE(nothing.shell.window->StartRefused());
}

TEST(Backup, IntoIsCopiedBeforeTheRunFirstWritesItUnlessThereIsNoRoomOrItIsSwitchedOff) {
  OnePatientFolder folder;
  Shell shell(folder);
  MergeContext& ctx = shell.ctx();
  const PracticeDbConfig& config = shell.app.IntoDbMgr().Config();
  if (test::PracticesOnPostgres()) {
    // On a server the step succeeds without a copy: the run may go on, the log says why there is
    // none, and the backup name stays empty.
    ASSERT_TRUE(BackupBeforeWrite(ctx, config));
    EXPECT_NE(LogText(folder).find("*** NO BACKUP : INTO is on a database server"), std::string::npos);
    EXPECT_TRUE(ctx.Start.backup.empty());
    return;
  }
  const std::string folderOfBackups = BackupFolder(folder.Path());

  // No room: refused, nothing made.
  const FreeBytes full = [](const std::string&, uintmax_t* bytes) {
    *bytes = 4096;
    return true;
  };
  EXPECT_FALSE(BackupBeforeWrite(ctx, config, full));
  ASSERT_EQ(shell.op.failures.size(), 1u);
  EXPECT_EQ(shell.op.failures[0].rfind("There is not enough room for the backup of INTO in " + folderOfBackups + ": ", 0),
            0u)
      << shell.op.failures[0];
  EXPECT_NE(shell.op.details[0].find("BackupInto=N"), std::string::npos);
  // is_empty throws when the path does not exist, so this also shows that a refusal may leave the
  // folder itself, but no partial copy in it.
  EXPECT_TRUE(fs::is_empty(folderOfBackups));
  // Room for the copy alone is not enough: the disk keeps some to spare.
  const std::string intoFile = PracticeDbFile(config);
  std::error_code noWal;
  const uintmax_t wal = fs::file_size(intoFile + "-wal", noWal);
  // The WAL file may be absent, and then file_size sets the error code and returns a value that
  // must not be added. For example, a 40960-byte database with an 8192-byte WAL needs 49152 bytes,
  // and without a WAL 40960.
  const uintmax_t copySize = fs::file_size(intoFile) + (noWal ? 0 : wal);
  const FreeBytes justTheCopy = [copySize](const std::string&, uintmax_t* bytes) {
    *bytes = copySize;
    return true;
  };
  EXPECT_FALSE(BackupBeforeWrite(ctx, config, justTheCopy));
  // Failures add up over the calls on this shell, so the second refusal makes two.
  EXPECT_EQ(shell.op.failures.size(), 2u);
  EXPECT_TRUE(fs::is_empty(folderOfBackups));

  ASSERT_TRUE(BackupBeforeWrite(ctx, config));
  ASSERT_FALSE(ctx.Start.backup.empty());
  const std::string copy = folderOfBackups + "/" + ctx.Start.backup;
  EXPECT_EQ(ctx.Start.backup.rfind("into-", 0), 0u) << ctx.Start.backup;
  EXPECT_NE(LogText(folder).find("BACKUP : " + copy + " (" + std::to_string(fs::file_size(copy)) + " BYTES, "),
            std::string::npos)
      << LogText(folder);
  PracticeDbConfig copyConfig = config;
  // Only the path differs from INTO's settings. The copy is opened read-only, so checking it does
  // not change it.
  copyConfig.path = copy;
  std::string error;
  auto backup = OpenPracticeDb(copyConfig, true, &error);
  ASSERT_TRUE(backup) << error;
  EXPECT_EQ(test::CountRows(*backup, "ACCOUNT"), test::CountRows(*folder.into, "ACCOUNT"));
  // A second backup within the same second gets a name of its own.
  const std::string first = ctx.Start.backup;
  ASSERT_TRUE(BackupBeforeWrite(ctx, config));
  EXPECT_NE(ctx.Start.backup, first);

  ctx.BackupInto = false;
  ASSERT_TRUE(BackupBeforeWrite(ctx, config));
  // The name of the previous backup must be cleared; otherwise this run would appear to have a
  // backup it never made.
  EXPECT_TRUE(ctx.Start.backup.empty());
  EXPECT_NE(LogText(folder).find("BACKUP : none made (BackupInto=N)"), std::string::npos);
}

TEST(Preview, TheWindowsPreviewWritesNeitherIntoNorItsPracticeSettings) {
  // FROM has a chart site INTO lacks: a real run would add it to clinora.ini.
  OnePatientFolder folder;
  test::WriteTextFile(folder.File("clinora2.ini"),
                      test::PracticeIni(folder.dir, "from.db", "[CHARTING]\nSelSite1=Lab\n"));
  // Both texts are taken before the run, to be compared byte for byte afterwards. On a server
  // there is no INTO file, so that comparison is skipped and the row count has to do.
  const std::string settings = test::ReadTextFile(folder.File("clinora.ini"));
  const std::string intoFile = test::PracticesOnPostgres() ? "" : test::ReadTextFile(folder.File("into.db"));
  TaskFlags tasks = Tier1();
  tasks.preview = true;
  Start start(folder, {}, tasks);
  start.Run();

  EXPECT_EQ(test::CountRows(*folder.into, "PATIENT"), 0);
  EXPECT_EQ(test::ReadTextFile(folder.File("clinora.ini")), settings);
  if (!test::PracticesOnPostgres()) {
    EXPECT_EQ(test::ReadTextFile(folder.File("into.db")), intoFile);
  }
  const std::string date = std::to_string(ldate_today());
  const std::string log = test::ReadTextFile(folder.File("TesselLogs/Tessel-" + date + "-PREVIEW.log"));
  // The missing chart site is still reported in the preview's log, although clinora.ini stays as
  // it was.
  EXPECT_NE(log.find("] Lab SelSite1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" START Merge\n"), std::string::npos) << log;
  EXPECT_EQ(test::ReadTextFile(folder.File("chartno-" + date + "-PREVIEW.csv")).size() > 0, true);
  // The chart-number lines go to the file with PREVIEW in its name, and nothing may appear under
  // the name a real run uses.
  EXPECT_EQ(test::ReadTextFile(folder.File("chartno-" + date + ".csv")), "");
  ASSERT_EQ(start.shell.op.told.size(), 2u);
  // Its first box says PREVIEW too.
  EXPECT_EQ(start.shell.op.told[0], "PREVIEW: Merge Completed!");
  EXPECT_EQ(start.shell.op.told[1].rfind("PREVIEW: nothing was written to INTO or FROM.", 0), 0u);
  EXPECT_FALSE(fs::exists(BackupFolder(folder.Path())));
  // With no run journaled, a preview cannot later be taken for a merge that was already done.
  EXPECT_FALSE(RunJournal(*folder.into).NewestRun().has_value());
}

}  // namespace
}  // namespace tessel
