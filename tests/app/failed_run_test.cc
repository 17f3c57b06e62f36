// A run that cannot do its work says so: the real program in real working
// folders, on both engines, with an INTO that may only be read, an INTO that
// another run is writing, a full working folder and the exit codes a script
// tests.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "tests/app/run_binary.h"
#include "tests/app/work_folder_fixture.h"
#include "tests/support/reading_role.h"
#ifdef TESSEL_HAVE_LIBPQ
#include "platform/db/postgres_engine.h"
#endif

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::RunTessel;
using test::WorkFolder;

constexpr int kCursor = 1;

std::string Today(const std::string& name, const std::string& extension) {
  return name + std::to_string(ldate_today()) + extension;
}

std::string Text(GenDB& db, const std::string& sql) {
  std::string value;
  if (db.dbOpenQuery(sql, kCursor) && db.dbFetch(Fetch::First, kCursor) == 0) (void)db.dbGetField(1, value, kCursor);
  db.dbCloseQuery(kCursor);
  return value;
}

// FROM gets `accounts` accounts of one patient each; INTO has none of them.
void AddFromAccounts(WorkFolder& folder, int accounts) {
  for (int i = 1; i <= accounts; ++i) {
    Record account(Kind::Account);
    account.Set(col::ACC_LNAME, "FAMILY" + std::to_string(i));
    const int64_t id = test::Insert(*folder.from, account);
    Record patient(Kind::Patient);
    patient.Set(col::PAT_ACCID, id);
    patient.Set(col::PAT_LNAME, "FAMILY" + std::to_string(i));
    patient.Set(col::PAT_FNAME, "ANN");
    patient.Set(col::PAT_CHARTNO, std::to_string(100 + i));
    ASSERT_NE(test::Insert(*folder.from, patient), 0);
  }
}

long IntoAccounts(WorkFolder& folder) { return test::CountRows(*folder.into, "ACCOUNT"); }

std::string LogText(const WorkFolder& folder) { return test::ReadTextFile(folder.File("TesselLogs/" + Today("Tessel-", ".log"))); }

// True when `err` names the run report, written into the working folder's
// TesselLogs/, on a line of its own.
bool ReportNamed(const std::string& err, const std::string& workDir) {
  const std::string line = "Run report: " + workDir + "/TesselLogs/Tessel-";
  const size_t at = err.find(line);
  if (at == std::string::npos || (at > 0 && err[at - 1] != '\n')) return false;
  const size_t end = err.find('\n', at);
  return end != std::string::npos && err.compare(end - 5, 5, ".html") == 0 && FileExists(err.substr(at + 12, end - at - 12));
}

// A run stopped before its first account committed says so.
const std::string kNothingKept = "Nothing was merged: INTO holds no account of this run.\n";

TEST(FailedRun, AnIntoThatMayOnlyBeReadStopsTheRunBeforeAnythingIsWritten) {
  WorkFolder folder("[TESSEL]\nMergePatients=N\n");
  AddFromAccounts(folder, 3);
#ifdef TESSEL_HAVE_LIBPQ
  std::unique_ptr<test::ReadingRole> role;
#endif
  if (test::PracticesOnPostgres()) {
#ifdef TESSEL_HAVE_LIBPQ
    // The office's login may read INTO but not write it.
    role = std::make_unique<test::ReadingRole>(*folder.into);
    folder.Write("clinora.ini", "[DATABASE]\nEngine=postgresql\nConnInfo=" +
                                    test::PracticeConfig(folder.dir, "into.db").connInfo + " user=" + role->name() +
                                    "\nTablePrefix=\n");
#endif
  } else {
    // The file of mode 444, as its owner's user meets it (root writes any
    // file, so the program runs without the right to override permissions).
    ASSERT_TRUE(folder.into->dbEndRun()) << folder.into->LastError();
    folder.into.reset();
    ASSERT_TRUE(folder.from->dbEndRun()) << folder.from->LastError();
    folder.from.reset();
    ASSERT_EQ(::chmod(folder.File("into.db").c_str(), 0444), 0);
  }

  const auto result =
      RunTessel(folder.Path(), {"--batch", "--tasks=tier1", "--yes"}, "", !test::PracticesOnPostgres());
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  const std::string why = test::PracticesOnPostgres() ? "permission denied for table" : "attempt to write a readonly database";
  EXPECT_EQ(result.out.rfind("The merge stopped: ", 0), 0u) << result.out;
  EXPECT_NE(result.out.find(why), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n" + kNothingKept), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Merge Completed!"), std::string::npos) << result.out;
  const std::string log = LogText(folder);
  EXPECT_NE(log.find("*** MERGE STOPPED : "), std::string::npos) << log;
  EXPECT_NE(log.find(why), std::string::npos) << log;
  EXPECT_EQ(log.find("NOT WRITTEN"), std::string::npos) << log;

  std::string error;
  auto into = test::OpenPractice(folder.dir, "into.db", "", true, &error);
  ASSERT_NE(into, nullptr) << error;
  EXPECT_EQ(test::CountRows(*into, "ACCOUNT"), 0);
  EXPECT_EQ(test::CountRows(*into, "PATIENT"), 0);
}

TEST(FailedRun, AnIntoAnotherProgramHoldsStopsTheRunBeforeItsBackup) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "a file another program holds locked";
  WorkFolder folder("[TESSEL]\nMergePatients=N\n");
  AddFromAccounts(folder, 2);
  // Another program holds INTO's write lock for as long as the run waits.
  std::string error;
  auto holder = test::OpenPractice(folder.dir, "into.db", "", false, &error);
  ASSERT_NE(holder, nullptr) << error;
  ASSERT_TRUE(holder->Begin()) << holder->LastError();

  const auto result = RunTessel(folder.Path(), {"--batch", "--tasks=tier1", "--yes"});
  holder->Rollback();
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  EXPECT_EQ(result.out.rfind("The merge stopped: INTO cannot be written: " + folder.File("into.db"), 0), 0u)
      << result.out;
  EXPECT_NE(result.out.find("database is locked"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n" + kNothingKept), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(folder.File("TesselBackups"))) << "a backup was made first";
  EXPECT_EQ(IntoAccounts(folder), 0);
}

TEST(FailedRun, ASecondRunIntoTheSameIntoFromAnotherFolderIsRefused) {
  WorkFolder folder("[TESSEL]\nMergePatients=N\n");
  AddFromAccounts(folder, 2);
  // A run that started from `folder` holds INTO; a second working folder
  // names the same practice database directory.
  ASSERT_EQ(folder.into->LockPractice(), GenDB::PracticeLock::Taken);
  test::TempDir other;
  test::WriteTextFile(other.File("TESSEL.ini"), "[TESSEL]\nMergePatients=N\n");

  const auto refused = RunTessel(other.path().string(), {"--batch", "--tasks=tier1"}, folder.Path());
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_EQ(refused.out.rfind("Tessel cannot start: the practice ", 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find(" is being written by another Tessel run"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find(test::PracticesOnPostgres() ? "schema " : folder.File("into.db")), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("Try again when that run has finished.\n"), std::string::npos) << refused.out;
  EXPECT_EQ(IntoAccounts(folder), 0);
  EXPECT_FALSE(FileExists(other.File(Today("chartno-", ".csv"))));

  // Once the first run has ended, the second one goes.
  std::string pid;
  if (test::PracticesOnPostgres()) pid = Text(*folder.into, "SELECT pg_backend_pid()");
  folder.into.reset();
#ifdef TESSEL_HAVE_LIBPQ
  if (test::PracticesOnPostgres()) {
    // The server lets the lock go once the session has ended.
    std::string error;
    auto watcher = PostgresDb::Open(test::TestPostgresConnInfo(), "", true, &error);
    ASSERT_NE(watcher, nullptr) << error;
    for (int wait = 0; wait < 500 && Text(*watcher, "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid) != "0";
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
#endif
  const auto second = RunTessel(other.path().string(), {"--batch", "--tasks=tier1"}, folder.Path());
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(second.out, "Merge Completed!\n");
  EXPECT_TRUE(ReportNamed(second.err, other.path().string())) << second.err;
}

TEST(FailedRun, ASecondRunIntoAHardLinkOfIntoIsRefused) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "a server practice has no file";
  WorkFolder folder("[TESSEL]\nMergePatients=N\n");
  AddFromAccounts(folder, 2);
  ASSERT_EQ(folder.into->LockPractice(), GenDB::PracticeLock::Taken);
  // Another folder whose practices are other names of the same two files.
  test::TempDir other;
  for (const char* name : {"into.db", "from.db"}) fs::create_hard_link(folder.File(name), other.File(name));
  test::WriteTextFile(other.File("TESSEL.ini"), "[TESSEL]\nMergePatients=N\n");
  test::WriteTextFile(other.File("clinora.ini"), "[DATABASE]\nEngine=sqlite\nPath=into.db\nTablePrefix=\n");
  test::WriteTextFile(other.File("clinora2.ini"), "[DATABASE]\nEngine=sqlite\nPath=from.db\nTablePrefix=\n");

  const auto refused = RunTessel(other.path().string(), {"--batch", "--tasks=tier1", "--yes"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_EQ(refused.out.rfind("Tessel cannot start: the practice ", 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find(" is being written by another Tessel run"), std::string::npos) << refused.out;
  EXPECT_EQ(IntoAccounts(folder), 0);
}

TEST(FailedRun, AFullWorkingFolderStopsTheTaskAndSaysWhichFile) {
  struct Case {
    const char* name;
    std::string file;  // in the working folder
    const char* tasks;
    long accountsKept;
    std::string told;  // what follows the file's path and the reason
  };
  const std::string full = ": No space left on device\n";
  const Case cases[] = {
      {"run log", "TesselLogs/" + Today("Tessel-", ".log"), "--tasks=tier1", 0,
       "The merge stopped: cannot write the run log {}" + full + kNothingKept},
      {"chart-number file", Today("chartno-", ".csv"), "--tasks=tier1", 1,
       "The merge stopped: The chart numbers of account 1 could not be written: cannot write the chart-number file "
       "{}" + full + "INTO holds every account merged so far, account 1 included; the chart-number file lacks the "
       "lines of that account.\n"},
      {"duplicate report", "checkdups.txt", "--tasks=dups", 0, "The duplicate check stopped: cannot write {}" + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder("[TESSEL]\nMergePatients=N\n");
    AddFromAccounts(folder, 2);
    // Two INTO patients alike, for the duplicate report.
    for (const char* chart : {"1", "2"}) {
      Record patient(Kind::Patient);
      patient.Set(col::PAT_LNAME, "LEE");
      patient.Set(col::PAT_FNAME, "ANN");
      patient.Set(col::PAT_PNAME, "ANN");
      patient.Set(col::PAT_STATUS, 'A');
      patient.Set(col::PAT_BIRTHDATE, 19700101);
      patient.Set(col::PAT_HPHONE, "555-0001");
      patient.Set(col::PAT_CHARTNO, chart);
      ASSERT_NE(test::Insert(*folder.into, patient), 0);
    }
    ASSERT_TRUE(MakeDir(folder.File("TesselLogs")));
    fs::create_symlink("/dev/full", folder.File(c.file));

    const auto result = RunTessel(folder.Path(), {"--batch", c.tasks});
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    std::string told = c.told;
    told.replace(told.find("{}"), 2, folder.File(c.file));
    EXPECT_EQ(result.out, told);
    // A stopped run has its report too.
    EXPECT_TRUE(ReportNamed(result.err, folder.Path())) << result.err;
    EXPECT_EQ(IntoAccounts(folder), c.accountsKept);
  }
}

TEST(FailedRun, TheExitCodeSaysHowTheRunEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool iniThere;
    int exitCode;
    std::string err;  // part of what goes to stderr
  };
  const Case cases[] = {
      {"completed", {"--batch", "--tasks=tier1"}, true, 0, ""},
      {"nothing chosen", {"--batch", "--tasks="}, true, 0, ""},
      {"a start-up check failed", {"--batch", "--tasks=tier1"}, false, 1, ""},
      {"bad usage", {"--batch", "--tasks=everything"}, true, 2, "usage:"},
      {"the repair passes", {"--batch", "--tasks=fix,fix2"}, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    AddFromAccounts(folder, 1);
    if (!c.iniThere) fs::remove(folder.File("TESSEL.ini"));
    const auto result = RunTessel(folder.Path(), c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.exitCode == 2) {
      // Refused before anything: no file, no database touched.
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(FileExists(folder.File(Today("chartno-", ".csv"))));
      EXPECT_FALSE(DirExists(folder.File("TesselLogs")));
    }
    EXPECT_EQ(IntoAccounts(folder), c.exitCode == 0 && c.args[1] == "--tasks=tier1" ? 1 : 0);
  }
}

}  // namespace
}  // namespace tessel
