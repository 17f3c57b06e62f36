// The batch face end to end: the real program in real working folders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/work_folder_lock.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "tests/app/run_binary.h"
#include "tests/app/work_folder_fixture.h"

namespace tessel {
namespace {

using test::RunTessel;
using test::WorkFolder;

// Only the folder's own entries are listed, not what lies in its subfolders. The set makes two
// listings comparable whatever order the directory yields, but a file whose content alone changed
// goes unnoticed.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The name carries today's date as the number ldate_today() returns, so it has to match the file
// the program names during the same day.
std::string ChartNumbers(const WorkFolder& folder) {
  return folder.File("chartno-" + std::to_string(ldate_today()) + ".csv");
}

TEST(BatchRun, MissingTesselIniIsNamedAndNothingIsWritten) {
  WorkFolder folder;
  std::filesystem::remove(folder.File("TESSEL.ini"));
  const auto before = Names(folder.Path());
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks="});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.rfind("File NOT FOUND: " + folder.File("TESSEL.ini") + "\n", 0), 0u) << result.out;
  // The next line says where it is looked for.
  EXPECT_NE(result.out.find("TESSEL.ini in the working folder, the folder tessel is started in (" + folder.Path() + ")"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(Names(folder.Path()), before);
}

TEST(BatchRun, AStartThatCannotGoOnSaysWhatIsWrongAndWhatToDo) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "a database file and a folder's rights";
  const struct {
    const char* what;
    std::function<void(WorkFolder&)> spoil;
    std::string said;
  } cases[] = {
      {"a folder named as INTO's database file",
       [](WorkFolder& folder) {
         ASSERT_TRUE(MakeDir(folder.File("practice")));
         folder.Write("clinora.ini", "[DATABASE]\nEngine=sqlite\nPath=practice\n");
       },
       "practice is a folder, not a database file: Path= of [DATABASE] names the database file itself"},
      {"a working folder that cannot be written",
       [](WorkFolder& folder) { std::filesystem::permissions(folder.Path(), std::filesystem::perms(0555)); },
       std::string("The user running Tessel (") + (::geteuid() == 0 ? "root) needs the right to write in the "
                                                                       "working folder"
                                                                     : "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder folder;
    folder.into.reset();
    folder.from.reset();
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    c.spoil(folder);
    // Root may write anywhere: the program runs without the right to
    // override permissions.
    const auto result = RunTessel(folder.Path(), {"--batch", "--tasks=tier1", "--yes"}, "", true);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
  }
}

TEST(BatchRun, OnlyTheFirstMissingFileIsNamed) {
  test::TempDir empty;
  const auto result = RunTessel(empty.path().string(), {"--batch", "--tasks="});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.rfind("File NOT FOUND: " + empty.File("clinora.ini") + "\n", 0), 0u) << result.out;
  // With the two ways of pointing at a practice.
  EXPECT_NE(result.out.find("the folder CLINORA_DBDIR names, or, when it is not set, the working folder"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("File NOT FOUND: ", 1), std::string::npos) << result.out;
}

TEST(BatchRun, PracticeFilesAreLookedForInClinoraDbDir) {
  WorkFolder practices;
  test::TempDir work;
  const auto missing = RunTessel(work.path().string(), {"--batch", "--tasks="}, practices.Path());
  EXPECT_EQ(missing.out.rfind("File NOT FOUND: " + work.File("TESSEL.ini") + "\n", 0), 0u) << missing.out;
  test::WriteTextFile(work.File("TESSEL.ini"), "[TESSEL]\n");
  const auto result = RunTessel(work.path().string(), {"--batch", "--tasks=report"}, practices.Path());
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(FileExists(work.File("chartno-" + std::to_string(ldate_today()) + ".csv")));
}

TEST(BatchRun, ReportAloneRunsNoTaskAndLeavesTheChartNumberFile) {
  WorkFolder folder;
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks=report"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(FileExists(ChartNumbers(folder)));
  EXPECT_TRUE(DirExists(folder.File("TesselLogs")));
}

TEST(BatchRun, ChartNumbersOfAnEarlierRunOfTheDaySurvive) {
  WorkFolder folder;
  // The line stands for an earlier run. No task is chosen, so the file must come back exactly as
  // it was: opening it may neither empty it nor add to it.
  folder.Write("chartno-" + std::to_string(ldate_today()) + ".csv", "100,5001\n");
  EXPECT_EQ(RunTessel(folder.Path(), {"--batch", "--tasks="}).exitCode, 0);
  EXPECT_EQ(test::ReadTextFile(ChartNumbers(folder)), "100,5001\n");
}

TEST(BatchRun, MissingFolderQuestionIsAnsweredNoWithoutYes) {
  WorkFolder folder("[TESSEL]\nMergeFromDir=" + std::string("/nonexistent-tessel-old") + "\n");
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks=tier2"});
  // Answering No is a decision and not a failure, so the exit code remains 0.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "FOLDER NOT FOUND: /nonexistent-tessel-old/data/Attachments 2.0/. Continue?\n");
  EXPECT_NE(result.err.find("No"), std::string::npos) << result.err;
}

TEST(BatchRun, YesAnswersEveryQuestion) {
  WorkFolder folder("[TESSEL]\nMergeFromDir=/nonexistent-tessel-old\n");
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks", "tier1,tier2", "--yes"});
  EXPECT_EQ(result.exitCode, 0);
  // The questions come first; what the chosen tasks print follows them.
  const std::string questions =
      "FOLDER NOT FOUND: /nonexistent-tessel-old/data/Attachments 2.0/. Continue?\n"
      "FOLDER NOT FOUND: /nonexistent-tessel-old/data/patpict/. Continue?\n"
      "FOLDER NOT FOUND: " + folder.Path() + "/patpict/. Continue?\n";
  // Only the start of the output is compared, since the tasks print after the questions. The first
  // two questions concern folders under MergeFromDir, the third a folder under the working folder.
  EXPECT_EQ(result.out.substr(0, questions.size()), questions);
}

TEST(BatchRun, BadPracticeSettingsStopTheRunBeforeAnythingIsWritten) {
  WorkFolder folder;
  // The settings file itself can be read, but it names a database that does not exist. The failure
  // therefore comes from opening the practice, after the check for missing files has passed.
  folder.Write("clinora2.ini", "[DATABASE]\nEngine=sqlite\nPath=gone.db\n");
  const auto before = Names(folder.Path());
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks=tier1"});
  EXPECT_EQ(result.exitCode, 1);
  // The practice system's text as it stands, the file and the reason below it.
  EXPECT_EQ(result.out.rfind("Unable to initialise the DB Manager...\n" + folder.File("clinora2.ini"), 0), 0u)
      << result.out;
  EXPECT_NE(result.out.find("gone.db"), std::string::npos) << result.out;
  // Two line breaks mean one line for the message and one for its detail, however the reason was
  // worded.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
  EXPECT_EQ(Names(folder.Path()), before);
}

TEST(BatchRun, ASecondRunInTheSameFolderIsKeptOut) {
  WorkFolder folder;
  WorkFolderLock held;
  std::string error;
  // The test program holds the lock while the started program tries for it, so this covers two
  // separate processes.
  ASSERT_TRUE(held.Acquire(folder.Path(), &error)) << error;
  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks="});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Another Tessel run is using the working folder " + folder.Path()), std::string::npos)
      << result.out;
  // The refusal has to come before the chart-number file is created.
  EXPECT_FALSE(FileExists(ChartNumbers(folder)));
  held.Release();
  EXPECT_EQ(RunTessel(folder.Path(), {"--batch", "--tasks="}).exitCode, 0);
}

TEST(BatchRun, UsageHelpAndVersion) {
  test::TempDir dir;
  const auto bad = RunTessel(dir.path().string(), {"--batch", "--tasks=everything"});
  // Bad usage has a code of its own, 2, apart from the 1 of a failed start. Its text goes to
  // stderr, while help and version are normal output on stdout.
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("usage:"), std::string::npos);
  const auto help = RunTessel(dir.path().string(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--batch --tasks LIST"), std::string::npos);
  const auto version = RunTessel(dir.path().string(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("tessel ", 0), 0u);
  // The folder started empty and lacks every settings file, so these three calls neither need nor
  // create anything in it.
  EXPECT_TRUE(Names(dir.path().string()).empty());
}

}  // namespace
}  // namespace tessel
