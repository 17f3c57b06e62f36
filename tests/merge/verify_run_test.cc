// The check at the end of a merge: a merge that copied everything verifies
// clean with every FROM row of the moved patients accounted for, and a count
// that does not add up, rows the run did not count, a missing document file
// and a chart number given twice are each named; the merge then ends Unsound.
#include <gtest/gtest.h>

#include "context/run_journal.h"
#include "merge/check/kind_counts.h"
#include "merge/check/verification.h"
#include "merge/check/verify_run.h"
#include "platform/util/paths.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// Adds to FROM the kinds of row whose counts are checked, so that each test can run a real merge
// and then disturb one thing.
class VerifyRunTest : public MergeTest {
 protected:
  int64_t AddFromRecall(int64_t patient) {
    Record recall(Kind::Recall);
    recall.Set(col::PRCL_PATID, patient);
    // Each recall gets the next day, 20240101, then 20240102, so a patient's recalls are never
    // alike. The sum is a plain number, so a test adding more than 31 would leave the calendar.
    recall.Set(col::PRCL_DATE, 20240101 + recalls_++);
    return Insert(from(), recall);
  }
  int64_t AddNote(GenDB& db, int64_t patient, const std::string& text) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_COMMENT, text);
    return Insert(db, note);
  }
  // A FROM account with a patient that has two recalls (one with a note)
  // and three notes (one empty), and a deleted patient.
  int64_t AddFamily() {
    const int64_t account = AddFromAccount();
    const int64_t patient = AddFromPatient(account, {.chartno = "A1"});
    AddFromPatient(account, {.fname = "GONE", .chartno = "A2", .deleteDate = 20200101});
    const int64_t recall = AddFromRecall(patient);
    AddFromRecall(patient);
    Record note(Kind::TreatmentNote);
    note.Set(col::TNOT_RCLID, recall);
    note.Set(col::TNOT_TEXT, "call first");
    Insert(from(), note);
    AddNote(from(), patient, "first");
    // The empty note exists to be left out: it makes the FROM count (3) differ from the count
    // added (2).
    AddNote(from(), patient, "");
    AddNote(from(), patient, "third");
    // The patient that moves, so that a test can hang further rows on it after the run.
    return patient;
  }
  // Returns a reference into the result, so the result must outlive it. For a kind that is not
  // there it records a failure and returns a static empty count, which lets the caller go on
  // without a dangling reference.
  const KindCount& CountOf(const Verification& result, Kind kind) {
    for (const KindCount& count : result.counts) {
      if (count.kind == kind) return count;
    }
    static const KindCount none{};
    ADD_FAILURE() << Describe(kind).name << " not counted";
    return none;
  }
  StartIds Start() {
    StartIds ids;
    std::string error;
    EXPECT_TRUE(ReadStartIds(into(), &ids, &error)) << error;
    return ids;
  }

 private:
  // gtest builds a new fixture for each test, so the dates start again from 20240101 every time.
  long recalls_ = 0;
};

TEST_F(VerifyRunTest, AMergeThatCopiedEverythingVerifiesCleanWithEveryFromRowAccountedFor) {
  // The verification must overlook this note on both sides: it is no orphan of the run, and INTO's
  // count of patient notes beyond the start stays 2 although the table holds 3.
  AddNote(into(), 4242, "an orphan of the office's own, from before the run");
  AddFamily();
  Run();
  EXPECT_EQ(outcome, TaskOutcome::Completed);
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
  // The next line dereferences the optional, so a missing verification has to end the test here.
  ASSERT_TRUE(ctx().Facts.verification.has_value());
  const Verification& result = *ctx().Facts.verification;
  EXPECT_TRUE(result.sound()) << testing::PrintToString(result.problems);
  EXPECT_TRUE(result.countsChecked);
  struct Expected {
    Kind kind;
    long fromRows;
    KindTally tally;
  };
  // In each row the tally adds up to the FROM rows, the rule the count check enforces: patient
  // notes 2 added + 1 left out = 3.
  const Expected expected[] = {
      {Kind::Patient, 2, {.added = 1, .leftOut = 1}},  // the deleted one is left out
      {Kind::Recall, 2, {.added = 2}},
      {Kind::TreatmentNote, 1, {.added = 1}},
      {Kind::PatientNote, 3, {.added = 2, .leftOut = 1}},  // the empty note is left out
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(Describe(e.kind).name);
    const KindCount& count = CountOf(result, e.kind);
    EXPECT_EQ(count.fromRows, e.fromRows);
    EXPECT_EQ(count.tally, e.tally);
    // Only added rows may turn up in INTO; left-out ones count on the FROM side alone. For
    // patients that is 2 FROM rows but 1 INTO row.
    EXPECT_EQ(count.intoRows, e.tally.added);
  }
  EXPECT_EQ(CountOf(result, Kind::Account).fromRows, -1);  // shown, not counted
  EXPECT_TRUE(Logged("VERIFY : SOUND : "));
  EXPECT_EQ(ctx().Facts.accountsMerged, 1);
  const auto& phases = ctx().Facts.phases;
  ASSERT_EQ(phases.size(), 3u);
  EXPECT_EQ(phases[0].first, "Prepare");
  EXPECT_EQ(phases[1].first, "Accounts");
  EXPECT_EQ(phases[2].first, "Verification");
}

// First lets a sound merge finish, then adds one row on each side and repeats the checks by hand
// with the run's own counters, so the only differences are those two rows.
TEST_F(VerifyRunTest, ACountThatDoesNotAddUpAndRowsTheRunDidNotCountAreNamed) {
  // Read before the run, so that the rows the merge adds lie beyond these ids.
  const StartIds start = Start();
  const int64_t patient = AddFamily();
  Run();
  ASSERT_TRUE(ctx().Facts.verification && ctx().Facts.verification->sound());

  // A FROM recall that no transfer saw, and an INTO note that no transfer
  // counted.
  AddFromRecall(patient);
  // Patient 1 is the one the merge has just added, so the owner check has nothing to say and only
  // the count check may object.
  AddNote(into(), 1, "written behind the run's back");
  RunReach reach;
  RunJournal journal(into());
  // The journal supplies what this run reached, looked up by its id, because the check has to know
  // which patients moved before it can count their FROM rows.
  ReadRunReach(journal, ctx().Start.runId, &reach);
  Verification result;
  VerifyOwners(into(), start, &result);
  VerifyCounts(&from(), ShapeOf(ctx()), ctx().Counters, reach, &result);
  const std::string all = testing::PrintToString(result.problems);
  // Two recalls from AddFamily plus the late one make 3, while the counters still say 2.
  EXPECT_NE(all.find("PATRCL: the moved patients have 3 FROM row(s), the run accounts for 2 (added 2, duplicates 0, "
                     "not written 0, left out 0)"),
            std::string::npos)
      << all;
  // Besides the total, the check names the patient whose rows do not add up, so the recall fault
  // alone gives two of the three problems.
  EXPECT_NE(all.find("PATRCL: FROM patient " + std::to_string(patient) + " (INTO patient "), std::string::npos) << all;
  // Two notes added by the run and one written afterwards.
  EXPECT_NE(all.find("PATNOTE: INTO holds 3 row(s) beyond its start, the run added 2"), std::string::npos) << all;
  EXPECT_EQ(result.problems.size(), 3u) << all;
}

TEST_F(VerifyRunTest, AKindWithoutFromRowsOfWhichTheRunCountsOneIsNamed) {
  Choose({Task::Tier1, Task::Tier2});
  AddFamily();
  Run();
  ASSERT_TRUE(ctx().Facts.verification && ctx().Facts.verification->sound());
  // Makes sure the count starts from nothing, so that the 1 in the message can only come from the
  // line below.
  ASSERT_EQ(ctx().Counters.Of(Kind::Appointment), KindTally{});

  // Changes the counter and no row. A check that skipped kinds with no FROM rows would miss it: 0
  // rows against 1 accounted for must be named too.
  ++ctx().Counters.Of(Kind::Appointment).added;
  RunReach reach;
  RunJournal journal(into());
  ReadRunReach(journal, ctx().Start.runId, &reach);
  Verification result;
  VerifyCounts(&from(), ShapeOf(ctx()), ctx().Counters, reach, &result);
  const std::string all = testing::PrintToString(result.problems);
  EXPECT_NE(all.find("PATAPT: the moved patients have 0 FROM row(s), the run accounts for 1 (added 1, duplicates 0, "
                     "not written 0, left out 0)"),
            std::string::npos)
      << all;
}

// A clash of numbers does not stop the merge: all rows are copied, and only the check at the end
// turns the outcome to Unsound. The operator gets one message covering both the completion and the
// problem.
TEST_F(VerifyRunTest, AChartNumberGivenTwiceMakesTheMergeUnsoundAndItSaysSo) {
  // Chart numbers kept as they are: the FROM patient's is taken in INTO.
  ctx().ChartMode = 2;
  AddIntoPatient(AddIntoAccount(), {.chartno = "A1"});
  AddFamily();
  Run();
  EXPECT_EQ(outcome, TaskOutcome::Unsound);
  ASSERT_EQ(op.told.size(), 1u);
  EXPECT_EQ(op.told[0],
            "Merge Completed!\nVerification found 1 problem(s) in INTO; the run log and the run report name each one.");
  // The log holds the problem text itself, so the quotes around A1 are plain here, without the
  // backslashes PrintToString adds.
  EXPECT_TRUE(Logged("*** VERIFY : 1 chart number(s) of PATIENT are carried more than once: \"A1\" 2 times"));
  EXPECT_TRUE(Logged("VERIFY : 1 PROBLEM(S) : "));
}

TEST_F(VerifyRunTest, AnAddedDocumentWhoseFileIsMissingIsNamed) {
  const StartIds start = Start();
  // Ends in a slash because the patient's folder name is joined straight on to it, as in the path
  // expected below.
  const std::string folder = dir.File("docs/");
  const int64_t patient = AddIntoPatient(AddIntoAccount(), {.chartno = "1"});
  ASSERT_TRUE(MakeDir(dir.File("docs")));
  ASSERT_TRUE(MakeDir(dir.File("docs/" + std::to_string(patient))));
  ASSERT_TRUE(WriteTextFile(dir.File("docs/" + std::to_string(patient) + "/there.pdf"), "%PDF"));
  int64_t gone = 0;
  // gone.pdf must stay last: `gone` is overwritten on each pass and so ends up as the id of the
  // last document, the one whose file was never written.
  for (const char* name : {"there.pdf", "gone.pdf"}) {
    Record document(Kind::Document);
    document.Set(col::DDOC_PATID, patient);
    document.Set(col::DDOC_FILENAME, name);
    gone = Insert(into(), document);
  }
  Verification result;
  VerifyDocumentFiles(into(), start, folder, true, &result);
  EXPECT_EQ(result.documentsChecked, 2);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_NE(result.problems[0].find("1 document row(s) of DMDOC name a file that is not there: DMDOC " +
                                    std::to_string(gone) + " names " + folder + std::to_string(patient) + "/gone.pdf"),
            std::string::npos)
      << result.problems[0];
}

// Runs the check on its own, with no merge before it. With no earlier run in the journal there is
// no start to measure from, so rows of any age are checked and no counts are compared.
TEST_F(VerifyRunTest, TheVerifyTaskAloneChecksEveryRowOfIntoWithoutAJournal) {
  const int64_t account = AddIntoAccount();
  AddIntoPatient(account, {.chartno = "7"});
  const int64_t twice = AddIntoPatient(account, {.chartno = "7"});
  const int64_t orphan = AddNote(into(), 4242, "orphan");
  EXPECT_EQ(RunVerification(ctx()), TaskOutcome::Unsound);
  ASSERT_TRUE(ctx().Facts.verification.has_value());
  const Verification& result = *ctx().Facts.verification;
  EXPECT_EQ(result.scope, "every row of INTO (its run journal names no earlier run)");
  EXPECT_FALSE(result.countsChecked);
  // The chart number "7" carried twice and the note whose patient 4242 is missing.
  EXPECT_EQ(result.problems.size(), 2u) << testing::PrintToString(result.problems);
  EXPECT_EQ(op.told, std::vector<std::string>{
                         "Verification found 2 problem(s) in INTO; the run log and the run report name each one."});
  const auto lines = LogLines();
  // front() and back() need a line to be there, and two show that start and end are separate
  // lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), " START Verify");
  EXPECT_EQ(lines.back(), " END   Verify");

  // Empties what the first check left behind, so the message and outcome below can come only from
  // the second.
  op.told.clear();
  ctx().Facts.Clear();
  // Deletes just the two offending rows. Both statements must succeed, or the second check would
  // still find a problem for the wrong reason.
  ASSERT_TRUE(into().dbExecute(into().Prefixed("DELETE FROM %sPATIENT WHERE PAT_ID = ?"), {twice}) &&
              into().dbExecute(into().Prefixed("DELETE FROM %sPATNOTE WHERE PNOT_ID = ?"), {orphan}));
  EXPECT_EQ(RunVerification(ctx()), TaskOutcome::Completed);
  EXPECT_EQ(op.told, std::vector<std::string>{"Verification: INTO is sound."});
}

}  // namespace
}  // namespace tessel::test
