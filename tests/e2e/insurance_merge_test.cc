// The real program merging a sample with its insurance: every coverage of a
// moved FROM patient reaches INTO once, as a dependent link of a copied
// family insurance or in the patient's policy note, or the run log names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/util/settings_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();
constexpr int kCursor = 1;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class InsuranceMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    folder = dir.File("work");
    // Seed 7 has links to a family insurance that is gone, holders with a
    // second job's plan and patients with four coverages.
    ASSERT_EQ(std::system((kSample + " " + folder + " --patients 300 --seed 7 > " + dir.File("sample.txt")).c_str()),
              0)
        << ReadTextFile(dir.File("sample.txt"));
    std::string error;
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    from = SqliteDb::Open(folder + "/from.db", "", true, &error);
    ASSERT_TRUE(into && from) << error;
    lastInsuranceBefore = Scalar(*into, "SELECT MAX(FINS_ID) FROM FAMINS");
    lastNoteBefore = Scalar(*into, "SELECT MAX(PNOT_ID) FROM PATNOTE");
    policiesBefore = Scalar(*into, "SELECT COUNT(*) FROM EMPPOL");
  }

  void SetTessel(const std::string& key, const std::string& value) {
    SettingsFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(folder + "/TESSEL.ini", &error)) << error;
    ASSERT_TRUE(ini.WriteString("TESSEL", key, value, &error)) << error;
  }

  void Merge() {
    const std::string out = dir.File("out.txt");
    const int rc = std::system(("cd " + folder + " && CLINORA_DBDIR=" + folder + " " + kTessel +
                                " --batch --tasks=tier1,tier2 --yes > " + out + " 2>&1")
                                   .c_str());
    ASSERT_EQ(rc, 0) << ReadTextFile(out);
    for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs")) {
      if (entry.path().extension() != ".log") continue;  // not the run report
      for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) log.push_back(line);
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with("chartno-")) chartLines = Lines(ReadTextFile(entry.path().string()));
    }
    ASSERT_FALSE(chartLines.empty());
  }

  // For every moved FROM patient: its coverages in FROM against the links
  // of its INTO patient on copied family insurances, the coverages of its
  // policy notes and the links the log names. Returns the three totals.
  std::tuple<long, long, long> AccountForEveryCoverage() {
    std::map<long, long> namedInLog;  // FROM patient -> links the log left out
    const std::regex leftOut(R"(\*\*\* COVERAGE LEFT OUT : PATDEP (\d+) : )");
    for (const std::string& line : log) {
      std::smatch m;
      if (!std::regex_search(line, m, leftOut)) continue;
      ++namedInLog[Scalar(*from, "SELECT PDEP_PATID FROM PATDEP WHERE PDEP_ID = ?", {std::stol(m[1])})];
    }
    long inTables = 0, inNotes = 0, named = 0, covered = 0;
    for (const std::string& line : chartLines) {
      const size_t comma = line.find(',');
      const long fromId = Scalar(*from, "SELECT PAT_ID FROM PATIENT WHERE PAT_CHARTNO = ?", {line.substr(0, comma)});
      const long intoId = Scalar(*into, "SELECT PAT_ID FROM PATIENT WHERE PAT_CHARTNO = ?", {line.substr(comma + 1)});
      const long coverages = Scalar(*from, "SELECT COUNT(*) FROM PATDEP WHERE PDEP_PATID = ?", {int64_t{fromId}});
      const long links = Scalar(*into, "SELECT COUNT(*) FROM PATDEP WHERE PDEP_PATID = ? AND PDEP_FINSID > ?",
                                {int64_t{intoId}, int64_t{lastInsuranceBefore}});
      long noted = 0;
      for (const std::string& note : Column(*into, "SELECT PNOT_COMMENT FROM PATNOTE WHERE PNOT_PATID = ? AND "
                                                   "PNOT_TYPE = 'INS' AND PNOT_ID > ?",
                                            {int64_t{intoId}, int64_t{lastNoteBefore}})) {
        noted += static_cast<long>(Occurrences(note, "\r\nPOLICY ") + (note.starts_with("POLICY ") ? 1 : 0));
      }
      EXPECT_EQ(links + noted + namedInLog[fromId], coverages) << "FROM patient " << fromId << " INTO " << intoId;
      inTables += links;
      inNotes += noted;
      named += namedInLog[fromId];
      covered += coverages;
    }
    EXPECT_GT(covered, 50);
    return {inTables, inNotes, named};
  }

  TempDir dir;
  std::string folder;
  std::unique_ptr<GenDB> into;
  std::unique_ptr<GenDB> from;
  std::vector<std::string> log;
  std::vector<std::string> chartLines;
  long lastInsuranceBefore = 0, lastNoteBefore = 0, policiesBefore = 0;
};

TEST_F(InsuranceMergeTest, MergedInsuranceCopiesTheCoveragesAndNotesTheRest) {
  SetTessel("MergeInsurance", "Y");
  SetTessel("AddPolicy", "Y");
  Merge();
  const auto [inTables, inNotes, named] = AccountForEveryCoverage();
  EXPECT_GT(inTables, 0);
  EXPECT_GT(inNotes, 0);  // the matched patients' and the kept families'
  EXPECT_GT(named, 0);

  // Each plan INTO lacked is added once, and the summary counts them.
  const long added = Scalar(*into, "SELECT COUNT(*) FROM EMPPOL") - policiesBefore;
  EXPECT_GT(added, 0);
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM (SELECT DISTINCT EPOL_GROUPNO, EPOL_DIVISIONNO, EPOL_INSURANCE, "
                          "EPOL_EMPNAME FROM EMPPOL)"),
            Scalar(*into, "SELECT COUNT(*) FROM EMPPOL"));
  const std::regex summary(R"(POLICIES ADDED: (\d+)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log[log.size() - 2], m, summary)) << log[log.size() - 2];
  EXPECT_EQ(std::stol(m[1]), added);
  // No family insurance is copied twice.
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM (SELECT DISTINCT FINS_HOLDERID, FINS_EPOLID, FINS_CERTNO FROM FAMINS)"),
            Scalar(*into, "SELECT COUNT(*) FROM FAMINS"));
}

TEST_F(InsuranceMergeTest, WithoutMergedInsuranceEveryCoverageGoesToTheNotes) {
  SetTessel("MergeInsurance", "N");
  Merge();
  const auto [inTables, inNotes, named] = AccountForEveryCoverage();
  EXPECT_EQ(inTables, 0);
  EXPECT_GT(inNotes, 0);
  EXPECT_GT(named, 0);
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM EMPPOL"), policiesBefore);
}

}  // namespace
}  // namespace tessel::test
