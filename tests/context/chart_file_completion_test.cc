// Completing the chart-number file of an interrupted run from the journal's
// lines, and the names a preview writes under.
#include <gtest/gtest.h>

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

TEST(CompleteChartNumberFile, AddsWhatTheFileLacksAndKeepsWhatItHas) {
  const std::vector<ChartLine> run = {{"A1", "000001"}, {"A1", "000001"}, {"B,2", "000002"}, {"C3", "000003"}};
  const std::string earlierRun = ChartNumberLine("X9", "000900");
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    long added;
  };
  const Case cases[] = {
      {"complete", earlierRun + Lines(run), earlierRun + Lines(run), 0},
      {"the last account's lines lost", earlierRun + Lines({run[0], run[1]}), earlierRun + Lines(run), 2},
      // A line half written when the run was killed: cut, then written whole.
      {"a half line", earlierRun + Lines({run[0], run[1]}) + "\"B,", earlierRun + Lines(run), 2},
      // The same line twice in the run needs it twice in the file.
      {"a repeated line", Lines({run[0]}), Lines(run), 3},
      {"an empty file", "", Lines(run), 4},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("chartno.csv");
    ASSERT_TRUE(WriteTextFile(path, c.before));
    long added = -1;
    std::string error;
    ASSERT_TRUE(CompleteChartNumberFile(path, run, &added, &error)) << c.name << ": " << error;
    EXPECT_EQ(ReadTextFile(path), c.after) << c.name;
    EXPECT_EQ(added, c.added) << c.name;
  }
  TempDir dir;
  long added = 0;
  std::string error;
  ASSERT_TRUE(CompleteChartNumberFile(dir.File("missing.csv"), run, &added, &error)) << error;
  EXPECT_EQ(ReadTextFile(dir.File("missing.csv")), Lines(run));
  EXPECT_FALSE(CompleteChartNumberFile(dir.File("no/such/folder.csv"), run, &added, &error));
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
