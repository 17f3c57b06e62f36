// The real program on a sample: a merge with every tier verifies clean and
// writes a run report whose numbers are the databases' own, which holds no
// reference outside itself; the verify task alone names each damage done to
// INTO afterwards and ends with exit code 5.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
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

// The rows of the report's table of record kinds: label -> the six cells.
std::map<std::string, std::vector<std::string>> KindRows(const std::string& html) {
  std::map<std::string, std::vector<std::string>> rows;
  // Matches only rows with a label, five number cells and a last cell with any attributes. No cell
  // may contain a tag, which keeps a match from running into the next cell. Rows of another shape
  // are passed over without an error, so callers must check that enough rows were found.
  static const std::regex row(
      "<tr><td>([^<]*)</td><td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td>"
      "<td class=\"n\">([^<]*)</td><td class=\"n\">([^<]*)</td><td[^>]*>([^<]*)</td></tr>");
  for (std::sregex_iterator it(html.begin(), html.end(), row), end; it != end; ++it) {
    // Cell 0 is the second column of the table, since the label is the key: cell 0 holds the FROM
    // rows, cell 1 the rows added and cell 5 the verdict. A label that comes twice keeps its last
    // row.
    rows[(*it)[1]] = {(*it)[2], (*it)[3], (*it)[4], (*it)[5], (*it)[6], (*it)[7]};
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
  // 17 is the length of the expected text with its line break, so only the end of the output is
  // compared.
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
  // The one address allowed is the SVG namespace name, an identifier that a browser does not
  // fetch.
  EXPECT_EQ(AbsoluteAddresses(html), (std::vector<std::string>{"http://www.w3.org/2000/svg"}));
  const std::vector<std::string> links = LinkTargets(html);
  EXPECT_EQ(links.size(), 2u);  // the run log and the chart-number file
  for (const std::string& link : links) {
    // Links are resolved from the report's own folder, as a browser would do, not from the test's
    // working directory.
    EXPECT_TRUE(FileExists((fs::path(path).parent_path() / link).string())) << link;
  }
  EXPECT_NE(html.find("INTO is sound"), std::string::npos);

  // Every kind: the rows it says were added are the rows INTO gained; every
  // counted kind adds up.
  const auto rows = KindRows(html);
  // Keeps the loop below from passing on an empty or barely parsed table.
  ASSERT_GT(rows.size(), 10u);
  for (const auto& [label, cells] : rows) {
    SCOPED_TRACE(label);
    const size_t open = label.rfind('(');
    // Takes the table name out of the last parentheses: in "Recalls (PATRCL)" the bracket is at 8
    // and the size is 16, so 6 characters from 9 give PATRCL. A label without parentheses is taken
    // as the table name itself.
    const std::string table = open == std::string::npos ? label : label.substr(open + 1, label.size() - open - 2);
    // This is a net difference: a row the merge deleted would lower it.
    EXPECT_EQ(std::stol(cells[1]),
              Scalar(*into, "SELECT (SELECT COUNT(*) FROM main." + table + ") - (SELECT COUNT(*) FROM b." + table + ")"));
    EXPECT_TRUE(cells[5] == "adds up" || cells[5] == "not counted") << cells[5];
  }

  // The FROM rows of kinds counted here from the moved patients of the
  // chart-number file.
  ASSERT_TRUE(into->dbExecute("CREATE TEMP TABLE moved (fromId INTEGER)"));
  for (const std::string& line : Lines(ChartFileText(folder))) {
    // The text before the first comma is looked up as a chart number in FROM. The prefix f. is
    // needed, because a bare PATIENT would mean INTO's table.
    const size_t comma = line.find(',');
    ASSERT_TRUE(into->dbExecute("INSERT INTO moved SELECT PAT_ID FROM f.PATIENT WHERE PAT_CHARTNO = ?",
                                {line.substr(0, comma)}));
  }
  const struct {
    const char* label;
    const char* fromRows;
  } counted[] = {
      {"Recalls (PATRCL)", "SELECT COUNT(*) FROM f.PATRCL WHERE PRCL_PATID IN (SELECT fromId FROM moved)"},
      {"Past appointments (PATHAPT)", "SELECT COUNT(*) FROM f.PATHAPT WHERE PHAP_PATID IN (SELECT fromId FROM moved)"},
      {"Office charges (PATOCH)", "SELECT COUNT(*) FROM f.PATOCH WHERE POCH_PATID IN (SELECT fromId FROM moved)"},
      {"Documents (DMDOC)",
       "SELECT COUNT(*) FROM f.DMDOC WHERE DDOC_ISDELETED = 0 AND DDOC_PATID IN (SELECT fromId FROM moved)"},
  };
  for (const auto& c : counted) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(rows.count(c.label));
    // Two zeros would agree without proving anything, so the sample must hold moved rows of each
    // of these kinds.
    EXPECT_GT(std::stol(rows.at(c.label)[0]), 0);
    EXPECT_EQ(std::stol(rows.at(c.label)[0]), Scalar(*into, c.fromRows));
  }
  // Patients with a filled PAT_OLDHSCNUM count as added. INTO may have held such patients before
  // the merge, so those in the copy are subtracted.
  EXPECT_EQ(std::stol(rows.at("Patients (PATIENT)")[1]),
            Scalar(*into, "SELECT COUNT(*) FROM main.PATIENT WHERE PAT_OLDHSCNUM <> ''") -
                Scalar(*into, "SELECT COUNT(*) FROM b.PATIENT WHERE PAT_OLDHSCNUM <> ''"));
  EXPECT_NE(html.find("<tr><th>Verification</th><td class=\"n\">"), std::string::npos);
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
