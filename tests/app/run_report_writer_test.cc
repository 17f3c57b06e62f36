// The run report of a run: what the context holds at its end, gathered into
// the page, and a name beside the run log that no earlier report holds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/run_report_writer.h"
#include "platform/util/paths.h"
#include "tests/support/context_builder.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

// The start time becomes the name by dropping the dashes of the date and the colons: 2026-12-18
// 19:40:12 gives 20261218-194012. FreeRunReportPath picks a name without making the file, so the
// test writes one before it asks again and gets -2. The preview name is still free and gets no
// number.
TEST(RunReportWriter, NamesEachReportByItsStartAndNeverTakesATakenName) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string first = FreeRunReportPath(folder, "2026-12-18 19:40:12");
  EXPECT_EQ(first, folder + "/Tessel-20261218-194012.html");
  ASSERT_TRUE(WriteTextFile(first, "earlier"));
  EXPECT_EQ(FreeRunReportPath(folder, "2026-12-18 19:40:12"), folder + "/Tessel-20261218-194012-2.html");
  EXPECT_EQ(FreeRunReportPath(folder, "2026-12-18 19:40:12", true), folder + "/Tessel-20261218-194012-PREVIEW.html");
}

// The context of a run that started at 2026-12-18 19:40:12, over two empty
// practices.
struct ReportContext {
  // The body uses ctx, which is bound by then: members are set up in the order they are declared.
  // dir and op come first, since practices is built from both, and ctx last, since it refers into
  // practices. Another order would use members that do not exist yet.
  ReportContext() { ctx.Facts.started = "2026-12-18 19:40:12"; }
  TempDir dir;
  RecordingOperator op;
  ContextBuilder practices{dir, op};
  MergeContext& ctx = practices.ctx();
};

TEST(RunReportWriter, GathersTheRunsCountersFactsAndOutcome) {
  ReportContext report;
  MergeContext& ctx = report.ctx;
  const TempDir& dir = report.dir;
  ctx.Facts.merged = true;
  ctx.Facts.accountsMerged = 3;
  ctx.MergePatients = 'Y';
  ctx.Counters.AddedCount = 4;
  ctx.Counters.KeptFamilies = 2;
  ctx.Counters.SplitFamilies = 1;
  ctx.Counters.Of(Kind::Patient) = {.added = 4, .leftOut = 1};
  // Recalls account for 7 + 1 + 1 = 9 rows while the verification below counts 10 in FROM, so
  // Unaccounted() is 1. Patients come out even: 4 + 1 = 5.
  ctx.Counters.Of(Kind::Recall) = {.added = 7, .duplicates = 1, .notWritten = 1};
  ctx.Counters.KeepNotWritten("000001 *** NOT WRITTEN : PATRCL : refused");
  Verification verification;
  verification.scope = "the rows this run added to INTO";
  verification.countsChecked = true;
  verification.counts = {{Kind::Patient, 5, {.added = 4, .leftOut = 1}, 4},
                         {Kind::Recall, 10, {.added = 7, .duplicates = 1, .notWritten = 1}, 7}};
  verification.problems = {"PATRCL: the moved patients have 10 FROM row(s), the run accounts for 9 (...)"};
  verification.unreachedCount = 1;
  verification.unreached = {"PAT_ID 9 chart \"X1\" ANN LEE (account 4)"};
  ctx.Facts.verification = verification;
  ctx.Facts.phases = {{"Prepare", 0.1}, {"Accounts", 2.0}, {"Verification", 0.05}};
  ctx.Facts.tables.push_back({"Possible matches", "", {"FROM", "INTO"}, {{"1", "2"}}});

  const RunReportData data = CollectRunReport(ctx, TaskOutcome::Unsound, "2026-12-18 19:40:15", dir.path().string());
  EXPECT_EQ(data.title, "Tessel run of 2026-12-18 19:40:12");
  EXPECT_EQ(data.outcome, "The merge completed, but the check after it found problems in INTO.");
  // Unsound does not count as completed, although the merge itself ran to its end.
  EXPECT_FALSE(data.completed);
  ASSERT_EQ(data.kinds.size(), 2u);
  EXPECT_EQ(data.kinds[1].name, "Recalls");
  EXPECT_EQ(data.kinds[1].code, "PATRCL");
  EXPECT_EQ(data.kinds[1].fromRows, 10);
  EXPECT_EQ(data.kinds[1].Unaccounted(), 1);
  EXPECT_EQ(data.problems, verification.problems);
  EXPECT_EQ(data.notWritten, std::vector<std::string>{"000001 *** NOT WRITTEN : PATRCL : refused"});
  EXPECT_EQ(data.phases.size(), 3u);
  // The unreached FROM patients first, then the tables other parts added.
  ASSERT_EQ(data.tables.size(), 2u);
  EXPECT_EQ(data.tables[0].rows, std::vector<std::vector<std::string>>{{"PAT_ID 9 chart \"X1\" ANN LEE (account 4)"}});
  EXPECT_EQ(data.tables[1].title, "Possible matches");
  // The report keeps decisions as a list of pairs; the map is for looking them up by label. at()
  // throws on a missing label, and the two leading spaces in some labels are part of the key.
  const std::map<std::string, std::string> decisions(data.decisions.begin(), data.decisions.end());
  EXPECT_EQ(decisions.at("  of them merged (the run journal's accounts)"), "3");
  EXPECT_EQ(decisions.at("Families kept with the INTO family of their guarantor"), "2");
  EXPECT_EQ(decisions.at("Families split into an account of their own"), "1");

  // Without a check: why not, and no table of kinds without a merge.
  ctx.Facts.Clear();
  // Clearing the facts drops the merge flag and the verification but not ctx.Counters. The kinds
  // must stay out of this report all the same.
  ctx.Facts.notVerified = "A database failed during the merge.";
  ctx.Facts.stopped = "The merge stopped: disk full";
  const RunReportData stopped = CollectRunReport(ctx, TaskOutcome::Stopped, "", dir.path().string());
  EXPECT_FALSE(stopped.verified);
  EXPECT_EQ(stopped.notVerified, "A database failed during the merge.");
  EXPECT_EQ(stopped.outcome, "The merge stopped: disk full");
  EXPECT_TRUE(stopped.kinds.empty());
}

// The text of every paragraph, item, command and table cell of `section`.
std::string Words(const ReportSection& section) {
  // Headers are left out. Each cell ends in a bar, so an empty one shows as two bars in a row, and
  // a command stands on a line of its own, so a test can look for it with a line break on both
  // sides.
  std::string words;
  for (const ReportParagraph& p : section.paragraphs) words += p.text + "\n" + p.command + "\n";
  for (const std::string& item : section.items) words += item + "\n";
  for (const ReportTable& table : section.tables) {
    words += table.title + "\n" + table.note + "\n" + table.more + "\n";
    for (const auto& row : table.rows) {
      for (const std::string& cell : row) words += cell + "|";
      words += "\n";
    }
  }
  return words;
}

// Null when no section has the title. Otherwise the result points into `data`, so `data` must
// outlive its use.
const ReportSection* Find(const RunReportData& data, const std::string& title) {
  for (const ReportSection& section : data.sections) {
    if (section.title == title) return &section;
  }
  return nullptr;
}

TEST(RunReportWriter, SaysWhoWentWhereWhatStayedBehindHowToUndoAndWhatToDoNext) {
  ReportContext report;
  MergeContext& ctx = report.ctx;
  const TempDir& dir = report.dir;
  ctx.Facts.merged = true;
  ctx.Facts.accountsMerged = 5;
  ctx.MergePatients = 'Y';
  ctx.KeepFamily = 'Y';
  ctx.Start.backup = "into-20261218-194012.db";
  RunCounters& c = ctx.Counters;
  c.AddedCount = 7;
  // Two matches are kept by name below and `beyond` stands for 3 more, which makes 5.
  c.MergedCount = 2 + 3;
  c.FamilyCount = 3;
  c.KeptFamilies = 2;
  c.SplitFamilies = 1;
  c.SkippedAccounts = 1;
  c.Of(Kind::Account).added = 3;
  c.matched.Keep({"010001", "Ann Lee", 19700102, "000501", "Anne Lee"});
  // The 0 in place of a date gives an empty cell; 19700102 above gives 1970-01-02.
  c.matched.Keep({"010002", "Bo Lee", 0, "000502", "Bo Lee"});
  c.matched.beyond = 3;
  // The flag decides the last column: true gives "Lee|3|2|kept|", false gives split.
  c.families.Keep({"Lee", true, 3, 2});
  c.families.Keep({"Ray", false, 2, 1});
  c.filesLeftBehind.Keep({Kind::Photo, "010003", "P3.jpg", "no such file in FROM's folder"});
  // A repair pass after the merge matched again: the merge's own counts stand.
  ctx.Facts.mergeCounters = c;
  // `c` refers to the live counters, which now say 10, while Facts.mergeCounters holds the copy
  // taken at 5. The report has to say 5, both in its section and among the decisions.
  c.MergedCount += 5;

  const RunReportData data = CollectRunReport(ctx, TaskOutcome::Completed, "2026-12-18 19:40:15", dir.path().string());
  std::vector<std::string> titles;
  for (const ReportSection& section : data.sections) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"What to do next", "Who went where", "How to undo"}));

  const std::string who = Words(*Find(data, "Who went where"));
  EXPECT_NE(who.find("7 FROM patients were added"), std::string::npos) << who;
  EXPECT_NE(who.find("5 FROM patients were merged"), std::string::npos) << who;
  EXPECT_NE(who.find("010001|Ann Lee|1970-01-02|000501|Anne Lee|"), std::string::npos) << who;
  EXPECT_NE(who.find("010002|Bo Lee||000502|Bo Lee|"), std::string::npos) << who;
  EXPECT_NE(who.find("... and 3 more: every one is a \"*** PATIENT MATCH\" line of the run log"), std::string::npos);
  EXPECT_NE(who.find("Lee|3|2|kept|\nRay|2|1|split|"), std::string::npos) << who;

  const std::string undo = Words(*Find(data, "How to undo"));
  // The line breaks around the command make sure that it fills the whole line. The restore command
  // takes the name from Start.backup and puts the backup folder in front.
  EXPECT_NE(undo.find("\ntessel --batch --undo --yes\n"), std::string::npos) << undo;
  EXPECT_NE(undo.find("\ntessel --restore-backup TesselBackups/into-20261218-194012.db\n"), std::string::npos) << undo;

  const std::string next = Words(*Find(data, "What to do next"));
  EXPECT_NE(next.find("1 document or photo stayed in FROM"), std::string::npos) << next;
  EXPECT_NE(next.find("tessel --batch --tasks files --yes"), std::string::npos) << next;
  EXPECT_NE(next.find("tessel --batch --tasks review"), std::string::npos) << next;

  // These rows are held apart from the sections. The ASSERT guards the dereference that follows.
  ASSERT_TRUE(data.filesLeftBehind);
  EXPECT_EQ(data.filesLeftBehind->rows,
            (std::vector<std::vector<std::string>>{{"Photo", "010003", "P3.jpg", "no such file in FROM's folder"}}));

  // One set of account numbers: walked = merged + passed over; kept + split.
  std::map<std::string, std::string> decisions(data.decisions.begin(), data.decisions.end());
  // Here [] gives an empty string for a missing label, so a lost label fails the comparison
  // instead of throwing. The sums are 5 merged + 1 skipped = 6 walked, and 2 kept + 1 split = 3
  // families.
  EXPECT_EQ(decisions["FROM accounts the merge went through (the progress meter's count)"], "6");
  EXPECT_EQ(decisions["  of them merged (the run journal's accounts)"], "5");
  EXPECT_EQ(decisions["New INTO accounts (Accounts added)"], "3");
  EXPECT_EQ(decisions["Patients merged into the INTO patient they match"], "5");
  EXPECT_EQ(decisions["Families kept or split (the run log's KEEP FAMILIES)"], "3 = 2 kept + 1 split");

  // A preview has nothing to undo and says how to merge.
  ctx.Preview = true;
  // The facts still say that a merge ran, so it is the Preview flag that takes the commands out of
  // the undo section.
  const RunReportData preview = CollectRunReport(ctx, TaskOutcome::Completed, "", dir.path().string());
  EXPECT_EQ(Words(*Find(preview, "How to undo")).find("tessel --"), std::string::npos);
  EXPECT_NE(Words(*Find(preview, "What to do next")).find("This was a preview"), std::string::npos);
}

// Three repairs give three tables in the order they were added. The first has rows, the second has
// rows and an error text that goes into its note, and the third, whose first flag changes the
// header to what it would add, has nothing to list.
TEST(RunReportWriter, ARepairSaysWhatItChangedPerKindAndAStoppedOneWhy) {
  ReportContext report;
  MergeContext& ctx = report.ctx;
  const TempDir& dir = report.dir;
  ctx.Facts.repairs.push_back({"FIX", false, false, "", {{Kind::Perio, 12, 0}}});
  ctx.Facts.repairs.push_back({"FIX 2", false, false, "INTO: disk I/O error",
                               {{Kind::ChartNote, 0, 4}, {Kind::ChartTreatment, 0, 2}}});
  ctx.Facts.repairs.push_back({"FIX 2", true, false, "", {}});
  const RunReportData data = CollectRunReport(ctx, TaskOutcome::Stopped, "", dir.path().string());
  const ReportSection* repairs = Find(data, "Repairs");
  ASSERT_TRUE(repairs);
  ASSERT_EQ(repairs->tables.size(), 3u);
  EXPECT_EQ(repairs->tables[0].title, "Run Fix");
  // The row puts the kind's name and code first, then the two counts in the order they were
  // stored, 12 and 0.
  EXPECT_EQ(repairs->tables[0].rows, (std::vector<std::vector<std::string>>{{"Perio charts (PERIOP2)", "12", "0"}}));
  EXPECT_EQ(repairs->tables[1].title, "Run Fix 2");
  EXPECT_NE(repairs->tables[1].note.find("Stopped: INTO: disk I/O error."), std::string::npos);
  EXPECT_EQ(repairs->tables[1].rows, (std::vector<std::vector<std::string>>{{"Chart notes (NOTES2)", "0", "4"},
                                                                          {"Chart treatments (TREATME2)", "0", "2"}}));
  EXPECT_EQ(repairs->tables[2].headers[1], "Rows it would add");
  EXPECT_EQ(repairs->tables[2].more, "Nothing needed repair.");
  // No merge ran: no sections of a merge.
  EXPECT_FALSE(Find(data, "Who went where"));
  EXPECT_FALSE(Find(data, "How to undo"));
}

}  // namespace
}  // namespace tessel::test
