// Completing the chart-number file of an interrupted run from the journal's
// lines, whatever the file holds, and the names a preview writes under.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "context/chart_file_completion.h"
#include "context/chart_number_file.h"
#include "context/preview.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

std::string Lines(const std::vector<ChartLine>& lines) {
  std::string text;
  for (const ChartLine& line : lines) text += ChartNumberLine(line.fromChart, line.intoChart);
  return text;
}

// The journal's lines (one of them twice: two patients may share a chart
// number) after a line of a run the journal does not know.
const std::vector<ChartLine> kRun = {
    {"A1", "000001"}, {"A1", "000001"}, {"B,2", "000002"}, {"C3", "000003"}, {"=D4", "000004"}, {"E5", "000005"}};
const std::string kEarlierRun = ChartNumberLine("X9", "000900");

std::string Complete(const std::string& before, long* added = nullptr, long* removed = nullptr) {
  TempDir dir;
  const std::string path = dir.File("chartno.csv");
  EXPECT_TRUE(WriteTextFile(path, before));
  long a = 0, r = 0;
  std::string error;
  EXPECT_TRUE(CompleteChartNumberFile(path, kRun, &a, &r, &error)) << error;
  if (added) *added = a;
  if (removed) *removed = r;
  return ReadTextFile(path);
}

TEST(CompleteChartNumberFile, GivesExactlyTheJournalsLinesFromAnyPrefixOfThemWithDuplicates) {
  const std::string exact = kEarlierRun + Lines(kRun);
  for (size_t kept = 0; kept <= kRun.size(); ++kept) {
    const std::vector<ChartLine> prefix(kRun.begin(), kRun.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::vector<ChartLine> tail(kRun.begin() + static_cast<std::ptrdiff_t>(kept), kRun.end());
    struct Variant {
      const char* name;
      std::string file;
    } variants[] = {
        {"the prefix", kEarlierRun + Lines(prefix)},
        // A resumed run wrote again what a power loss took from the journal.
        {"the prefix twice", kEarlierRun + Lines(prefix) + Lines(prefix)},
        {"every line twice", kEarlierRun + Lines(prefix) + Lines(kRun) + Lines(tail)},
        // The lines of a commit the power loss took back, with other numbers.
        {"a lost commit's lines", kEarlierRun + Lines(prefix) + Lines({{"F6", "000004"}, {"G7", "000005"}})},
        {"a half line", kEarlierRun + Lines(prefix) + Lines(prefix) + "\"B,"},
    };
    for (const Variant& v : variants) {
      // The lost commit's lines follow a line of the journal only once
      // one is there; before it they are a run the journal does not know.
      if (kept == 0 && std::string(v.name) == "a lost commit's lines") continue;
      EXPECT_EQ(Complete(v.file), exact) << v.name << " of " << kept << " lines";
    }
  }
}

TEST(CompleteChartNumberFile, CountsWhatItAddsAndRemovesAndLeavesACompleteFileAsItIs) {
  struct Case {
    const char* name;
    std::string before;
    long added, removed;
  } cases[] = {
      {"complete", kEarlierRun + Lines(kRun), 0, 0},
      {"the last lines lost", kEarlierRun + Lines({kRun[0], kRun[1]}), 4, 0},
      {"a line twice", kEarlierRun + Lines(kRun) + Lines({kRun[3]}), 0, 1},
      {"an empty file", "", 6, 0},
  };
  for (const Case& c : cases) {
    long added = -1, removed = -1;
    EXPECT_EQ(Complete(c.before, &added, &removed), c.name == std::string("an empty file") ? Lines(kRun)
                                                                                         : kEarlierRun + Lines(kRun))
        << c.name;
    EXPECT_EQ(added, c.added) << c.name;
    EXPECT_EQ(removed, c.removed) << c.name;
  }

  TempDir dir;
  const std::string path = dir.File("chartno.csv");
  ASSERT_TRUE(WriteTextFile(path, Lines(kRun)));
  const auto written = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, written - std::chrono::hours(1));
  long added = 0, removed = 0;
  std::string error;
  ASSERT_TRUE(CompleteChartNumberFile(path, kRun, &added, &removed, &error)) << error;
  EXPECT_EQ(std::filesystem::last_write_time(path), written - std::chrono::hours(1));  // not written again

  ASSERT_TRUE(CompleteChartNumberFile(dir.File("missing.csv"), kRun, &added, &removed, &error)) << error;
  EXPECT_EQ(ReadTextFile(dir.File("missing.csv")), Lines(kRun));
  EXPECT_FALSE(CompleteChartNumberFile(dir.File("no/such/folder.csv"), kRun, &added, &removed, &error));
  EXPECT_NE(error.find("no/such/folder.csv"), std::string::npos) << error;
}

TEST(PreviewFileName, MarksTheLastPartBeforeItsExtension) {
  EXPECT_EQ(PreviewFileName("chartno-20260105.csv"), "chartno-20260105-PREVIEW.csv");
  EXPECT_EQ(PreviewFileName("/w/TesselLogs/Tessel-20260105.log"), "/w/TesselLogs/Tessel-20260105-PREVIEW.log");
  EXPECT_EQ(PreviewFileName("/w.d/report"), "/w.d/report-PREVIEW");
  EXPECT_EQ(PreviewFileName("checkdups.txt"), "checkdups-PREVIEW.txt");
}

}  // namespace
}  // namespace tessel::test
