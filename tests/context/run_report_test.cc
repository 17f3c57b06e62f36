// The run report page: every text escaped, tags balanced, nothing outside
// the page but the run's own files beside it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "context/run_report.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

// Empty when every element that is opened is closed in order; else the first
// tag out of place. Void elements close themselves.
std::string FirstUnbalancedTag(const std::string& html) {
  static const std::set<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link", "rect"};
  std::vector<std::string> open;
  const std::regex tag("<(/?)([a-zA-Z][a-zA-Z0-9]*)([^>]*)>");
  for (std::sregex_iterator it(html.begin(), html.end(), tag), end; it != end; ++it) {
    const std::string name = (*it)[2];
    const bool closing = (*it)[1].length() > 0;
    const std::string rest = (*it)[3];
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + ">";
      open.pop_back();
    } else if (!kVoid.count(name) && !(rest.size() && rest.back() == '/')) {
      open.push_back(name);
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

RunReportData Sample() {
  RunReportData data;
  data.title = "Tessel run of 2026-12-18 <19:40>";
  data.started = "2026-12-18 19:40:12";
  data.ended = "2026-12-18 19:41:02";
  data.outcome = "Merge Completed!";
  data.completed = true;
  data.settings = {{"ChartMode", "1"}, {"MergePatients", "Y"}};
  data.decisions = {{"Patients added", "412"}, {"Families kept", "3"}};
  data.kinds = {{"Recalls (PATRCL)", 10, 8, 1, 1}, {"Notes <script>alert(1)</script>", 0, 0, 0, 0},
                {"Chart notes (NOTES2)", -1, 5, 0, 0}};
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
  EXPECT_NE(html.find("refused &quot;by&quot; test\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(html.find("A &amp; B"), std::string::npos);
  EXPECT_NE(html.find("1 problem(s) found"), std::string::npos);
  EXPECT_NE(html.find("and 4 more in the run log"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_EQ(html.find("PREVIEW"), std::string::npos);
}

TEST(RunReport, ReachesNothingOutsideItselfButTheRunsOwnFiles) {
  const std::string html = RenderRunReport(Sample());
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  // The one absolute address is the SVG name space, which is never fetched.
  const std::regex address("(https?:|//)[^\"<> ]*");
  std::vector<std::string> found;
  for (std::sregex_iterator it(html.begin(), html.end(), address), end; it != end; ++it) found.push_back(it->str());
  EXPECT_EQ(found, (std::vector<std::string>{"http://www.w3.org/2000/svg"}));
  const std::regex href("href=\"([^\"]*)\"");
  std::vector<std::string> links;
  for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) links.push_back((*it)[1]);
  EXPECT_EQ(links, (std::vector<std::string>{"Tessel-20261218.log", "../chartno-20261218.csv"}));
}

TEST(RunReport, AStoppedPreviewSaysSoAndANotVerifiedRunToo) {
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
  EXPECT_EQ(ReadTextFile(dir.File("report.html")), html);
  EXPECT_FALSE(WriteRunReport(dir.File("missing/report.html"), data, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tessel::test
