// The real program repairing a merged sample practice in batch mode: Run Fix
// copies the perio charts of the patients the merge added, Run Fix 2 puts the
// chart rows of the patients it merged back under their own chart patient.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/records/kinds.h"
#include "tests/support/practice_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();
constexpr int kCursor = 1;

class RepairBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    folder = dir.File("work");
    ASSERT_EQ(std::system((kSample + " " + folder + " --patients 300 --seed 3 > " + dir.File("sample.txt")).c_str()), 0)
        << ReadTextFile(dir.File("sample.txt"));
    ASSERT_EQ(Tessel("tier1,tier3"), 0);
    std::string error;
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    from = SqliteDb::Open(folder + "/from.db", "", true, &error);
    ASSERT_TRUE(into && from) << error;
  }

  // Runs tessel --batch --tasks `tasks` --yes; keeps its standard output in
  // `out` and the lines it added to the run log in `log`.
  int Tessel(const std::string& tasks) {
    const size_t before = RunLog().size();
    const std::string capture = dir.File("out.txt");
    const int status = std::system(("cd " + folder + " && CLINORA_DBDIR=" + folder + " " + kTessel +
                                    " --batch --tasks=" + tasks + " --yes > " + capture + " 2>/dev/null")
                                       .c_str());
    out = ReadTextFile(capture);
    const std::vector<std::string> all = RunLog();
    log.assign(all.begin() + static_cast<long>(before), all.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The run log's lines without their time stamps.
  std::vector<std::string> RunLog() const {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs", ec)) {
      if (entry.path().extension() != ".log") continue;  // not the run report
      for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) {
        const size_t stamp = line.find("] ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
      }
    }
    return lines;
  }

  std::vector<std::string> LogWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : log) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  TempDir dir;
  std::string folder;
  std::string out;
  std::vector<std::string> log;
  std::unique_ptr<GenDB> into;
  std::unique_ptr<GenDB> from;
};

// Chart rows of patients the merge matched, filed under a chart patient that
// is not theirs: the notes of their notes and the treatments of their claims.
constexpr const char* kMisfiledNotes =
    "SELECT COUNT(*) FROM PATIENT p, PATNOTE n, NOTES2 c WHERE n.PNOT_PATID = p.PAT_ID AND "
    "c.NOTES2_AutoDec = n.PNOT_N2AUTODEC AND p.PAT_OLDHSCNUM = '' AND p.PAT_P2AUTODEC <> 0 AND "
    "c.NOTES2_PId <> p.PAT_P2AUTODEC";
constexpr const char* kMisfiledTreatments =
    "SELECT COUNT(*) FROM PATIENT p, PATCLM k, CLMTRT t, TREATME2 c WHERE k.PCLM_PATID = p.PAT_ID AND "
    "t.CTRT_PCLMID = k.PCLM_ID AND t.CTRT_DEL_DATE = 0 AND c.TREATME2_AutoDec = t.ctrt_t2autodec AND "
    "p.PAT_OLDHSCNUM = '' AND p.PAT_P2AUTODEC <> 0 AND c.TREATME2_PId <> p.PAT_P2AUTODEC";

TEST_F(RepairBatchTest, RunFix2PutsTheMatchedPatientsChartRowsBackAndReportInfoOnlyTellsOfIt) {
  // The merged patients, as Run Fix 2 finds them again.
  ASSERT_EQ(Tessel("report,fix2"), 0) << out;
  const std::regex checking(R"(^ CHECKING \d+ .* (\d+) (\d+) $)");
  std::vector<std::string> matched;
  for (const std::string& line : LogWith("CHECKING")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, checking)) << line;
    if (m[2] != "0") matched.push_back(m[1]);
  }
  ASSERT_GT(matched.size(), 5u);
  EXPECT_EQ(LogWith("Found").size(), 0u);
  EXPECT_EQ(Scalar(*into, kMisfiledNotes), 0);

  // The damage of an earlier merge: their chart notes and chart treatments
  // filed under other numbers.
  std::string ids;
  for (const std::string& id : matched) ids += (ids.empty() ? "" : ",") + id;
  ASSERT_TRUE(into->dbExecute("UPDATE NOTES2 SET NOTES2_PId = NOTES2_PId + 100000 WHERE NOTES2_AutoDec IN "
                              "(SELECT PNOT_N2AUTODEC FROM PATNOTE WHERE PNOT_PATID IN (" + ids + "))"));
  ASSERT_TRUE(into->dbExecute("UPDATE TREATME2 SET TREATME2_PId = TREATME2_PId + 100000 WHERE TREATME2_AutoDec IN "
                              "(SELECT ctrt_t2autodec FROM CLMTRT, PATCLM WHERE CTRT_PCLMID = PCLM_ID AND "
                              "CTRT_DEL_DATE = 0 AND PCLM_PATID IN (" + ids + "))"));
  const long notes = Scalar(*into, kMisfiledNotes);
  const long treatments = Scalar(*into, kMisfiledTreatments);
  ASSERT_GT(notes, 0);
  ASSERT_GT(treatments, 0);
  const std::vector<Record> damaged = Dump(*into);

  ASSERT_EQ(Tessel("report,fix2"), 0) << out;
  EXPECT_EQ(out, "Fix Completed!\n");
  EXPECT_EQ(Dump(*into), damaged);
  const std::vector<std::string> preview = LogWith("Found");
  EXPECT_EQ(static_cast<long>(LogWith("Found NOTES2").size()), notes);
  EXPECT_EQ(static_cast<long>(LogWith("Found Treatme2").size()), treatments);

  ASSERT_EQ(Tessel("fix2"), 0) << out;
  EXPECT_EQ(out, "Fix Completed!\n");
  EXPECT_EQ(LogWith("Found"), preview);
  EXPECT_EQ(Scalar(*into, kMisfiledNotes), 0);
  EXPECT_EQ(Scalar(*into, kMisfiledTreatments), 0);
  EXPECT_EQ(log.front(), " START FIX 2");
  EXPECT_EQ(log.back(), " END   FIX 2");
}

// The perio rows of the patients the merge added, without their numbers.
std::multiset<std::vector<int64_t>> AddedPatientsPerio(GenDB& into) {
  std::multiset<std::vector<int64_t>> rows;
  for (const Record& row : Rows(into, Kind::Perio,
                                "PERIOP2_PID IN (SELECT PAT_P2AUTODEC FROM PATIENT WHERE PAT_OLDHSCNUM <> '' AND "
                                "PAT_P2AUTODEC <> 0)")) {
    std::vector<int64_t> values;
    for (size_t i = 1; i < row.size(); ++i) values.push_back(row.LongAt(i));
    rows.insert(values);
  }
  return rows;
}

TEST_F(RepairBatchTest, RunFixCopiesThePerioRowsTheAddedPatientsLackOnce) {
  const auto merged = AddedPatientsPerio(*into);
  ASSERT_GT(merged.size(), 100u);
  ASSERT_EQ(Tessel("fix"), 0) << out;
  EXPECT_EQ(AddedPatientsPerio(*into), merged);
  EXPECT_EQ(LogWith("ADDING PERIO").size(), 0u);
  EXPECT_EQ(LogWith("*** DUP PERIO").size(), merged.size());

  // The damage: some added patients lost their perio chart.
  const long before = Scalar(*into, "SELECT COUNT(*) FROM PERIOP2");
  ASSERT_TRUE(into->dbExecute("DELETE FROM PERIOP2 WHERE PERIOP2_PID IN (SELECT PAT_P2AUTODEC FROM PATIENT WHERE "
                              "PAT_OLDHSCNUM <> '' AND PAT_P2AUTODEC <> 0 AND PAT_ID % 3 = 0)"));
  const long lost = before - Scalar(*into, "SELECT COUNT(*) FROM PERIOP2");
  ASSERT_GT(lost, 0);
  const std::vector<Record> damaged = Dump(*into);

  ASSERT_EQ(Tessel("report,fix"), 0) << out;
  EXPECT_EQ(out, "Fix Completed!\n");
  EXPECT_EQ(Dump(*into), damaged);
  EXPECT_EQ(static_cast<long>(LogWith("ADDING PERIO").size()), lost);

  ASSERT_EQ(Tessel("fix,fix2"), 0) << out;
  EXPECT_EQ(out, "Fix Completed!\nFix Completed!\n");
  EXPECT_EQ(AddedPatientsPerio(*into), merged);
  EXPECT_EQ(log.front(), " START FIX");
  EXPECT_NE(std::find(log.begin(), log.end(), " END   FIX"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), " START FIX 2"), log.end());
  EXPECT_EQ(log.back(), " END   FIX 2");
}

}  // namespace
}  // namespace tessel::test
