// Putting a SQLite INTO back from the backup made before a merge, with the
// real program: only the backup the journal made, whole and sound, only
// while nothing was written since (also after a killed merge), from the
// working folder the merge used; a restore stopped while its documents go
// back is finished by the next; afterwards INTO and both practices' folders
// are as before the merge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/practice_snapshot.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPatients = 60;
// `--yes` has the batch answer the program's questions itself, so no run here waits for input.
const std::vector<std::string> kMerge = {"--batch", "--tasks=tier1,tier2,tier3", "--yes"};

using Snapshot = PracticeSnapshot;

Snapshot Take(const SampleFolder& sample) { return TakeSnapshot(sample); }
void ExpectSame(const Snapshot& expected, const Snapshot& now) { ExpectSameSnapshot(expected, now); }

// Gives the path relative to the working folder, as the tests pass it to `--restore-backup`. Any
// number of `.db` files but one fails the test without stopping it: the caller then gets the first
// name found, or "" for none.
std::string OnlyBackup(const SampleFolder& sample) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sample.File("TesselBackups"))) {
    if (entry.path().extension() == ".db") names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? "" : "TesselBackups/" + names[0];
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running.
    if (PracticesOnPostgres()) GTEST_SKIP() << "a backup file is made of a SQLite INTO only";
  }
  // A sample, merged; `before` holds it as it was before the merge.
  bool Merged(const std::string& name, int seed, SampleFolder* sample, Snapshot* before,
              const std::vector<std::string>& env = {}) {
    // False means only that the sample could not be made. How the merge ended is left to the test,
    // since a killed run is meant to fail.
    if (!MakeSampleFolder(dir.File(name), kPatients, seed, sample)) return false;
    *before = Take(*sample);
    merge = sample->Tessel(kMerge, env);
    return true;
  }

  TempDir dir;
  // The result of the latest `Merged` call. A second call overwrites it, so a test checks it
  // before merging another sample.
  ProgramResult merge;
};

TEST_F(RestoreTest, OnlyTheBackupTheJournalMadeAsItWasMadeIsPutBack) {
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Merged("own", 7, &sample, &before));
  ASSERT_EQ(merge.exitCode, 0) << merge.out;
  const std::string backup = OnlyBackup(sample);
  const std::string original = ReadTextFile(sample.File(backup));
  SampleFolder other;
  Snapshot otherBefore;
  // Another seed gives another practice, whose backup is then a real one under the wrong name.
  ASSERT_TRUE(Merged("other", 8, &other, &otherBefore));
  ASSERT_EQ(merge.exitCode, 0) << merge.out;

  struct Case {
    const char* name;
    std::string content;  // put in the backup's place
    const char* told;
  };
  std::string damaged = original;
  // The fill below covers bytes 8192 to 73727, sixteen pages of 4096, so the file must be longer
  // than 73728 bytes. The first two pages, SQLite's header among them, and the file's size stay as
  // they were.
  ASSERT_GT(damaged.size(), size_t{4096 * 18});
  std::fill(damaged.begin() + 4096 * 2, damaged.begin() + 4096 * 18, '\0');
  const std::vector<Case> cases = {
      {"another practice's backup under this one's name", ReadTextFile(other.File(OnlyBackup(other))),
       "is not the backup of a merge that INTO's run journal knows"},
      {"the backup with sixteen pages zeroed", damaged, "is not the backup of a merge that INTO's run journal knows"},
  };
  // Taken after the merge, to show that a refusal changes nothing. Snapshots leave out
  // `TesselBackups`, so swapping the backup's content is no difference in itself.
  const Snapshot merged = Take(sample);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTextFile(sample.File(backup), c.content);
    const ProgramResult refused = sample.Tessel({"--restore-backup", backup});
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_NE(refused.out.find(c.told), std::string::npos) << refused.out;
    ExpectSame(merged, Take(sample));
  }
  // The same path is accepted once its content is right again, so the refusals above hung on the
  // content and did not use the backup up.
  WriteTextFile(sample.File(backup), original);
  const ProgramResult restored = sample.Tessel({"--restore-backup", backup});
  ASSERT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  ExpectSame(before, Take(sample));
}

TEST_F(RestoreTest, AfterAKilledMergeAWriteSinceKeepsTheBackupFromBeingPutBack) {
  SampleFolder sample;
  Snapshot before;
  // The run kills itself at the fifth write after its sixth commit, which leaves some accounts
  // merged and the rest not.
  ASSERT_TRUE(Merged("killed", 7, &sample, &before, {"TESSEL_TEST_KILL=6:5"}));
  ASSERT_EQ(merge.exitCode, 128 + 9) << "the merge was not killed: " << merge.out;
  const std::string backup = OnlyBackup(sample);
  // Each call opens INTO and closes it again on return, before the program starts. An ASSERT in
  // here leaves only the lambda, not the test.
  const auto addPatient = [&](bool add) {
    auto into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    ASSERT_TRUE(add ? into->dbExecute("INSERT INTO PATIENT (PAT_ID, PAT_LNAME) VALUES (999999, 'Added by hand')")
                    : into->dbExecute("DELETE FROM PATIENT WHERE PAT_ID = 999999"));
  };
  addPatient(true);
  const ProgramResult refused = sample.Tessel({"--restore-backup", backup});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.out.find("INTO has been written since the merge of"), std::string::npos) << refused.out;
  // With the row gone INTO holds what the killed merge left, and the restore is accepted: a write
  // that was undone does not block it.
  addPatient(false);
  const ProgramResult restored = sample.Tessel({"--restore-backup", backup});
  ASSERT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  ExpectSame(before, Take(sample));
}

TEST_F(RestoreTest, ARestoreStoppedWhileDocumentsGoBackIsFinishedByTheNext) {
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Merged("stopped", 7, &sample, &before));
  ASSERT_EQ(merge.exitCode, 0) << merge.out;
  const std::string backup = OnlyBackup(sample);
  // A folder where the last document's FROM file goes back stops the restore there.
  std::string blocked;
  {
    // The inner block closes this connection before the restore replaces INTO.
    auto into = OpenSampleSide(sample, "clinora.ini", true);
    ASSERT_TRUE(into);
    const std::vector<std::string> paths = Column(*into, "SELECT TFIL_FROMPATH FROM TESSEL_FILE ORDER BY TFIL_ID");
    ASSERT_FALSE(paths.empty());
    // The highest TFIL_ID, the last in the journal's order.
    blocked = paths.back();
  }
  // A directory at the file's own path keeps a file from being put there; missing parents are made
  // too.
  fs::create_directories(blocked);
  const ProgramResult stopped = sample.Tessel({"--restore-backup", backup});
  // 3 tells a restore that stopped partway from one refused at the start, which gives 1.
  EXPECT_EQ(stopped.exitCode, 3) << stopped.out;
  // Removes the directory only while it is empty, and leaves its parents.
  fs::remove(blocked);
  const ProgramResult finished = sample.Tessel({"--restore-backup", backup});
  ASSERT_EQ(finished.exitCode, 0) << finished.out << finished.err;
  EXPECT_NE(finished.out.find("is finished"), std::string::npos) << finished.out;
  ExpectSame(before, Take(sample));
}

TEST_F(RestoreTest, ACopyOfTheWorkingFolderIsNotTheFolderTheMergeUsed) {
  SampleFolder sample;
  Snapshot before;
  ASSERT_TRUE(Merged("original", 7, &sample, &before));
  ASSERT_EQ(merge.exitCode, 0) << merge.out;
  const std::string backup = OnlyBackup(sample);
  const Snapshot merged = Take(sample);
  SampleFolder copy;
  copy.path = dir.File("copy");
  // The copy takes INTO's journal and the backup along, so only the folder differs from a restore
  // that would be accepted.
  fs::copy(sample.path, copy.path, fs::copy_options::recursive);
  const ProgramResult refused = copy.Tessel({"--restore-backup", backup});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  // The message names the folder with symbolic links resolved, hence `canonical`; a temp folder
  // reached through a link would not match otherwise.
  EXPECT_NE(refused.out.find("ran in " + fs::canonical(sample.path).string()), std::string::npos) << refused.out;
  // It is the original that is compared: a restore started in the copy must not touch the folder
  // the merge ran in.
  ExpectSame(merged, Take(sample));
}

}  // namespace
}  // namespace tessel::test
