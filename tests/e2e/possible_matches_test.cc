// The real program's possible-matches list on a tessel-sample folder: the
// review alone writes the list and nothing to INTO; a merge with the list
// leaves INTO byte for byte as a merge without it, and writes the same list.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "identity/review/possible_matches_file.h"
#include "platform/db/sqlite_engine.h"
#include "platform/records/kinds.h"
#include "platform/records/record_io.h"
#include "platform/util/dates.h"
#include "tests/app/run_binary.h"
#include "tests/support/practice_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Runs the program on copies of one generated sample and compares INTO and the written files
// before and after, or between runs. The sample is built once for the whole suite, and each run
// gets its own copy, so no run sees what another one wrote. The first test compares INTO through
// Dump. The second sets three runs side by side, with their folder paths replaced by a
// placeholder.
const std::string kSample = TESSEL_BINARY_DIR "/tools/tessel-sample";

// Every row of every table of the INTO file, one line each.
std::string Dump(const std::string& file) {
  std::string error;
  auto db = SqliteDb::Open(file, "", true, &error);
  EXPECT_TRUE(db) << error;
  // EXPECT_TRUE only records the failure and goes on, and an ASSERT cannot return from a function
  // that gives a string, so the null database is handled here.
  if (!db) return "";
  std::string dump;
  for (const TableDesc& table : AllTables()) {
    for (const Record& row : Rows(*db, table.kind)) {
      dump += table.name;
      for (size_t i = 0; i < row.size(); ++i) {
        const ColumnType type = table.columns[i].type;
        dump += '|';
        // A row of a table T with the number 7 and the text Ann becomes "T|7|Ann". Row order
        // counts too: the same rows in another order make another dump.
        dump += type == ColumnType::Int || type == ColumnType::Short ? std::to_string(row.LongAt(i)) : row.TextAt(i);
      }
      dump += '\n';
    }
  }
  return dump;
}

class PossibleMatchesRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string sample = (dir_->path() / "sample").string();
    // The quotes keep a path with spaces in one piece for the shell. The fixed seed asks for the
    // same sample at every run.
    const int rc = std::system(("'" + kSample + "' '" + sample + "' --patients 300 --seed 5 >/dev/null").c_str());
    ASSERT_EQ(rc, 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // A fresh copy of the sample.
  static std::string Copy(const std::string& name) {
    const fs::path to = dir_->path() / name;
    // Without an overwrite option, copying onto existing files throws, so each name may be used
    // only once in the suite, and never "sample".
    fs::copy(dir_->path() / "sample", to, fs::copy_options::recursive);
    return to.string();
  }
  static std::string List(const std::string& folder) { return PossibleMatchesPath(folder, ldate_today()); }

  static TempDir* dir_;
};

TempDir* PossibleMatchesRunTest::dir_ = nullptr;

TEST_F(PossibleMatchesRunTest, TheReviewAloneWritesTheListAndNothingToInto) {
  const std::string folder = Copy("alone");
  const std::string before = Dump(folder + "/into.db");
  const ProgramResult run = RunTessel(folder, {"--batch", "--tasks", "review"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Possible matches: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Merge Completed!"), std::string::npos) << run.out;
  EXPECT_EQ(Dump(folder + "/into.db"), before);
  const std::string list = ReadTextFile(List(folder));
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(list.rfind("\"FROM PAT_ID\",", 0), 0u) << list;
  // The header line alone gives one line break; more than one means that at least one row follows.
  EXPECT_GT(std::count(list.begin(), list.end(), '\n'), 1);
}

TEST_F(PossibleMatchesRunTest, AMergeWithTheListLeavesIntoAsAMergeWithoutAndWritesTheListOfTheReview) {
  const std::string without = Copy("without");
  const std::string with = Copy("with");
  const std::string alone = Copy("before");
  for (const auto& [folder, tasks] : std::vector<std::pair<std::string, std::string>>{
           {without, "tier1,tier2,tier3"}, {with, "tier1,tier2,tier3,review"}, {alone, "review"}}) {
    const ProgramResult run = RunTessel(folder, {"--batch", "--tasks", tasks, "--yes"});
    ASSERT_EQ(run.exitCode, 0) << tasks << "\n" << run.out << run.err;
  }
  // The same INTO, the run journal included (but for when it ran and where
  // its files lie).
  auto withInto = OpenSide(with, "clinora.ini", true);
  auto withoutInto = OpenSide(without, "clinora.ini", true);
  ASSERT_TRUE(withInto && withoutInto);
  const std::string expected = DumpPractice(*withoutInto, {{without, "<folder>"}});
  const std::string dump = DumpPractice(*withInto, {{with, "<folder>"}});
  EXPECT_TRUE(dump == expected) << FirstDifference(expected, dump);
  EXPECT_FALSE(fs::exists(List(without)));
  const auto chartFile = [](const std::string& folder) {
    return ReadTextFile(folder + "/chartno-" + std::to_string(ldate_today()) + ".csv");
  };
  EXPECT_FALSE(chartFile(with).empty());
  EXPECT_EQ(chartFile(with), chartFile(without));
  // The list of the review alone, but that after the merge each line ends
  // in the chart number its FROM patient got in INTO, as the chart-number
  // file has it.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) split.push_back(line);
    return split;
  };
  const std::vector<std::string> merged = lines(ReadTextFile(List(with)));
  const std::vector<std::string> reviewed = lines(ReadTextFile(List(alone)));
  ASSERT_EQ(merged.size(), reviewed.size());
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(merged[0], reviewed[0]);
  for (size_t i = 1; i < merged.size(); ++i) {
    const size_t last = merged[i].rfind(",\"");
    ASSERT_NE(last, std::string::npos) << merged[i];
    EXPECT_EQ(merged[i].substr(0, last) + ",\"\"", reviewed[i]);
    const std::string chart = merged[i].substr(last + 2, merged[i].size() - last - 3);
    EXPECT_FALSE(chart.empty()) << merged[i];
    EXPECT_NE(chartFile(with).find("," + chart), std::string::npos) << merged[i];
  }
}

}  // namespace
}  // namespace tessel::test
