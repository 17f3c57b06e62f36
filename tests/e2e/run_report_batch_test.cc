// The real program on a sample: a merge with every tier verifies clean and
// writes a run report whose numbers are the databases' own, which holds no
// reference outside itself; the verify task alone names each damage done to
// INTO afterwards and ends with exit code 5.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/util/paths.h"
#include "tests/support/html_checks.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Merges a generated sample with the real program, then holds its report and log against counts
// taken straight from the databases. SetUp keeps a copy of INTO from before the merge and attaches
// it and FROM to the open INTO, so one SQL statement can compare all three. Each run's exit code
// and output travel in this struct; the report's path is read from its error output, and the
// report's table is parsed into cells by label. One test checks a sound merge, the other damages
// INTO and runs the verify task alone.
struct BatchRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs tessel with `tasks` in `folder`.
BatchRun RunTasks(const std::string& folder, const std::string& tasks, const TempDir& dir) {
  BatchRun run;
  const std::string command = "cd " + folder + " && CLINORA_DBDIR=" + folder + " " + TesselProgram() +
                              " --batch --tasks=" + tasks + " --yes > " + dir.File("out.txt") + " 2> " +
                              dir.File("err.txt");
  const int status = std::system(command.c_str());
  // The status from system() is encoded, so the exit code has to be unpacked before it can be
  // compared with 0 or 5. A run that did not exit normally gives -1, which matches neither.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadTextFile(dir.File("out.txt"));
  run.err = ReadTextFile(dir.File("err.txt"));
  return run;
}

// The report the run names on stderr, "" when it names none.
std::string ReportPath(const BatchRun& run) {
  std::smatch found;
  // The path must stand on a line that begins with this text; group 2 takes everything up to the
  // line break.
  static const std::regex line("(^|\n)Run report: ([^\n]*)\n");
  return std::regex_search(run.err, found, line) ? found[2].str() : "";
}

// The rows of the report's table of record kinds: table code -> the six cells.
std::map<std::string, std::vector<std::string>> KindRows(const std::string& html) {
  std::map<std::string, std::vector<std::string>> rows;
  static const std::regex row(
      "<tr><td>([A-Z0-9_]*)<br><small>[^<]*</small></td><td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td>"
      "<td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td><td[^>]*>([^<]*)</td></tr>");
  for (std::sregex_iterator it(html.begin(), html.end(), row), end; it != end; ++it) {
    rows[(*it)[1]] = {(*it)[2], (*it)[3], (*it)[4], (*it)[5], (*it)[6], (*it)[7]};
  }
  return rows;
}

std::string Unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

// The cells of the rows of the report's table titled `title`; empty when the
// page has no such table.
std::vector<std::vector<std::string>> TableRows(const std::string& html, const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  const size_t named = html.find(">" + title + "<");
  if (named == std::string::npos) return rows;
  const size_t start = html.find("<table>", named);
  const size_t end = html.find("</table>", start);
  const std::string table = html.substr(start, end - start);
  static const std::regex row("<tr>((<td>[^<]*</td>)+)</tr>");
  static const std::regex cell("<td>([^<]*)</td>");
  for (std::sregex_iterator it(table.begin(), table.end(), row), last; it != last; ++it) {
    const std::string cells = (*it)[1];
    std::vector<std::string> values;
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell), stop; c != stop; ++c) {
      values.push_back(Unescaped((*c)[1]));
    }
    rows.push_back(values);
  }
  return rows;
}

class RunReportBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.File("work");
    ASSERT_EQ(std::system((SampleProgram() + " " + folder + " --patients 300 --seed 5 > " + dir.File("sample.txt"))
                              .c_str()),
              0);
    // This must come before the merge, as every count of gained rows is taken against this copy.
    fs::copy_file(folder + "/into.db", dir.File("before.db"));
    // The exit code is not checked here; each test asserts it first, with the run's output as the
    // message.
    merged = RunTasks(folder, "tier1,tier2,tier3", dir);
    std::string error;
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    ASSERT_TRUE(into) << error;
    // In the queries, main is INTO, f is FROM and b is INTO before the merge. The attachments last
    // only as long as this connection.
    ASSERT_TRUE(into->dbExecute("ATTACH DATABASE ? AS f", {folder + "/from.db"})) << into->LastError();
    ASSERT_TRUE(into->dbExecute("ATTACH DATABASE ? AS b", {dir.File("before.db")})) << into->LastError();
  }

  // Declared first and so destroyed last, after the database connection below has been closed.
  TempDir dir;
  std::string folder;
  BatchRun merged;
  std::unique_ptr<GenDB> into;
};

TEST_F(RunReportBatchTest, AMergedSampleVerifiesCleanAndItsReportHoldsTheDatabasesOwnNumbers) {
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  EXPECT_EQ(merged.out.substr(merged.out.size() - 17), "Merge Completed!\n") << merged.out;
  const std::string path = ReportPath(merged);
  ASSERT_FALSE(path.empty()) << merged.err;
  EXPECT_TRUE(std::regex_match(path, std::regex(folder + "/TesselLogs/Tessel-[0-9]{8}-[0-9]{6}\\.html"))) << path;
  const std::string html = ReadTextFile(path);
  bool logSound = false;
  for (const std::string& line : LogLines(folder)) logSound |= line.starts_with(" VERIFY : SOUND : ");
  EXPECT_TRUE(logSound);

  // Whole, and reaching nothing beyond the run's own files beside it.
  EXPECT_EQ(FirstUnbalancedTag(html), "");
  EXPECT_TRUE(LoadsNothing(html));
  EXPECT_EQ(AbsoluteAddresses(html), (std::vector<std::string>{"http://www.w3.org/2000/svg"}));
  const std::vector<std::string> links = LinkTargets(html);
  // The run log and the chart-number file (under who went where too).
  EXPECT_EQ(std::set<std::string>(links.begin(), links.end()).size(), 2u) << testing::PrintToString(links);
  for (const std::string& link : links) {
    EXPECT_TRUE(FileExists((fs::path(path).parent_path() / link).string())) << link;
  }
  EXPECT_NE(html.find("INTO is sound"), std::string::npos);

  // Every kind: the rows it says were added are the rows INTO gained; every
  // counted kind adds up.
  const auto rows = KindRows(html);
  ASSERT_GT(rows.size(), 10u);
  for (const auto& [table, cells] : rows) {
    SCOPED_TRACE(table);
    EXPECT_EQ(std::stol(cells[1]),
              Scalar(*into, "SELECT (SELECT COUNT(*) FROM main." + table + ") - (SELECT COUNT(*) FROM b." + table + ")"));
    EXPECT_TRUE(cells[5] == "adds up" || cells[5] == "not counted") << cells[5];
  }

  // The FROM rows of kinds counted here from the moved patients of the
  // chart-number file.
  ASSERT_TRUE(into->dbExecute("CREATE TEMP TABLE moved (fromId INTEGER)"));
  for (const std::string& line : Lines(ChartFileText(folder))) {
    const size_t comma = line.find(',');
    ASSERT_TRUE(into->dbExecute("INSERT INTO moved SELECT PAT_ID FROM f.PATIENT WHERE PAT_CHARTNO = ?",
                                {line.substr(0, comma)}));
  }
  const struct {
    const char* label;
    const char* fromRows;
  } counted[] = {
      {"PATRCL", "SELECT COUNT(*) FROM f.PATRCL WHERE PRCL_PATID IN (SELECT fromId FROM moved)"},
      {"PATHAPT", "SELECT COUNT(*) FROM f.PATHAPT WHERE PHAP_PATID IN (SELECT fromId FROM moved)"},
      {"PATOCH", "SELECT COUNT(*) FROM f.PATOCH WHERE POCH_PATID IN (SELECT fromId FROM moved)"},
      {"DMDOC",
       "SELECT COUNT(*) FROM f.DMDOC WHERE DDOC_ISDELETED = 0 AND DDOC_PATID IN (SELECT fromId FROM moved)"},
  };
  for (const auto& c : counted) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(rows.count(c.label));
    EXPECT_GT(std::stol(rows.at(c.label)[0]), 0);
    EXPECT_EQ(std::stol(rows.at(c.label)[0]), Scalar(*into, c.fromRows));
  }
  EXPECT_EQ(std::stol(rows.at("PATIENT")[1]),
            Scalar(*into, "SELECT COUNT(*) FROM main.PATIENT WHERE PAT_OLDHSCNUM <> ''") -
                Scalar(*into, "SELECT COUNT(*) FROM b.PATIENT WHERE PAT_OLDHSCNUM <> ''"));
  EXPECT_NE(html.find("<tr><th>Verification</th><td class=\"n\">"), std::string::npos);
}

TEST_F(RunReportBatchTest, WhoWentWhereAndWhatStayedBehindAreThoseOfTheDatabases) {
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  const std::string html = ReadTextFile(ReportPath(merged));

  // Each chart-number line goes into an INTO patient that was there before
  // (a match) or one the merge added (a new patient).
  std::map<std::string, std::string> matchedInto;  // FROM chart -> INTO chart
  long added = 0;
  for (const std::string& line : Lines(ChartFileText(folder))) {
    const size_t comma = line.find(',');
    const std::string fromChart = line.substr(0, comma);
    const std::string intoChart = line.substr(comma + 1);
    if (Scalar(*into, "SELECT COUNT(*) FROM b.PATIENT WHERE PAT_CHARTNO = ?", {intoChart}) > 0) {
      matchedInto[fromChart] = intoChart;
    } else {
      ++added;
    }
  }
  ASSERT_FALSE(matchedInto.empty());
  EXPECT_NE(html.find(std::to_string(added) + " FROM patients were added to INTO as new patients"), std::string::npos);
  EXPECT_NE(html.find(std::to_string(matchedInto.size()) + " FROM patients were merged into the INTO patient"),
            std::string::npos);
  const auto matched = TableRows(html, "FROM patients merged into an INTO patient");
  ASSERT_EQ(matched.size(), matchedInto.size());
  for (const auto& row : matched) {
    ASSERT_EQ(row.size(), 5u);
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(matchedInto[row[0]], row[3]);
    EXPECT_EQ(Column(*into, "SELECT PAT_FNAME || ' ' || PAT_LNAME FROM f.PATIENT WHERE PAT_CHARTNO = ?", {row[0]}),
              std::vector<std::string>{row[1]});
    EXPECT_EQ(Column(*into, "SELECT PAT_FNAME || ' ' || PAT_LNAME FROM b.PATIENT WHERE PAT_CHARTNO = ?", {row[3]}),
              std::vector<std::string>{row[4]});
  }

  // The families found in part: as many as the run log's KEEP FAMILIES.
  const auto families = TableRows(html, "Families found in part");
  long kept = 0;
  for (const auto& row : families) kept += row[3] == "kept";
  std::smatch summary;
  std::string logText;
  for (const std::string& line : LogLines(folder)) logText += line + "\n";
  ASSERT_TRUE(std::regex_search(logText, summary, std::regex("KEEP FAMILIES: ([0-9]+)")));
  EXPECT_EQ(static_cast<long>(families.size()), std::stol(summary[1]));
  EXPECT_NE(html.find(summary[1].str() + " = " + std::to_string(kept) + " kept + " +
                      std::to_string(static_cast<long>(families.size()) - kept) + " split"),
            std::string::npos);

  // Each document and photo left behind is a FROM row of that patient, and
  // one named missing is not in FROM's folder; together they are the rows
  // the table of kinds leaves out by rule.
  const auto files = TableRows(html, "Documents and photos not moved");
  ASSERT_FALSE(files.empty());
  const auto kinds = KindRows(html);
  EXPECT_EQ(static_cast<long>(files.size()), std::stol(kinds.at("DMDOC")[4]) + std::stol(kinds.at("PATPICT")[4]));
  for (const auto& row : files) {
    SCOPED_TRACE(row[2]);
    const bool photo = row[0] == "Photo";
    const std::string sql =
        photo ? "SELECT COUNT(*) FROM f.PATPICT JOIN f.PATIENT ON PPIC_PATID = PAT_ID WHERE PAT_CHARTNO = ? AND "
                "PPIC_FILENAME = ?"
              : "SELECT COUNT(*) FROM f.DMDOC JOIN f.PATIENT ON DDOC_PATID = PAT_ID WHERE PAT_CHARTNO = ? AND "
                "DDOC_FILENAME = ?";
    EXPECT_GT(Scalar(*into, sql, {row[1], row[2]}), 0);
    if (photo && row[3] == "no such file in FROM's folder") {
      EXPECT_FALSE(fs::exists(folder + "/from/data/patpict/" + row[2]));
    }
  }

  // How to take it back: the backup the run made, by its name.
  const std::vector<std::string> backups = Column(*into, "SELECT TRUN_BACKUP FROM main.TESSEL_RUN");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_NE(html.find("<pre class=\"cmd\">tessel --restore-backup TesselBackups/" + backups[0] + "</pre>"),
            std::string::npos);
  EXPECT_TRUE(FileExists(folder + "/TesselBackups/" + backups[0]));
  EXPECT_NE(html.find("<pre class=\"cmd\">tessel --batch --undo --yes</pre>"), std::string::npos);
}

// The three damages are done together, and a single verify run has to name each of them, so
// finding one problem must not end the search for the others.
TEST_F(RunReportBatchTest, TheVerifyTaskAloneNamesEachDamageAndEndsWithExitCode5) {
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  // An orphaned note, a chart number twice, an added document's file gone.
  ASSERT_TRUE(into->dbExecute("INSERT INTO main.PATNOTE (PNOT_ID, PNOT_PATID, PNOT_COMMENT) VALUES "
                              "((SELECT MAX(PNOT_ID) + 1 FROM main.PATNOTE), 999999, 'orphan')"));
  // The patient with the highest number takes over the lowest chart number in use.
  ASSERT_TRUE(into->dbExecute("UPDATE main.PATIENT SET PAT_CHARTNO = (SELECT MIN(PAT_CHARTNO) FROM main.PATIENT) "
                              "WHERE PAT_ID = (SELECT MAX(PAT_ID) FROM main.PATIENT)"));
  // Document numbers above the highest one in the copy belong to documents the merge added. Each
  // result is the path below the attachments folder, such as 12/scan.pdf for patient 12.
  const std::vector<std::string> document = Column(
      *into, "SELECT DDOC_PATID || '/' || DDOC_FILENAME FROM main.DMDOC WHERE DDOC_ID > (SELECT MAX(DDOC_ID) FROM "
             "b.DMDOC) ORDER BY DDOC_ID");
  ASSERT_FALSE(document.empty());
  // remove() returns false when there was nothing to delete, so this also proves that the merge
  // had put the file there.
  ASSERT_TRUE(fs::remove(folder + "/Attachments 2.0/" + document[0]));
  // Closes the test's own connection, with both attached databases, before the program opens INTO
  // in another process.
  into.reset();

  const BatchRun verified = RunTasks(folder, "verify", dir);
  EXPECT_EQ(verified.exitCode, 5) << verified.out << verified.err;
  EXPECT_TRUE(verified.out.starts_with("Verification found ")) << verified.out;
  std::vector<std::string> problems;
  for (const std::string& line : LogLines(folder)) {
    if (line.starts_with(" *** VERIFY : ")) problems.push_back(line);
  }
  // Only the fixed parts of the messages are listed, without the counts and row numbers around
  // them.
  for (const char* named : {"name a PATIENT row that INTO does not hold (PNOT_PATID): ",
                            "chart number(s) of PATIENT are carried more than once",
                            "document row(s) of DMDOC name a file that is not there: DMDOC"}) {
    bool found = false;
    for (const std::string& line : problems) found |= line.find(named) != std::string::npos;
    EXPECT_TRUE(found) << named << "\n" << testing::PrintToString(problems);
  }
  const std::string html = ReadTextFile(ReportPath(verified));
  EXPECT_EQ(FirstUnbalancedTag(html), "");
  EXPECT_NE(html.find("problem(s) found"), std::string::npos);
  // Since the merge the run journal names.
  EXPECT_NE(html.find("Checked: the rows INTO gained since the run of "), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
