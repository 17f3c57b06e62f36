// The real program merging a sample practice in batch mode, with and without
// patient matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/util/settings_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Runs the merge as a separate process on a freshly generated sample and compares the outcome with
// counts taken from both databases beforehand. The fixture records those baselines first, so a
// test changes its settings before calling the merge and queries INTO only afterwards. Results are
// cross-checked from independent places: the tables, the summary line in the run log and the
// chart-number file must agree.
const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();
constexpr int kCursor = 1;
// Notes whose chart note does not point back at them.
constexpr const char* kUnlinkedNotes =
    "SELECT COUNT(*) FROM PATNOTE n WHERE n.PNOT_N2AUTODEC <> 0 AND NOT EXISTS (SELECT 1 FROM NOTES2 c "
    "WHERE c.NOTES2_AutoDec = n.PNOT_N2AUTODEC AND c.NOTES2_VnxId = n.PNOT_ID)";

class MergeBatchTest : public ::testing::Test {
 protected:
  // The fixed seed gives each test the same sample. A skip or a failed assertion here keeps the
  // test body from running, so the bodies can use both connections without checking them.
  void SetUp() override {
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    folder = dir.File("work");
    ASSERT_EQ(std::system((kSample + " " + folder + " --patients 300 --seed 3 > " + dir.File("sample.txt")).c_str()), 0)
        << ReadTextFile(dir.File("sample.txt"));
    std::string error;
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    from = SqliteDb::Open(folder + "/from.db", "", true, &error);
    ASSERT_TRUE(into && from) << error;
    // Accounts the merge creates are recognised by id: if INTO's highest is 120, everything from
    // 121 up counts as new.
    firstNewAccount = Scalar(*into, "SELECT MAX(ACC_ID) + 1 FROM ACCOUNT");
    activeAccounts = Scalar(*from, "SELECT COUNT(*) FROM ACCOUNT WHERE ACC_DELETE_DATE = 0 AND ACC_SKIP = 0");
    // A patient counts only if its account is active too, so a live patient in a deleted or
    // skipped account is left out.
    activePatients = Scalar(*from,
                            "SELECT COUNT(*) FROM PATIENT, ACCOUNT WHERE PAT_ACCID = ACC_ID AND ACC_DELETE_DATE = 0 "
                            "AND ACC_SKIP = 0 AND PAT_DELETE_DATE <= 0");
    // INTO may already hold patients with this field filled, so the tests work with the increase
    // over this number.
    tracedBefore = Scalar(*into, "SELECT COUNT(*) FROM PATIENT WHERE PAT_OLDHSCNUM <> ''");
    unlinkedBefore = Scalar(*into, kUnlinkedNotes);
  }

  // A failed assertion leaves only this helper; the calling test is marked failed but carries on.
  void SetTessel(const std::string& key, const std::string& value) {
    SettingsFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(folder + "/TESSEL.ini", &error)) << error;
    ASSERT_TRUE(ini.WriteString("TESSEL", key, value, &error)) << error;
  }

  // Runs the merge; returns its standard output.
  std::string Merge() {
    const std::string out = dir.File("out.txt");
    // Error output goes into the same file, so a failure message shows it as well.
    const int rc = std::system(("cd " + folder + " && CLINORA_DBDIR=" + folder + " " + kTessel +
                                " --batch --tasks=tier1,tier3 --yes > " + out + " 2>&1")
                                   .c_str());
    // An ASSERT cannot be used in a function that returns a value, so a failed run is reported and
    // its output still returned.
    EXPECT_EQ(rc, 0) << ReadTextFile(out);
    return ReadTextFile(out);
  }

  long Added() { return Scalar(*into, "SELECT COUNT(*) FROM PATIENT WHERE PAT_OLDHSCNUM <> ''") - tracedBefore; }

  // The chart links of the added patients hold both ways.
  void ExpectChartLinks() {
    // Without at least one linked patient in a new account, the next check could pass with nothing
    // to examine.
    EXPECT_GT(Scalar(*into, "SELECT COUNT(*) FROM PATIENT WHERE PAT_OLDHSCNUM <> '' AND PAT_P2AUTODEC <> 0 AND "
                            "PAT_ACCID >= " + std::to_string(firstNewAccount)),
              0);
    EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM PATIENT p WHERE p.PAT_P2AUTODEC <> 0 AND NOT EXISTS (SELECT 1 "
                            "FROM PATIENT2 c WHERE c.PATIENT2_AutoDec = p.PAT_P2AUTODEC)"),
              0);
    // The sample's INTO has notes of its own whose chart note is missing.
    EXPECT_EQ(Scalar(*into, kUnlinkedNotes), unlinkedBefore);
  }

  // Declared before the connections, so it is destroyed after them.
  TempDir dir;
  std::string folder;
  std::unique_ptr<GenDB> into;
  std::unique_ptr<GenDB> from;
  long firstNewAccount = 0, activeAccounts = 0, activePatients = 0, tracedBefore = 0, unlinkedBefore = 0;
};

TEST_F(MergeBatchTest, WithMatchingEveryActivePatientIsAddedOrMergedAndTheLogTellsTheStory) {
  const std::string out = Merge();
  EXPECT_NE(out.find("Merge Completed!"), std::string::npos) << out;

  const auto log = LogLines(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_NE(std::find(log.begin(), log.end(), " START Merge"), log.end());
  EXPECT_EQ(log.back(), " END   Merge");
  std::smatch summary;
  const std::regex pattern(R"(PATIENT COUNT: ADDED: (\d+), MERGED: (\d+), KEEP FAMILIES: (\d+), POLICIES ADDED: 0)");
  // The summary is the last line but one, just before the END line.
  const std::string summaryLine = log[log.size() - 2];
  ASSERT_TRUE(std::regex_search(summaryLine, summary, pattern)) << summaryLine;
  const long added = std::stol(summary[1]);
  const long merged = std::stol(summary[2]);
  EXPECT_GT(merged, 0);
  EXPECT_GT(std::stol(summary[3]), 0);
  EXPECT_EQ(added, Added());
  // Each active FROM patient must be counted once, as added or as merged: with 300 active and 40
  // merged, 260 must be added.
  EXPECT_EQ(added + merged, activePatients);
  EXPECT_EQ(static_cast<long>(Lines(ChartFileText(folder)).size()), added + merged);
  long matchLines = 0;
  // The comparison yields 0 or 1, so a line counts once however often the text occurs in it.
  for (const std::string& line : log) matchLines += line.find("*** PATIENT MATCH") != std::string::npos;
  EXPECT_EQ(matchLines, merged);
  ExpectChartLinks();
}

TEST_F(MergeBatchTest, WithoutMatchingEveryActiveAccountBecomesANewIntoAccount) {
  SetTessel("MergePatients", "N");
  const std::string out = Merge();
  EXPECT_NE(out.find("Merge Completed!"), std::string::npos) << out;
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM ACCOUNT WHERE ACC_ID >= " + std::to_string(firstNewAccount)),
            activeAccounts);
  EXPECT_EQ(Added(), activePatients);
  EXPECT_EQ(static_cast<long>(Lines(ChartFileText(folder)).size()), activePatients);
  // Compared as numbers, because as text "999" would rank above "1000". The counter must equal the
  // highest chart number among the traced patients, neither behind it nor ahead.
  const long counter = Scalar(*into, "SELECT CAST(SYS_LAST_CHART AS INTEGER) FROM SYSPARM WHERE SYS_ID = 1");
  EXPECT_EQ(counter, Scalar(*into, "SELECT MAX(CAST(PAT_CHARTNO AS INTEGER)) FROM PATIENT WHERE PAT_OLDHSCNUM <> ''"));
  ExpectChartLinks();
}

}  // namespace
}  // namespace tessel::test
