// No false alarm: a sample merged clean under each combination of the
// settings that shape the result verifies sound, both in the check after the
// merge and in the verify task alone afterwards (also once FROM is gone). Chart numbers that the chart
// mode itself gives twice are asked about before the merge and named by the
// check as made by the chart mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "context/run_journal.h"
#include "platform/db/cursors.h"
#include "platform/util/dates.h"
#include "tests/e2e/sample_folder.h"

namespace tessel::test {
namespace {

struct Settings {
  const char* name;
  int chartMode;
  char mergePatients;
  char keepFamily;
  char mergeInsurance;
  char addPolicy;
};

// Every value of each setting, and most pairs of them.
const Settings kSettings[] = {
    {"Counter_Matching_KeptFamilies_NoInsurance_Policies", 1, 'Y', 'Y', 'N', 'Y'},
    {"Suffix_NoMatching_Insurance", 0, 'N', 'N', 'Y', 'N'},
    {"Kept_Matching_SplitFamilies_InsuranceAndPolicies", 2, 'Y', 'N', 'Y', 'Y'},
    {"Counter_NoMatching_Insurance_NoPolicies", 1, 'N', 'Y', 'Y', 'N'},
    {"Suffix_Matching_KeptFamilies_Insurance_NoPolicies", 0, 'Y', 'Y', 'Y', 'N'},
    {"Kept_NoMatching_NoInsurance_Policies", 2, 'N', 'N', 'N', 'Y'},
    {"Counter_Matching_SplitFamilies_NoInsurance_NoPolicies", 1, 'Y', 'N', 'N', 'N'},
};

void PrintTo(const Settings& settings, std::ostream* out) { *out << settings.name; }

// `text` with the value of "key=" replaced.
std::string WithSetting(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return text + key + "=" + value + "\n";
  const size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end - at - 1, key + "=" + value);
}

class CheckSettingsTest : public ::testing::TestWithParam<Settings> {
 protected:
  TempDir dir;
};

TEST_P(CheckSettingsTest, ACleanMergeVerifiesSound) {
  const Settings& s = GetParam();
  SampleFolder sample;
  ASSERT_TRUE(MakeSampleFolder(dir.File("work"), 150, 11, &sample));
  std::string ini = ReadTextFile(sample.File("TESSEL.ini"));
  ini = WithSetting(ini, "ChartMode", std::to_string(s.chartMode));
  ini = WithSetting(ini, "MergePatients", std::string(1, s.mergePatients));
  ini = WithSetting(ini, "KeepFamily", std::string(1, s.keepFamily));
  ini = WithSetting(ini, "MergeInsurance", std::string(1, s.mergeInsurance));
  ini = WithSetting(ini, "AddPolicy", std::string(1, s.addPolicy));
  ASSERT_TRUE(WriteTextFile(sample.File("TESSEL.ini"), ini));

  const std::string logFile = sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log");
  const ProgramResult merged = sample.Tessel({"--batch", "--tasks=tier1,tier2,tier3", "--yes"});
  EXPECT_EQ(merged.exitCode, 0) << merged.out;
  const std::string log = ReadTextFile(logFile);
  for (const std::string& line : Lines(log)) {
    EXPECT_EQ(line.find("*** VERIFY"), std::string::npos) << line;
  }
  EXPECT_NE(log.find("VERIFY : SOUND : "), std::string::npos);

  const ProgramResult alone = sample.Tessel({"--batch", "--tasks=verify"});
  EXPECT_EQ(alone.exitCode, 0) << alone.out;
  EXPECT_NE(alone.out.find("Verification: INTO is sound."), std::string::npos) << alone.out;

  // FROM retired after its merge: what needs INTO alone is still sound.
  std::filesystem::rename(sample.File("clinora2.ini"), sample.File("retired.ini"));
  const ProgramResult gone = sample.Tessel({"--batch", "--tasks=verify"});
  EXPECT_EQ(gone.exitCode, 0) << gone.out;
  EXPECT_NE(gone.out.find("Verification: INTO is sound.\nFROM is gone: the checks that need it were not made"),
            std::string::npos)
      << gone.out;
}

INSTANTIATE_TEST_SUITE_P(Settings, CheckSettingsTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Settings>& settings) {
                           return std::string(settings.param.name);
                         });

// Makes the journal of the merge in `sample` as a build wrote it that did
// not yet count, per patient, what goes with a treatment that is not copied,
// a merged medical record or a policy note.
void AsAnOlderBuildJournaledIt(const SampleFolder& sample) {
  std::unique_ptr<GenDB> into = OpenSampleSide(sample, "clinora.ini", false);
  ASSERT_TRUE(into);
  ASSERT_TRUE(into->dbExecute("UPDATE TESSEL_RUN SET TRUN_COUNTERS = REPLACE(TRUN_COUNTERS, ';EveryKind=1', '')"));
  std::vector<std::pair<int64_t, std::string>> rows;
  ASSERT_TRUE(into->dbOpenQuery("SELECT TPAT_ID, TPAT_TALLIES FROM TESSEL_PAT ORDER BY TPAT_ID", cursor::kRows));
  for (int rc = into->dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into->dbFetch(Fetch::Next, cursor::kRows)) {
    std::string tallies;
    into->dbGetField(2, tallies, cursor::kRows);
    rows.emplace_back(into->dbGetLong(1, cursor::kRows), tallies);
  }
  into->dbCloseQuery(cursor::kRows);
  for (const auto& [id, text] : rows) {
    std::map<Kind, KindTally> tallies = DecodeKindTallies(text);
    for (auto& [kind, tally] : tallies) {
      tally.merged = 0;
      tally.made = 0;
      if (kind == Kind::Medical || kind == Kind::ChartTreatment || kind == Kind::ChartMark ||
          kind == Kind::Dependent) {
        tally.leftOut = 0;
      }
    }
    ASSERT_TRUE(into->dbExecute("UPDATE TESSEL_PAT SET TPAT_TALLIES = ? WHERE TPAT_ID = ?",
                                {EncodeKindTallies(tallies), id}));
  }
}

// Such a journal: the verify task counts the kinds its tallies cover and no
// others.
TEST(OlderJournal, GetsTheCountsItsTalliesCoverAndNoFalseAlarm) {
  TempDir dir;
  SampleFolder sample;
  ASSERT_TRUE(MakeSampleFolder(dir.File("work"), 150, 11, &sample));
  ASSERT_EQ(sample.Tessel({"--batch", "--tasks=tier1,tier2,tier3", "--yes"}).exitCode, 0);
  const std::string logFile = sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log");
  const std::vector<std::string> verify = {"--batch", "--tasks=report,verify"};
  size_t before = ReadTextFile(logFile).size();
  ASSERT_EQ(sample.Tessel(verify).exitCode, 0);
  EXPECT_NE(ReadTextFile(logFile).find("VERIFY : CLMTRT : FROM ", before), std::string::npos);
  AsAnOlderBuildJournaledIt(sample);
  before = ReadTextFile(logFile).size();
  const ProgramResult older = sample.Tessel(verify);
  EXPECT_EQ(older.exitCode, 0) << older.out;
  const std::string log = ReadTextFile(logFile).substr(before);
  EXPECT_NE(log.find("VERIFY : PATRCL : FROM "), std::string::npos);
  for (const char* kind :
       {"MEDICAL", "CLMTRT", "TXPTRT", "TREATME2", "GRAPHP2", "PATNOTE", "TXNOTE", "NOTES2", "PATDEP"}) {
    EXPECT_EQ(log.find(std::string("VERIFY : ") + kind + " : FROM "), std::string::npos) << kind;
  }
}

// A merge an older build began and this one resumes counts as its first
// part did.
TEST(OlderJournal, AResumeOfAMergeAnOlderBuildBeganGetsTheCountsItsFirstPartCovers) {
  TempDir dir;
  SampleFolder sample;
  ASSERT_TRUE(MakeSampleFolder(dir.File("work"), 150, 11, &sample));
  const std::vector<std::string> merge = {"--batch", "--tasks=tier1,tier2,tier3", "--yes"};
  const ProgramResult killed = sample.Tessel(merge, {"TESSEL_TEST_KILL=10:3"});
  ASSERT_EQ(killed.exitCode, 128 + 9) << killed.out << killed.err;
  AsAnOlderBuildJournaledIt(sample);
  std::vector<std::string> resume = merge;
  resume.push_back("--resume");
  const ProgramResult resumed = sample.Tessel(resume);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("Merge Completed!"), std::string::npos) << resumed.out;
}

TEST(ChartModeCollisions, AreAskedBeforeTheMergeAndNamedByTheCheckAsMadeByTheChartMode) {
  TempDir dir;
  SampleFolder sample;
  ASSERT_TRUE(MakeSampleFolder(dir.File("work"), 150, 11, &sample));
  std::string ini = ReadTextFile(sample.File("TESSEL.ini"));
  ini = WithSetting(WithSetting(ini, "ChartMode", "2"), "MergePatients", "N");
  ASSERT_TRUE(WriteTextFile(sample.File("TESSEL.ini"), ini));
  // An INTO patient carries the number of a FROM patient the merge adds.
  std::string chart;
  {
    std::unique_ptr<GenDB> from = OpenSampleSide(sample, "clinora2.ini", true);
    ASSERT_TRUE(from);
    ASSERT_TRUE(from->dbOpenQuery("SELECT MIN(p.PAT_CHARTNO) FROM PATIENT p JOIN ACCOUNT a ON a.ACC_ID = p.PAT_ACCID "
                                  "WHERE p.PAT_DELETE_DATE <= 0 AND a.ACC_DELETE_DATE = 0 AND a.ACC_SKIP = 0",
                                  cursor::kRows));
    ASSERT_EQ(from->dbFetch(Fetch::First, cursor::kRows), 0);
    from->dbGetField(1, chart, cursor::kRows);
    from->dbCloseQuery(cursor::kRows);
    std::unique_ptr<GenDB> into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    ASSERT_TRUE(into->dbExecute("UPDATE PATIENT SET PAT_CHARTNO = ? WHERE PAT_ID = (SELECT MIN(PAT_ID) FROM PATIENT)",
                                {chart}));
  }
  const std::string logFile = sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log");
  const std::string question =
      "1 chart number would be carried twice in INTO under ChartMode 2: " + chart + ". Continue?";

  // Without --yes the batch answers No: nothing is merged.
  const ProgramResult refused = sample.Tessel({"--batch", "--tasks=tier1,tier2,tier3"});
  EXPECT_EQ(refused.exitCode, 0) << refused.out;
  EXPECT_NE(refused.out.find(question), std::string::npos) << refused.out;
  EXPECT_EQ(refused.out.find("Merge Completed!"), std::string::npos) << refused.out;
  EXPECT_NE(ReadTextFile(logFile).find("*** CHART NUMBER CARRIED TWICE : " + chart + " (FROM "), std::string::npos);

  const ProgramResult merged = sample.Tessel({"--batch", "--tasks=tier1,tier2,tier3", "--yes"});
  EXPECT_EQ(merged.exitCode, 5) << merged.out;
  EXPECT_NE(merged.out.find("Merge Completed!"), std::string::npos) << merged.out;
  EXPECT_NE(ReadTextFile(logFile).find("*** VERIFY : 1 chart number(s) of PATIENT are carried more than once: \"" +
                                       chart + "\" 2 times (made by ChartMode 2"),
            std::string::npos);
}

}  // namespace
}  // namespace tessel::test
