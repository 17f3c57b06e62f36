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

// Checks the HTML that RenderRunReport makes from a RunReportData by searching the finished string
// for exact fragments. Sample() builds one completed, verified run whose texts carry markup
// characters and control bytes, and three of the four tests start from it, so changing a value
// here can break assertions far below. The third test instead fills in a few fields and leaves the
// rest at their defaults, then also writes the page to disk and compares it with the rendered
// string. The fragments include tags, classes and entities, so a change to the page's markup has
// to be matched here.
RunReportData Sample() {
  RunReportData data;
  data.title = "Tessel run of 2026-12-18 <19:40>";
  data.started = "2026-12-18 19:40:12";
  data.ended = "2026-12-18 19:41:02";
  data.outcome = "Merge Completed!";
  data.completed = true;
  data.settings = {{"ChartMode", "1"}, {"MergePatients", "Y"}};
  data.decisions = {{"Patients added", "412"}, {"Families kept", "3"}};
  // The first number is the count of FROM rows, and the later ones have to add up to it. Recalls:
  // 8 + 1 + 1 + 0 = 10, so it "adds up". Claims: 3 + 0 + 0 + 1 = 4 of 5, so "1 not accounted for".
  // A first number of -1 means not counted, shown as a dash rather than as a shortfall.
  data.kinds = {{"Recalls (PATRCL)", 10, 8, 1, 1}, {"Notes <script>alert(1)</script>", 0, 0, 0, 0},
                {"Chart notes (NOTES2)", -1, 5, 0, 0}, {"Claims (PATCLM)", 5, 3, 0, 0, 1}};
  // Says that the check was made, not that it passed: with the one problem below, the page reads
  // "1 problem(s) found".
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
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("Notes &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;19:40&gt;"), std::string::npos);
  // The control byte \x01 comes out as U+FFFD, whose UTF-8 form is EF BF BD, while the quotes
  // become entities.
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
  // Compares the whole list, so an extra link, a repeated one or a changed order fails too.
  EXPECT_EQ(LinkTargets(html), (std::vector<std::string>{"Tessel-20261218.log", "../chartno-20261218.csv"}));
}

TEST(RunReport, AStoppedPreviewSaysSoAndANotVerifiedRunToo) {
  // completed and verified stay unset, which is what the "bad" outcome and "Not verified." below
  // depend on.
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
  // Byte for byte equality needs rendering to depend on the data alone; a time of writing put into
  // the page would break it.
  EXPECT_EQ(ReadTextFile(dir.File("report.html")), html);
  // The folder "missing" does not exist, so the write has to fail with a message instead of
  // creating it.
  EXPECT_FALSE(WriteRunReport(dir.File("missing/report.html"), data, &error));
  EXPECT_FALSE(error.empty());
}

TEST(RunReport, EveryTextOfTheNewSectionsIsEscapedAndLongTablesFold) {
  // Keep \x07 last: a hex escape takes in every hex digit that follows it.
  const std::string evil = "<b>&\"'\x07";
  const std::string shown = "&lt;b&gt;&amp;&quot;&#39;\xEF\xBF\xBD";
  // The copy keeps notWrittenLeftOut at 4, which the "and 4 more" text below relies on.
  RunReportData data = Sample();
  data.warnings = {"ChartMode=" + evil};
  ReportTable shortTable{"Families " + evil, "note " + evil, {"h " + evil}, {{"cell " + evil}}, "more " + evil};
  ReportTable longTable{"Matched " + evil, "", {"FROM"}, {}, ""};
  // The <= makes one row more than the limit, the smallest table that folds. The "(13 rows)"
  // expected below therefore holds for a limit of 12 and has to change with it.
  for (size_t i = 0; i <= kUnfoldedRows; ++i) longTable.rows.push_back({"row " + std::to_string(i)});
  data.sections = {{"Who " + evil, {{"text " + evil, "tessel " + evil}}, {"item " + evil}, {shortTable, longTable},
                    {{"Chart-number file " + evil, "chartno-" + evil + ".csv"}}}};
  data.filesLeftBehind = ReportTable{"Not moved", "", {"File"}, {{"file " + evil}}, ""};
  data.kinds = {{"Appointments " + evil, 3, 3, 0, 0, 0, "PATAPT"}};
  data.notWritten.clear();
  for (int i = 0; i < 13; ++i) data.notWritten.push_back("line " + std::to_string(i));
  data.notWrittenWhere = "\"*** NOT WRITTEN\" lines of Tessel-20261218.log";
  const std::string html = RenderRunReport(data);

  EXPECT_EQ(FirstUnbalancedTag(html), "");
  // Finding no raw text would also pass if a field were dropped from the page, so the loop below
  // looks for each escaped form as well.
  EXPECT_EQ(html.find(evil), std::string::npos);
  for (const char* text : {"ChartMode=", "Who ", "text ", "<pre class=\"cmd\">tessel ", "item ", "Families ",
                                  "note ", "h ", "cell ", "more ", "Matched ", "Chart-number file ", "file ",
                                  "href=\"chartno-", "Appointments "}) {
    EXPECT_NE(html.find(std::string(text) + shown), std::string::npos) << text;
  }
  // The code of a table, and what the office calls it on the line below.
  EXPECT_NE(html.find("<td>PATAPT<br><small>Appointments "), std::string::npos);
  // The short table stands open under its heading; the long one and the long
  // list of records not written fold.
  EXPECT_NE(html.find("<h3>Families " + shown + "</h3>"), std::string::npos);
  EXPECT_NE(html.find("<details>\n<summary><b>Matched " + shown + "</b> (13 rows)</summary>"), std::string::npos);
  // Counts only the 13 lines listed; the 4 left out are told separately.
  EXPECT_NE(html.find("<details>\n<summary>13 lines</summary>"), std::string::npos);
  EXPECT_NE(html.find("and 4 more in the run log (&quot;*** NOT WRITTEN&quot; lines of Tessel-20261218.log)"),
            std::string::npos);
  // What the words of the table of kinds mean.
  for (const char* term : {"<dt>Duplicates</dt>", "<dt>Left out by rule</dt>", "<dt>Not counted</dt>"}) {
    EXPECT_NE(html.find(term), std::string::npos) << term;
  }
}

}  // namespace
}  // namespace tessel::test
