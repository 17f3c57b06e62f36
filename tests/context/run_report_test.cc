// The run report page: every text escaped, tags balanced, nothing outside
// the page but the run's own files beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/run_report.h"
#include "tests/support/html_checks.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

// Builds a run that takes the page through its less usual paths: markup inside texts, a control
// character, a kind whose rows do not add up, one that was not counted, and lines left out of the
// list.
RunReportData Sample() {
  RunReportData data;
  data.title = "Tessel run of 2026-12-18 <19:40>";
  data.started = "2026-12-18 19:40:12";
  data.ended = "2026-12-18 19:41:02";
  data.outcome = "Merge Completed!";
  data.completed = true;
  data.settings = {{"ChartMode", "1"}, {"MergePatients", "Y"}};
  data.decisions = {{"Patients added", "412"}, {"Families kept", "3"}};
  // The first number is the FROM count and the rest are what became of those rows. Recalls add up,
  // 10 = 8 + 1 + 1. Claims leave one row open, 5 - 3 - 0 - 0 - 1 = 1. A count of -1 means not
  // counted, so no sum is made.
  data.kinds = {{"Recalls (PATRCL)", 10, 8, 1, 1}, {"Notes <script>alert(1)</script>", 0, 0, 0, 0},
                {"Chart notes (NOTES2)", -1, 5, 0, 0}, {"Claims (PATCLM)", 5, 3, 0, 0, 1}};
  data.verified = true;
  data.problems = {"PATNOTE 17 names patient 99, which INTO does not hold & more"};
  data.phases = {{"Accounts and patients", 12.5}, {"Verification", 0.25}};
  data.notWritten = {"000001 *** NOT WRITTEN : PATNOTE : refused \"by\" test\x01"};
  data.notWrittenLeftOut = 4;
  data.tables = {{"Possible matches", "to check by hand", {"FROM", "INTO", "score"}, {{"A & B", "C", "0.93"}}}};
  data.links = {{"Run log", "Tessel-20261218.log"}, {"Chart numbers", "../chartno-20261218.csv"}};
  return data;
}

TEST(RunReport, IsWellFormedAndEscapesEveryText) {
  const std::string html = RenderRunReport(Sample());
  EXPECT_EQ(FirstUnbalancedTag(html), "");
  // The sample puts this tag into a kind's name, so finding it unescaped would mean the text had
  // become part of the page's markup.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("Notes &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;19:40&gt;"), std::string::npos);
  // The three bytes are the UTF-8 form of U+FFFD, the replacement character, which takes the place
  // of the control character \x01 at the end of the sample text.
  EXPECT_NE(html.find("refused &quot;by&quot; test\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(html.find("A &amp; B"), std::string::npos);
  EXPECT_NE(html.find("1 problem(s) found"), std::string::npos);
  EXPECT_NE(html.find("and 4 more in the run log"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  // Each kind says whether its FROM rows are all accounted for.
  EXPECT_NE(html.find("<td>Recalls (PATRCL)</td><td class=\"n\">10</td><td class=\"n\">8</td><td class=\"n\">1</td>"
                      "<td class=\"n\">1</td><td class=\"n\">0</td><td class=\"ok\">adds up</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">1</td><td class=\"bad\">1 not accounted for</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">&ndash;</td><td class=\"n\">5</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>not counted</td>"), std::string::npos);
  EXPECT_EQ(html.find("PREVIEW"), std::string::npos);
}

TEST(RunReport, ReachesNothingOutsideItselfButTheRunsOwnFiles) {
  const std::string html = RenderRunReport(Sample());
  EXPECT_TRUE(LoadsNothing(html));
  // The one absolute address is the SVG name space, which is never fetched.
  EXPECT_EQ(AbsoluteAddresses(html), (std::vector<std::string>{"http://www.w3.org/2000/svg"}));
  // Both targets are relative and come in the order they were given: the log lies beside the
  // report, the chart-number file one folder up.
  EXPECT_EQ(LinkTargets(html), (std::vector<std::string>{"Tessel-20261218.log", "../chartno-20261218.csv"}));
}

TEST(RunReport, AStoppedPreviewSaysSoAndANotVerifiedRunToo) {
  // Neither completed nor verified is set, so the page must show the outcome as bad and say that
  // nothing was verified.
  RunReportData data;
  data.title = "Tessel run";
  data.outcome = "The merge stopped: INTO is read-only";
  data.preview = true;
  const std::string html = RenderRunReport(data);
  EXPECT_EQ(FirstUnbalancedTag(html), "");
  EXPECT_NE(html.find("class=\"bad\">The merge stopped"), std::string::npos);
  EXPECT_NE(html.find("PREVIEW"), std::string::npos);
  EXPECT_NE(html.find("Not verified."), std::string::npos);

  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteRunReport(dir.File("report.html"), data, &error)) << error;
  // The file must hold exactly the page rendered before, so the same data has to give the same
  // bytes each time.
  EXPECT_EQ(ReadTextFile(dir.File("report.html")), html);
  // The folder does not exist and is not created for the report. The caller gets false and a
  // reason.
  EXPECT_FALSE(WriteRunReport(dir.File("missing/report.html"), data, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tessel::test
