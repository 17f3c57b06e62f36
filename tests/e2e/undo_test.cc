// Taking a merge back with the real program, on this run's engine: a merge
// and its undo leave INTO, the practice settings and both practices' folders
// as they were; an undo that would lose work is refused and changes nothing;
// an undo killed at seeded random moments and run again ends the same;
// --restart after a killed merge gives the INTO of one uninterrupted run.
// The seed is printed with every failure; TESSEL_UNDO_SEED=<seed> replays it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/practice_snapshot.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPatients = 60;
constexpr int kSeed = 7;

const std::vector<std::string> kMerge = {"--batch", "--tasks=tier1,tier2,tier3", "--yes"};
const std::vector<std::string> kUndo = {"--batch", "--undo", "--yes"};

unsigned UndoSeed() {
  if (const char* given = std::getenv("TESSEL_UNDO_SEED")) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return static_cast<unsigned>(std::random_device{}());
}

using Snapshot = PracticeSnapshot;

Snapshot Take(const SampleFolder& sample) { return TakeSnapshot(sample); }
void ExpectSame(const Snapshot& expected, const Snapshot& now) { ExpectSameSnapshot(expected, now); }

class UndoTest : public ::testing::Test {
 protected:
  // A fresh sample folder, with what it holds before any merge.
  bool Fresh(const std::string& name, SampleFolder* sample, Snapshot* before) {
    if (!MakeSampleFolder(dir.File(name), kPatients, kSeed, sample)) return false;
    *before = Take(*sample);
    return true;
  }

  TempDir dir;
};

TEST_F(UndoTest, AMergeTakenBackLeavesIntoItsSettingsAndBothFoldersAsTheyWere) {
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Fresh("once", &sample, &before));
  const ProgramResult merged = sample.Tessel(kMerge);
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  const Snapshot afterMerge = Take(sample);
  ASSERT_NE(afterMerge.rows, before.rows);
  ASSERT_NE(FirstFileDifference(before, afterMerge), "") << "the sample moved no file";

  const ProgramResult undone = sample.Tessel(kUndo);
  ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
  EXPECT_NE(undone.out.find("INTO is as it was before the merge"), std::string::npos) << undone.out;
  ExpectSame(before, Take(sample));

  // Nothing is left to take back; the guard lets the practice be merged
  // again without --again, and that merge is the first one's.
  const ProgramResult again = sample.Tessel(kUndo);
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(again.out.find("was taken back already"), std::string::npos) << again.out;
  ExpectSame(before, Take(sample));
  const ProgramResult remerged = sample.Tessel(kMerge);
  ASSERT_EQ(remerged.exitCode, 0) << remerged.out << remerged.err;
  ExpectSame(afterMerge, Take(sample));
}

TEST_F(UndoTest, WithoutYesTheQuestionIsDeclinedAndNothingIsTakenBack) {
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Fresh("declined", &sample, &before));
  ASSERT_EQ(sample.Tessel(kMerge).exitCode, 0);
  const Snapshot merged = Take(sample);
  const ProgramResult declined = sample.Tessel({"--batch", "--undo"});
  EXPECT_EQ(declined.exitCode, 0) << declined.out;
  EXPECT_NE(declined.out.find("Take back the merge of this practice"), std::string::npos) << declined.out;
  ExpectSame(merged, Take(sample));
}

TEST_F(UndoTest, AnUndoThatWouldLoseLaterWorkIsRefusedNamingTheRowAndChangesNothing) {
  struct Case {
    const char* name;
    // Changes INTO after the merge; the message the refusal must hold.
    std::function<std::string(GenDB& into, int64_t firstAddedPatient)> change;
  };
  const std::vector<Case> cases = {
      {"a patient the merge added, edited by hand",
       [](GenDB& into, int64_t patient) {
         EXPECT_TRUE(into.dbExecute(into.Prefixed("UPDATE %sPATIENT SET PAT_FNAME = 'Edited' WHERE PAT_ID = ?"),
                                    {patient}));
         return "PATIENT row " + std::to_string(patient) + " was changed after the merge";
       }},
      {"a counter the merge moved on, moved on again",
       [](GenDB& into, int64_t) {
         EXPECT_TRUE(into.dbExecute(
             into.Prefixed("UPDATE %sSYSPARM SET SYS_LAST_CHART = SYS_LAST_CHART || '9' WHERE SYS_ID = 1")));
         return std::string("SYSPARM row 1 was changed after the merge");
       }},
      {"a row the merge added, deleted by hand",
       [](GenDB& into, int64_t patient) {
         EXPECT_TRUE(into.dbExecute(into.Prefixed("DELETE FROM %sPATIENT WHERE PAT_ID = ?"), {patient}));
         return "PATIENT row " + std::to_string(patient) + ", which the merge added, is gone";
       }},
      {"a later note on a patient the merge added",
       [](GenDB& into, int64_t patient) {
         const long note = Scalar(into, into.Prefixed("SELECT COALESCE(MAX(PNOT_ID), 0) + 1 FROM %sPATNOTE"));
         EXPECT_TRUE(into.dbExecute(
             into.Prefixed("INSERT INTO %sPATNOTE (PNOT_ID, PNOT_PATID, PNOT_TYPE) VALUES (?, ?, 'GEN')"),
             {int64_t{note}, patient}));
         return "PATNOTE row " + std::to_string(note) + ", which the merge did not write, points at PATIENT row " +
                std::to_string(patient);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleFolder sample;
    Snapshot before;
    ASSERT_TRUE(Fresh("refused" + std::to_string(n++), &sample, &before));
    const long lastPatient = [&] {
      auto into = OpenSampleSide(sample, "clinora.ini", true);
      return Scalar(*into, into->Prefixed("SELECT MAX(PAT_ID) FROM %sPATIENT"));
    }();
    ASSERT_EQ(sample.Tessel(kMerge).exitCode, 0);
    std::string expected;
    {
      auto into = OpenSampleSide(sample, "clinora.ini", false);
      ASSERT_TRUE(into && into->Begin());
      expected = c.change(*into, lastPatient + 1);
      ASSERT_TRUE(into->Commit());
    }
    const Snapshot changed = Take(sample);
    const ProgramResult refused = sample.Tessel(kUndo);
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_NE(refused.out.find("Not taken back: " + expected), std::string::npos) << refused.out;
    ExpectSame(changed, Take(sample));
  }
}

TEST_F(UndoTest, AnUndoKilledAtAnyMomentAndRunAgainEndsAsOneUninterruptedUndo) {
  const unsigned seed = UndoSeed();
  SCOPED_TRACE("undo kill seed " + std::to_string(seed) + " (replay: TESSEL_UNDO_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  // Commit 1 of an undo is its plan, commit 2 INTO's transaction: a kill
  // comes in the plan, before the documents go back, among the deletes, or
  // after the commit while the copies in INTO go.
  std::uniform_int_distribution<long> commit(0, 2);
  std::uniform_int_distribution<long> write(0, 40);
  constexpr int kKills = 4;
  for (int kill = 0; kill < kKills; ++kill) {
    SampleFolder sample;
    Snapshot before;
    ASSERT_TRUE(Fresh("kill" + std::to_string(kill), &sample, &before));
    ASSERT_EQ(sample.Tessel(kMerge).exitCode, 0);
    const long commits = commit(random);
    const long writes = commits == 2 ? 0 : write(random);
    const std::string plan = std::to_string(commits) + ":" + std::to_string(writes);
    SCOPED_TRACE("kill at TESSEL_TEST_KILL=" + plan);
    const ProgramResult killed = sample.Tessel(kUndo, {"TESSEL_TEST_KILL=" + plan});
    const ProgramResult finished = sample.Tessel(kUndo);
    ASSERT_EQ(finished.exitCode, 0) << killed.out << finished.out << finished.err;
    ExpectSame(before, Take(sample));
  }
}

TEST_F(UndoTest, RestartAfterAKilledMergeGivesTheIntoOfOneUninterruptedRun) {
  SampleFolder once;
  Snapshot ignored;
  ASSERT_TRUE(Fresh("uninterrupted", &once, &ignored));
  ASSERT_EQ(once.Tessel(kMerge).exitCode, 0);
  Snapshot expected = Take(once);

  const unsigned seed = UndoSeed();
  SCOPED_TRACE("restart kill seed " + std::to_string(seed) + " (replay: TESSEL_UNDO_SEED=" + std::to_string(seed) +
               ")");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> commit(3, 12);
  std::uniform_int_distribution<long> write(0, 30);
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Fresh("restarted", &sample, &before));
  const std::string plan = std::to_string(commit(random)) + ":" + std::to_string(write(random));
  SCOPED_TRACE("kill at TESSEL_TEST_KILL=" + plan);
  const ProgramResult killed = sample.Tessel(kMerge, {"TESSEL_TEST_KILL=" + plan});
  ASSERT_EQ(killed.exitCode, 128 + 9) << "the merge was not killed: " << killed.out;
  std::vector<std::string> restart = kMerge;
  restart.push_back("--restart");
  const ProgramResult restarted = sample.Tessel(restart);
  ASSERT_EQ(restarted.exitCode, 0) << restarted.out << restarted.err;
  Snapshot now = Take(sample);
  // Each sample's practice settings name its own databases on the server.
  for (Snapshot* snapshot : {&now, &expected}) {
    snapshot->files.erase("clinora.ini");
    snapshot->files.erase("clinora2.ini");
  }
  EXPECT_TRUE(now.rows == expected.rows) << FirstDifference(expected.rows, now.rows);
  EXPECT_EQ(FirstFileDifference(expected, now), "");
}

}  // namespace
}  // namespace tessel::test
