// The real program against sample practices, on the engine of this test
// run: a merge killed at seeded moments and resumed ends with the INTO one
// uninterrupted run gives; a practice merged before is not merged again
// without --again; a preview leaves INTO, FROM and their folders as they
// were; a backup puts INTO back as it was before its run.
//
// The kill moments come from a seed: the program kills itself at the W-th
// write to INTO after its C-th commit, or right after that commit (W = 0,
// before the account's chart-number lines are written). The seed is printed
// with every failure; TESSEL_CRASH_SEED=<seed> replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "context/run_journal.h"
#include "platform/util/dates.h"
#include "tests/e2e/sample_folder.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPatients = 300;
constexpr int kSeed = 7;
const std::vector<std::string> kMerge = {"--batch", "--tasks=tier1,tier2,tier3", "--yes"};
constexpr int kKilled = 128 + 9;  // the exit code of a run killed by SIGKILL

unsigned KillSeed() {
  if (const char* given = std::getenv("TESSEL_CRASH_SEED")) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return static_cast<unsigned>(std::random_device{}());
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Runs tessel; on the server a run that follows a killed one may find the
// killed session's run lock for a moment, until the server has noticed its
// end: it is tried again then.
ProgramResult RunIn(const SampleFolder& sample, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
  ProgramResult result;
  for (int attempt = 0; attempt < 100; ++attempt) {
    result = sample.Tessel(args, env);
    if (result.exitCode != 1 || result.out.find("being written by another Tessel run") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return result;
}

std::string ChartFile(const SampleFolder& sample) {
  return ReadTextFile(sample.File("chartno-" + std::to_string(ldate_today()) + ".csv"));
}

long Lines(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

class ResumeTest : public ::testing::Test {
 protected:
  // A fresh sample at dir/<name>.
  SampleFolder Sample(const std::string& name) {
    SampleFolder sample;
    EXPECT_TRUE(MakeSampleFolder(dir.File(name), kPatients, kSeed, &sample));
    return sample;
  }

  // INTO of `sample` as DumpPractice gives it, its folder and databases
  // named by placeholders.
  std::string Dump(const SampleFolder& sample) {
    auto into = OpenSampleSide(sample, "clinora.ini", true);
    if (!into) return "";
    std::vector<std::pair<std::string, std::string>> names = {{sample.path, "<folder>"}};
    if (sample.fromDb) names.emplace_back(sample.fromDb->Name(), "<from>");
    if (sample.intoDb) names.emplace_back(sample.intoDb->Name(), "<into>");
    return DumpPractice(*into, names);
  }

  TempDir dir;
};

TEST_F(ResumeTest, AMergeKilledAtAnyMomentAndResumedEndsAsOneUninterruptedRun) {
  const SampleFolder whole = Sample("whole");
  const ProgramResult first = RunIn(whole, kMerge);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const std::string expected = Dump(whole);
  const std::string expectedChart = ChartFile(whole);
  // One line per moved patient: each one added or merged.
  const std::string wholeLog = ReadTextFile(whole.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log"));
  const size_t count = wholeLog.find("PATIENT COUNT: ADDED: ");
  ASSERT_NE(count, std::string::npos) << wholeLog;
  const long added = std::atol(wholeLog.c_str() + count + 22);
  const long merged = std::atol(wholeLog.c_str() + wholeLog.find("MERGED: ", count) + 8);
  EXPECT_EQ(Lines(expectedChart), added + merged);
  ASSERT_GT(merged, 0);

  const unsigned seed = KillSeed();
  std::mt19937 random(seed);
  SCOPED_TRACE("kill seed " + std::to_string(seed) + " (replay: TESSEL_CRASH_SEED=" + std::to_string(seed) + ")");
  // A run commits its journal entry and the producers, then each account
  // alone; a resumed run the same, its remaining accounts.
  std::uniform_int_distribution<long> commit(1, 60);
  std::uniform_int_distribution<long> write(0, 12);
  std::uniform_int_distribution<int> kills(1, 3);
  constexpr int kScenarios = 3;
  for (int scenario = 0; scenario < kScenarios; ++scenario) {
    const SampleFolder sample = Sample("killed" + std::to_string(scenario));
    const int planned = kills(random);
    int killed = 0;
    std::string plans;
    for (int kill = 0; kill < planned; ++kill) {
      // The first scenario starts with the moment between the producers and
      // the first account (the run's second commit).
      const bool between = scenario == 0 && kill == 0;
      const long commits = between ? 2 : commit(random);
      const long writes = between ? 0 : write(random);
      const std::string plan = std::to_string(commits) + ":" + std::to_string(writes);
      plans += " " + plan;
      const ProgramResult run = RunIn(sample, kill == 0 ? kMerge : With(kMerge, {"--resume"}), {"TESSEL_TEST_KILL=" + plan});
      if (run.exitCode == 0) break;  // the run was through before the moment came
      ASSERT_EQ(run.exitCode, kKilled) << "scenario " << scenario << " at" << plans << ": " << run.out << run.err;
      ++killed;
      // Without --resume or --restart the next start is refused.
      if (kill == 0) {
        const ProgramResult refused = RunIn(sample, kMerge);
        EXPECT_EQ(refused.exitCode, 1) << refused.out;
        EXPECT_NE(refused.out.find(" did not complete ("), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("Give --resume to finish it, or --restart"), std::string::npos) << refused.out;
      }
    }
    SCOPED_TRACE("scenario " + std::to_string(scenario) + ", kills at" + plans);
    ASSERT_GE(killed, 1) << "the first kill must land inside the run";
    const ProgramResult resumed = RunIn(sample, With(kMerge, {"--resume"}));
    if (resumed.exitCode != 0) {
      // The last planned run completed on its own.
      ASSERT_EQ(resumed.exitCode, 1) << resumed.out << resumed.err;
      ASSERT_NE(resumed.out.find("no interrupted merge"), std::string::npos) << resumed.out;
    } else {
      EXPECT_NE(resumed.out.find("Merge Completed!"), std::string::npos) << resumed.out;
    }
    const std::string dump = Dump(sample);
    EXPECT_TRUE(dump == expected) << FirstDifference(expected, dump);
    EXPECT_EQ(ChartFile(sample), expectedChart);
    const std::string log = ReadTextFile(sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log"));
    EXPECT_NE(log.find("RESUME Merge : "), std::string::npos);
  }
}

// Points the folder's FROM settings at another database: `line` replaces the
// line that names FROM's file or connection.
void PointFromAt(const SampleFolder& sample, const std::string& line) {
  std::string ini = ReadTextFile(sample.File("clinora2.ini"));
  const std::string key = PracticesOnPostgres() ? "ConnInfo=" : "Path=";
  const size_t at = ini.find("\n" + key);
  ASSERT_NE(at, std::string::npos) << ini;
  ini.replace(at + 1, ini.find('\n', at + 1) - at - 1, line);
  WriteTextFile(sample.File("clinora2.ini"), ini);
}

// Puts FROM elsewhere: its file moved to another folder, or on the server a
// copy of its database (returned; the original stays).
std::unique_ptr<ScratchDatabase> MoveFrom(const SampleFolder& sample) {
  if (PracticesOnPostgres()) {
    auto copy = std::make_unique<ScratchDatabase>("ENCODING 'UTF8'", sample.fromDb.get());
    EXPECT_TRUE(copy->Made()) << copy->Error();
    PointFromAt(sample, "ConnInfo=" + copy->ConnInfo());
    return copy;
  }
  fs::create_directories(sample.File("elsewhere"));
  fs::rename(sample.File("from.db"), sample.File("elsewhere/from.db"));
  PointFromAt(sample, "Path=elsewhere/from.db");
  return nullptr;
}

// The number of patients INTO holds.
long IntoPatients(const SampleFolder& sample) {
  auto into = OpenSampleSide(sample, "clinora.ini", true);
  return into ? Scalar(*into, into->Prefixed("SELECT COUNT(*) FROM %sPATIENT")) : -1;
}

TEST_F(ResumeTest, ACopyOrAMoveOfFromIsNotMergedAgainWithoutAgainAndAMovedOneIsResumed) {
  enum class Change { Copied, Moved, JournalLost };
  std::vector<std::pair<Change, std::string>> changes = {{Change::Copied, "copied"}, {Change::JournalLost, "lost"}};
  if (!PracticesOnPostgres()) changes.emplace_back(Change::Moved, "moved");  // a server copy is made alike
  long merged = 0;
  for (const auto& [change, name] : changes) {
    SCOPED_TRACE(name);
    const SampleFolder sample = Sample(name);
    ASSERT_EQ(RunIn(sample, kMerge).exitCode, 0);
    const std::string once = Dump(sample);
    merged = IntoPatients(sample);
    std::unique_ptr<ScratchDatabase> copy;
    if (change == Change::JournalLost) {
      auto into = OpenSampleSide(sample, "clinora.ini", false);
      ASSERT_TRUE(into);
      ASSERT_TRUE(into->Begin() && into->dbExecute(into->Prefixed("DELETE FROM %sTESSEL_RUN")) && into->Commit())
          << into->LastError();
      ASSERT_TRUE(into->dbEndRun()) << into->LastError();
    } else if (change == Change::Copied && !PracticesOnPostgres()) {
      fs::copy_file(sample.File("from.db"), sample.File("from-copy.db"));
      PointFromAt(sample, "Path=from-copy.db");
    } else {
      copy = MoveFrom(sample);
    }
    const std::string expected = change == Change::JournalLost ? "patients checked were added by an earlier merge"
                                                               : "This practice was already merged into INTO on ";
    const std::string before = Dump(sample);
    const ProgramResult refused = RunIn(sample, kMerge);
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(expected), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("Merge it again?\nNot merged again: give --again to merge it a second time.\n"),
              std::string::npos)
        << refused.out;
    EXPECT_TRUE(Dump(sample) == before) << FirstDifference(before, Dump(sample));
    if (change == Change::Copied) {
      EXPECT_EQ(Dump(sample), once);
    }
  }

  // A merge killed, its FROM moved (or copied to the server) before the
  // resume: the resume finds its run and ends as one uninterrupted run.
  const SampleFolder sample = Sample("killed-moved");
  const ProgramResult killed = RunIn(sample, kMerge, {"TESSEL_TEST_KILL=10:3"});
  ASSERT_EQ(killed.exitCode, kKilled) << killed.out << killed.err;
  const std::unique_ptr<ScratchDatabase> copy = MoveFrom(sample);
  const ProgramResult resumed = RunIn(sample, With(kMerge, {"--resume"}));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  EXPECT_NE(resumed.out.find("Merge Completed!"), std::string::npos) << resumed.out;
  EXPECT_EQ(IntoPatients(sample), merged);
}

TEST_F(ResumeTest, AResumedMergeKeepsTheAnswersItsFirstPartWasGiven) {
  // The sample's two practices have different appointment units: the batch
  // answers the booked-appointments question Yes with --yes, else No (the
  // booked appointments then arrive with ApptStatus).
  const std::vector<std::string> withoutYes = {"--batch", "--tasks=tier1,tier2,tier3"};
  struct Case {
    bool firstYes;
    bool resumeYes;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string("first part ") + (c.firstYes ? "Yes" : "No"));
    const SampleFolder whole = Sample(std::string("whole-") + (c.firstYes ? "yes" : "no"));
    ASSERT_EQ(RunIn(whole, c.firstYes ? kMerge : withoutYes).exitCode, 0);
    const std::string expected = Dump(whole);

    const SampleFolder sample = Sample(std::string("answered-") + (c.firstYes ? "yes" : "no"));
    const ProgramResult killed = RunIn(sample, c.firstYes ? kMerge : withoutYes, {"TESSEL_TEST_KILL=10:3"});
    ASSERT_EQ(killed.exitCode, kKilled) << killed.out << killed.err;
    ASSERT_NE(killed.out.find("Unit sizes are different"), std::string::npos) << killed.out;
    const ProgramResult resumed = RunIn(sample, With(c.resumeYes ? kMerge : withoutYes, {"--resume"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_EQ(resumed.out.find("Unit sizes are different"), std::string::npos) << resumed.out;
    const std::string dump = Dump(sample);
    EXPECT_TRUE(dump == expected) << FirstDifference(expected, dump);
    const std::string log = ReadTextFile(sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log"));
    EXPECT_NE(log.find(std::string("RESUME : Unit sizes are different between the FROM and TO databases. Are you sure "
                                   "to want to Add BOOKED Appointments? ") +
                       (c.firstYes ? "Yes" : "No") + " (answered when the run started)"),
              std::string::npos)
        << log;
  }
}

TEST_F(ResumeTest, APracticeMergedBeforeIsMergedAgainOnlyWithAgain) {
  const SampleFolder sample = Sample("twice");
  ASSERT_EQ(RunIn(sample, kMerge).exitCode, 0);
  const std::string once = Dump(sample);
  const std::string chart = ChartFile(sample);

  const ProgramResult refused = RunIn(sample, kMerge);
  EXPECT_EQ(refused.exitCode, 1);
  const std::string today = JournalTimeNow().substr(0, 10);
  EXPECT_NE(refused.out.find("This practice was already merged into INTO on " + today + " ("), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find(" accounts). Merge it again?\nNot merged again: give --again to merge it a second time.\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(Dump(sample), once);
  EXPECT_EQ(ChartFile(sample), chart);
  // A preview of the second merge is refused just the same.
  EXPECT_EQ(RunIn(sample, With(kMerge, {"--preview"})).exitCode, 1);

  const ProgramResult again = RunIn(sample, With(kMerge, {"--again"}));
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(Dump(sample), once);
}

// Every file under `folder` with its content, the run locks of the working
// folder and of the practices left out (they hold no data; every start
// makes them).
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().string().ends_with("tessel.lock")) continue;
    files[fs::relative(entry.path(), folder).string()] = ReadTextFile(entry.path().string());
  }
  return files;
}

// The run log's decisions: its lines without time stamps, those of the
// preview itself and of the backup left out.
std::string Decisions(const std::string& log) {
  std::string decisions;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    const std::string text = line.substr(std::min(line.size(), line.find(']') + 1));
    if (text.find(" PREVIEW : ") == std::string::npos && text.find(" BACKUP : ") == std::string::npos) {
      decisions += text + "\n";
    }
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return decisions;
}

TEST_F(ResumeTest, APreviewLeavesIntoFromAndTheirFoldersAsTheyWereAndShowsTheDecisionsOfTheRealRun) {
  const SampleFolder sample = Sample("preview");
  const auto before = Files(sample.path);
  const std::string intoBefore = Dump(sample);
  auto fromDb = OpenSampleSide(sample, "clinora2.ini", true);
  ASSERT_TRUE(fromDb);
  const std::string fromBefore = DumpPractice(*fromDb);
  fromDb.reset();

  const std::vector<std::string> tasks = {"--batch", "--tasks=tier1,tier2,tier3,dups", "--yes"};
  const ProgramResult preview = RunIn(sample, With(tasks, {"--preview"}));
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_NE(preview.out.find("Merge Completed!\nPREVIEW: nothing was written to INTO or FROM."), std::string::npos)
      << preview.out;
  const std::string date = std::to_string(ldate_today());
  const std::string previewLog = ReadTextFile(sample.File("TesselLogs/Tessel-" + date + "-PREVIEW.log"));
  const std::string previewChart = ReadTextFile(sample.File("chartno-" + date + "-PREVIEW.csv"));
  const std::string previewDups = ReadTextFile(sample.File("checkdups-PREVIEW.txt"));
  EXPECT_GT(Lines(previewChart), 200);

  // INTO, FROM and every file of the practices as they were; beside them
  // only the preview's own files (and the empty chart-number file of the
  // day, which every start makes).
  EXPECT_EQ(Dump(sample), intoBefore);
  fromDb = OpenSampleSide(sample, "clinora2.ini", true);
  ASSERT_TRUE(fromDb);
  EXPECT_EQ(DumpPractice(*fromDb), fromBefore);
  fromDb.reset();
  auto after = Files(sample.path);
  for (const std::string& own : {"TesselLogs/Tessel-" + date + "-PREVIEW.log", "chartno-" + date + "-PREVIEW.csv",
                                 std::string("checkdups-PREVIEW.txt")}) {
    EXPECT_EQ(after.erase(own), 1u) << own;
  }
  // The preview's run report, named PREVIEW.
  long reports = 0;
  for (auto it = after.begin(); it != after.end();) {
    const bool report = it->first.starts_with("TesselLogs/Tessel-" + date + "-") && it->first.ends_with("-PREVIEW.html");
    reports += report;
    it = report ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(after.count("chartno-" + date + ".csv"), 1u);
  EXPECT_EQ(after["chartno-" + date + ".csv"], "");
  after.erase("chartno-" + date + ".csv");
  for (const auto& [name, content] : before) {
    EXPECT_TRUE(after.count(name) && after[name] == content) << name << " changed";
  }
  for (const auto& [name, content] : after) EXPECT_EQ(before.count(name), 1u) << name << " is new";
  EXPECT_FALSE(fs::exists(sample.File("TesselBackups")));

  // The real run that follows decides alike.
  const ProgramResult real = RunIn(sample, tasks);
  ASSERT_EQ(real.exitCode, 0) << real.out << real.err;
  const std::string log = ReadTextFile(sample.File("TesselLogs/Tessel-" + date + ".log"));
  EXPECT_EQ(Decisions(log), Decisions(previewLog));
  EXPECT_EQ(ReadTextFile(sample.File("chartno-" + date + ".csv")), previewChart);
  EXPECT_EQ(ReadTextFile(sample.File("checkdups.txt")), previewDups);
}

TEST_F(ResumeTest, ABackupPutsIntoBackAsItWasBeforeItsRunUntilIntoIsWrittenAgain) {
  const SampleFolder sample = Sample("backup");
  const std::string before = Dump(sample);
  const auto filesBefore = Files(sample.path);
  const ProgramResult run = RunIn(sample, kMerge);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string log = ReadTextFile(sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log"));
  if (PracticesOnPostgres()) {
    EXPECT_NE(log.find("*** NO BACKUP : INTO is on a database server"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(sample.File("TesselBackups")));
    const ProgramResult refused = RunIn(sample, {"--restore-backup", "TesselBackups/into.db"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("restore it from your pg_dump copy"), std::string::npos) << refused.out;
    // Without a backup there is nothing to put back: INTO's rows are not counted at the end.
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM TESSEL_RUN WHERE TRUN_END_STATE <> ''"), 0);
    return;
  }
  std::vector<std::string> backups;
  for (const auto& entry : fs::directory_iterator(sample.File("TesselBackups"))) {
    backups.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(backups.size(), 1u);
  const std::string backup = "TesselBackups/" + backups[0];
  EXPECT_NE(log.find("BACKUP : " + sample.File(backup) + " ("), std::string::npos) << log;
  const std::string after = Dump(sample);

  // A document the run moved, as the journal names it: it goes back to FROM,
  // also when its FROM folder has gone since.
  long moved = 0;
  {
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    moved = Scalar(*into, "SELECT COUNT(*) FROM TESSEL_FILE");
    ASSERT_GT(moved, 0);
    ASSERT_TRUE(into->dbExecute("INSERT INTO TESSEL_FILE (TFIL_ID, TFIL_RUNID, TFIL_FROMACCID, TFIL_FROMPATH, "
                                "TFIL_INTOPATH) VALUES (999999, 1, 1, ?, ?)",
                                {sample.File("gone/from-scan.pdf"), sample.File("into-scan.pdf")}));
    // Left in both places by a stop between copy and removal: the INTO copy goes.
    ASSERT_TRUE(into->dbExecute("INSERT INTO TESSEL_FILE (TFIL_ID, TFIL_RUNID, TFIL_FROMACCID, TFIL_FROMPATH, "
                                "TFIL_INTOPATH) VALUES (999998, 1, 1, ?, ?)",
                                {sample.File("from-both.pdf"), sample.File("into-both.pdf")}));
  }
  WriteTextFile(sample.File("into-scan.pdf"), "scan");
  WriteTextFile(sample.File("from-both.pdf"), "both");
  WriteTextFile(sample.File("into-both.pdf"), "both");

  // Written since: a note added to INTO keeps the backup from being put back.
  {
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    ASSERT_TRUE(into->dbExecute("INSERT INTO PATNOTE (PNOT_ID, PNOT_PATID, PNOT_COMMENT) VALUES (999999, 1, 'later')"));
  }
  const ProgramResult refused = RunIn(sample, {"--restore-backup", backup});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("INTO has been written since the merge of "), std::string::npos) << refused.out;
  {
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    ASSERT_TRUE(into->dbExecute("DELETE FROM PATNOTE WHERE PNOT_ID = 999999"));
  }
  EXPECT_EQ(Dump(sample).find("PATNOTE|999999"), std::string::npos);

  const ProgramResult restored = RunIn(sample, {"--restore-backup", backup});
  EXPECT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  EXPECT_NE(restored.out.find("INTO is back as it was before the merge of "), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find("; " + std::to_string(moved + 1) + " documents were moved back to FROM."),
            std::string::npos)
      << restored.out;
  // Every FROM document is back in its place.
  const auto filesAfter = Files(sample.path);
  for (const auto& [name, content] : filesBefore) {
    if (!name.starts_with("from/")) continue;
    EXPECT_TRUE(filesAfter.count(name) && filesAfter.at(name) == content) << name << " is not back";
  }
  EXPECT_EQ(Dump(sample), before);
  EXPECT_NE(after, before);
  EXPECT_EQ(ReadTextFile(sample.File("gone/from-scan.pdf")), "scan");
  EXPECT_FALSE(fs::exists(sample.File("into-scan.pdf")));
  EXPECT_EQ(ReadTextFile(sample.File("from-both.pdf")), "both");
  EXPECT_FALSE(fs::exists(sample.File("into-both.pdf")));
  // Once back, INTO's journal no longer knows the run.
  const ProgramResult twice = RunIn(sample, {"--restore-backup", backup});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.out.find("is not the backup of a merge that INTO's run journal knows"), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
