// Run Fix 2: the chart notes, alerts and treatments of a matched patient, filed
// by an earlier merge under the FROM patient's chart patient, back under the
// INTO patient's own.
#include "repair/run_fix2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/run_journal.h"
#include "tests/repair/repair_fixture.h"

namespace tessel::test {
namespace {

// A FROM patient, the INTO patient it was merged into, and the INTO chart
// rows the earlier merge left under the FROM chart patient number (and some
// that are right, or not the patient's, as controls).
struct Pair {
  // The from ids are rows of the FROM practice, the others rows of INTO. A chart patient of 0
  // means the patient has none.
  int64_t fromAccount = 0, fromPatient = 0, intoPatient = 0;
  int64_t fromChart = 0, intoChart = 0;
  std::string intoChartNo;
  int64_t wrongNote = 0, rightNote = 0;
  // Only movedAlert may move. The FROM alert with the time of flaggedAlert is flagged, and
  // otherTimeAlert has a time that no FROM alert has.
  int64_t movedAlert = 0, flaggedAlert = 0, otherTimeAlert = 0;
  // The mark and treatmentNote hang on movedTreatment and must go where it goes. deletedTreatment
  // is misfiled too, but its claim treatment carries a deletion date, so it stays.
  int64_t movedTreatment = 0, mark = 0, treatmentNote = 0, deletedTreatment = 0, rightTreatment = 0;
};

struct PairFields {
  std::string fname = "ANNA";
  bool intoHasChart = true;
  bool fromHasChart = true;
  long fromDeleted = 0;
};

class RunFix2Test : public RepairTest {
 protected:
  // With ten INTO chart patients in place, the first pair gets FROM number 1 and INTO number 11.
  // Without them both would be 1, and a repaired row would look the same as a misfiled one.
  RunFix2Test() {
    // INTO numbers its chart patients past FROM's: a FROM number is some
    // other INTO patient's.
    AddChartPatients(into(), 10);
    Choose({Task::RunFix2});
  }

  // `ltime` holds the id of the chart treatment the note belongs to, or 0 for a note that stands
  // alone.
  int64_t AddChartNote(long chartPatient, long ltime = 0) {
    Record note(Kind::ChartNote);
    note.Set(col::NOTES2_PId, chartPatient);
    note.Set(col::NOTES2_LTime, ltime);
    note.Set(col::NOTES2_Text, "chart note");
    return Insert(into(), note);
  }
  // This link is what ties a chart note to a patient whatever chart number the note is filed
  // under.
  void AddPatientNote(int64_t patient, int64_t chartNote) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_COMMENT, "note");
    note.Set(col::PNOT_N2AUTODEC, chartNote);
    Insert(into(), note);
  }
  // Takes the database because FROM needs alerts as well: an INTO alert is recognised by the FROM
  // alert it was copied from.
  static int64_t AddAlert(GenDB& db, long chartPatient, long time, long flag = 0) {
    Record alert(Kind::ChartAlert);
    alert.Set(col::ALERTP2_PId, chartPatient);
    alert.Set(col::ALERTP2_Time, time);
    alert.Set(col::ALERTP2_Flag, flag);
    alert.Set(col::ALERTP2_Text, "alert");
    return Insert(db, alert);
  }
  int64_t AddChartTreatment(long chartPatient) {
    Record treatment(Kind::ChartTreatment);
    treatment.Set(col::TREATME2_PId, chartPatient);
    treatment.Set(col::TREATME2_Days, 20230101);
    treatment.Set(col::TREATME2_Status, 3);
    return Insert(into(), treatment);
  }
  // `link` is the id of a chart treatment, with 0 for none. `deleted` is a date, with 0 for a
  // treatment still in force.
  void AddClaimTreatment(int64_t claim, int64_t link, long deleted = 0) {
    Record treatment(Kind::ClaimTreatment);
    treatment.Set(col::CTRT_PCLMID, claim);
    treatment.Set(col::CTRT_DATE, 20230101);
    treatment.Set(col::CTRT_CODE, "01101");
    treatment.Set(col::CTRT_TOOTH, "11");
    treatment.Set(col::CTRT_DEL_DATE, deleted);
    treatment.Set(col::ctrt_t2autodec, link);
    Insert(into(), treatment);
  }

  Pair AddDamagedPair(const PairFields& given = {}) {
    Pair p;
    const std::string n = std::to_string(++pairs_);
    p.fromChart = given.fromHasChart ? AddChartPatients(from(), 1) : 0;
    p.intoChart = given.intoHasChart ? AddChartPatients(into(), 1) : 0;
    p.intoChartNo = "I" + n;
    p.fromAccount = AddAccount(from(), "SMITH" + n);
    p.fromPatient = AddPatient(from(), p.fromAccount,
                               {.fname = given.fname, .chartno = "F" + n, .deleteDate = given.fromDeleted,
                                .p2autodec = p.fromChart});
    AddAlert(from(), static_cast<long>(p.fromChart), 111);
    AddAlert(from(), static_cast<long>(p.fromChart), 222, 1);
    p.intoPatient = AddPatient(into(), AddAccount(into(), "SMITH" + n),
                               {.fname = given.fname, .chartno = p.intoChartNo, .p2autodec = p.intoChart});

    p.wrongNote = AddChartNote(static_cast<long>(p.fromChart));
    p.rightNote = AddChartNote(static_cast<long>(p.intoChart));
    AddPatientNote(p.intoPatient, p.wrongNote);
    AddPatientNote(p.intoPatient, p.rightNote);

    p.movedAlert = AddAlert(into(), static_cast<long>(p.fromChart), 111);
    p.flaggedAlert = AddAlert(into(), static_cast<long>(p.fromChart), 222);
    p.otherTimeAlert = AddAlert(into(), static_cast<long>(p.fromChart), 999);

    Record claim(Kind::Claim);
    claim.Set(col::PCLM_PATID, p.intoPatient);
    const int64_t claimId = Insert(into(), claim);
    p.movedTreatment = AddChartTreatment(static_cast<long>(p.fromChart));
    Record mark(Kind::ChartMark);
    mark.Set(col::GRAPHP2_PId, p.fromChart);
    mark.Set(col::GRAPHP2_TxId, p.movedTreatment);
    p.mark = Insert(into(), mark);
    p.treatmentNote = AddChartNote(static_cast<long>(p.fromChart), static_cast<long>(p.movedTreatment));
    p.deletedTreatment = AddChartTreatment(static_cast<long>(p.fromChart));
    p.rightTreatment = AddChartTreatment(static_cast<long>(p.intoChart));
    AddClaimTreatment(claimId, p.movedTreatment);
    AddClaimTreatment(claimId, p.movedTreatment);  // a second link to the same chart treatment
    AddClaimTreatment(claimId, 9999);              // its chart treatment is gone
    AddClaimTreatment(claimId, p.deletedTreatment, 20230202);
    AddClaimTreatment(claimId, 0);
    AddClaimTreatment(claimId, p.rightTreatment);
    return p;
  }

  // Reads the chart patient number a row is filed under now. It gives -1 when the row is gone,
  // which equals neither a real number nor the 0 of a missing chart patient.
  int64_t ChartOf(Kind kind, int64_t id) {
    const Record row = OneRow(into(), kind, std::string(Describe(kind).IdColumn()) + " = ?", {id});
    // The number is in column 1 for alerts, treatments and marks; chart notes have it elsewhere
    // and use their named column.
    return row.valid() ? row.LongAt(kind == Kind::ChartNote ? static_cast<size_t>(col::NOTES2_PId) : 1) : -1;
  }

  // Whether each chart row of the pair is under the INTO chart patient
  // (repaired) or still where the earlier merge left it; the controls never move.
  void ExpectRepaired(const Pair& p, bool repaired) {
    const int64_t moved = repaired ? p.intoChart : p.fromChart;
    EXPECT_EQ(ChartOf(Kind::ChartNote, p.wrongNote), moved);
    EXPECT_EQ(ChartOf(Kind::ChartAlert, p.movedAlert), moved);
    EXPECT_EQ(ChartOf(Kind::ChartTreatment, p.movedTreatment), moved);
    EXPECT_EQ(ChartOf(Kind::ChartMark, p.mark), moved);
    EXPECT_EQ(ChartOf(Kind::ChartNote, p.treatmentNote), moved);

    EXPECT_EQ(ChartOf(Kind::ChartNote, p.rightNote), p.intoChart);
    // The INTO copy itself has no flag. It stays because of the flag on the FROM alert with the
    // same time.
    EXPECT_EQ(ChartOf(Kind::ChartAlert, p.flaggedAlert), p.fromChart);
    EXPECT_EQ(ChartOf(Kind::ChartAlert, p.otherTimeAlert), p.fromChart);
    EXPECT_EQ(ChartOf(Kind::ChartTreatment, p.deletedTreatment), p.fromChart);
    EXPECT_EQ(ChartOf(Kind::ChartTreatment, p.rightTreatment), p.intoChart);
  }

  // The lines a real run logs for a repaired pair.
  std::vector<std::string> ExpectedLines(const Pair& p) {
    // The order is part of the check: notes, alerts, then treatments. The moved mark and treatment
    // note get no line of their own, and the second link to the moved treatment adds none. The
    // first name is fixed, so this fits pairs named ANNA.
    const std::string old = std::to_string(p.fromChart), to = std::to_string(p.intoChart);
    return {" CHECKING " + std::to_string(p.fromAccount) + " SMITH,ANNA " + p.intoChartNo + "  " +
                std::to_string(p.intoPatient) + " " + to + " ",
            " Found NOTES2  " + std::to_string(p.wrongNote) + ": changing " + old + " to " + to,
            " Found ALERTP2 " + std::to_string(p.movedAlert) + ": changing " + old + " to " + to,
            " Found Treatme2 " + std::to_string(p.movedTreatment) + ": changing " + old + " to " + to,
            p.intoChartNo + " NO Treatme2 Link: 9999 20230101 01101 11"};
  }

  // Lines with other beginnings are left out and so go unchecked here. `first` skips the lines of
  // an earlier run in the same log.
  std::vector<std::string> RepairLines(size_t first = 0) const {
    return LinesStartingWith({"CHECKING", "Found", "NO Treatme2", "*** NO CHART", "*** NOT WRITTEN"}, first);
  }

 private:
  int pairs_ = 0;
};

TEST_F(RunFix2Test, PutsAMatchedPatientsChartRowsUnderItsOwnChartPatientAndLogsEachChange) {
  const Pair p = AddDamagedPair();
  // INTO's copy of a patient an earlier merge added as new: never matched,
  // never repaired here, even with the same name and chart rows under the
  // same FROM number.
  const int64_t traced =
      AddPatient(into(), AddAccount(into()), {.fname = "ANNA", .chartno = "T1", .oldhscnum = "1", .p2autodec = 3});
  // Filed under the very number the pass replaces for the matched patient. An update by chart
  // number alone, without going through the patient's links, would move this note too.
  const int64_t tracedNote = AddChartNote(static_cast<long>(p.fromChart));
  AddPatientNote(traced, tracedNote);

  RunFix2(ctx());

  ExpectRepaired(p, true);
  EXPECT_EQ(ChartOf(Kind::ChartNote, tracedNote), p.fromChart);
  EXPECT_EQ(RepairLines(), ExpectedLines(p));
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(lines.front(), " START FIX 2");
  EXPECT_EQ(lines.back(), " END   FIX 2");
  EXPECT_TRUE(Logged(p.intoChartNo + " *** PATIENT MATCH 1 : FROM ANNA SMITH 19800101 1 MAIN ST TO: "));
  EXPECT_EQ(ctx().Counters.MergedCount, 1);
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
  EXPECT_EQ(op.meter.title, "Merging Data...Please wait...");
  EXPECT_EQ(op.meter.total, 1);
  EXPECT_TRUE(op.meter.closed);

  // A second pass finds nothing left to change.
  const size_t before = LogLines().size();
  RunFix2(ctx());
  // Asks for "Found" lines alone, because the dead link 9999 is still there and may be reported
  // again.
  EXPECT_EQ(LinesStartingWith({"Found"}, before), std::vector<std::string>{});
}

TEST_F(RunFix2Test, ReportInfoChangesNothingAndLogsTheLinesOfARealRun) {
  const Pair p = AddDamagedPair();
  // Taken before the report, so that a change to any row of any table would show, not just to the
  // chart rows.
  const std::vector<Record> before = Dump(into());
  Choose({Task::RunFix2, Task::ReportInfo});
  RunFix2(ctx());
  EXPECT_EQ(Dump(into()), before);
  const std::vector<std::string> preview = RepairLines();
  // Nothing is written in a report, so the second link still finds the treatment under its old
  // number. The line must appear once all the same, or the report would differ from a real run.
  EXPECT_EQ(preview, ExpectedLines(p));
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});

  Choose({Task::RunFix2});
  const size_t realRun = LogLines().size();
  RunFix2(ctx());
  ExpectRepaired(p, true);
  // Both runs must give identical lines, which is what makes the report a true preview.
  EXPECT_EQ(RepairLines(realRun), preview);
}

// Here the new number would be 0. Changing the rows to it would lose the one chart number they
// have, so the whole practice must stay as it was, treatments included.
TEST_F(RunFix2Test, WithoutAnIntoChartPatientNothingIsCutOff) {
  const Pair p = AddDamagedPair({.intoHasChart = false});
  const std::vector<Record> before = Dump(into());
  RunFix2(ctx());
  EXPECT_EQ(Dump(into()), before);
  EXPECT_EQ(RepairLines(), (std::vector<std::string>{
                               " CHECKING " + std::to_string(p.fromAccount) + " SMITH,ANNA I1  " +
                                   std::to_string(p.intoPatient) + " 0 ",
                               "I1 *** NO CHART PATIENT : chart notes and alerts left as they are",
                               "I1 NO Treatme2 Link: 9999 20230101 01101 11",
                           }));
}

// Notes and treatments are found through the patient's own links, so the old number 0 does no
// harm. Alerts are found by chart number and time, and 0 says nothing about whose they are.
TEST_F(RunFix2Test, AlertsUnderNoChartPatientStayWhenTheFromPatientHasNone) {
  const Pair p = AddDamagedPair({.fromHasChart = false});
  RunFix2(ctx());
  // Everything the earlier merge filed under 0 is no one's: the notes and
  // treatments of the patient itself follow it, the alerts under 0 stay.
  EXPECT_EQ(ChartOf(Kind::ChartNote, p.wrongNote), p.intoChart);
  EXPECT_EQ(ChartOf(Kind::ChartTreatment, p.movedTreatment), p.intoChart);
  // FROM has an unflagged alert under 0 with the same time 111, so a plain comparison would match.
  // The pass has to leave out 0 explicitly.
  EXPECT_EQ(ChartOf(Kind::ChartAlert, p.movedAlert), 0);
  EXPECT_EQ(LinesStartingWith({"Found ALERTP2"}), std::vector<std::string>{});
}

TEST_F(RunFix2Test, ADeletedFromPatientIsLeftAlone) {
  const Pair p = AddDamagedPair({.fromDeleted = 20240101});
  RunFix2(ctx());
  ExpectRepaired(p, false);
  EXPECT_EQ(LinesStartingWith({"CHECKING"}), std::vector<std::string>{});
  EXPECT_EQ(ctx().Counters.MergedCount, 0);
}

TEST_F(RunFix2Test, AccIdRepairsThatAccountAlone) {
  const Pair first = AddDamagedPair({.fname = "ANNA"});
  const Pair second = AddDamagedPair({.fname = "BETH"});
  // The constructor's Choose has already made the context, so this works only if the pass reads
  // AccId when it runs.
  WriteIni("[TESSEL]\nAccId=" + std::to_string(second.fromAccount) + "\n");
  RunFix2(ctx());
  ExpectRepaired(first, false);
  ExpectRepaired(second, true);
  EXPECT_EQ(LinesStartingWith({"CHECKING"}).size(), 1u);
  // FROM has two accounts, but the meter counts just the one chosen.
  EXPECT_EQ(op.meter.total, 1);
}

// Cancel is read once per account, after the meter advances: the accounts
// before it are repaired, the one it falls on and the rest are not.
TEST_F(RunFix2Test, CancelOnTheFirstAccountRepairsNothingAndEndsWithFixCompleted) {
  op.cancelAfter = 1;
  const Pair first = AddDamagedPair({.fname = "ANNA"});
  const Pair second = AddDamagedPair({.fname = "BETH"});
  RunFix2(ctx());
  ExpectRepaired(first, false);
  ExpectRepaired(second, false);
  // The complete log: with no CHECKING line, the first account was not even looked at.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{" START FIX 2", " Merge Cancelled", " END   FIX 2"}));
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

TEST_F(RunFix2Test, CancelOnTheSecondAccountKeepsTheFirstRepaired) {
  // The first reading lets account one through and the second stops the pass, so the work done
  // before a cancel is kept.
  op.cancelAfter = 2;
  const Pair first = AddDamagedPair({.fname = "ANNA"});
  const Pair second = AddDamagedPair({.fname = "BETH"});
  RunFix2(ctx());
  ExpectRepaired(first, true);
  ExpectRepaired(second, false);
  EXPECT_TRUE(Logged("Merge Cancelled"));
  EXPECT_EQ(LogLines().back(), " END   FIX 2");
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

// A refused update leaves the whole patient as it was, for the next pass;
// the pass goes on with the other patients.
TEST_F(RunFix2Test, ARefusedUpdateIsLoggedAsNotWrittenAndRollsThePatientBack) {
  const Pair p = AddDamagedPair();
  const Pair other = AddDamagedPair({.fname = "BETH"});
  RefuseUpdates(into(), "TREATME2", "NEW.TREATME2_AutoDec = " + std::to_string(p.movedTreatment),
                "treatment refused by test");
  RunFix2(ctx());
  ExpectRepaired(p, false);
  ExpectRepaired(other, true);
  EXPECT_TRUE(Logged(p.intoChartNo + " *** PATIENT ROLLED BACK"));
  const std::string treatmentLine = "Found Treatme2 " + std::to_string(p.movedTreatment);
  EXPECT_EQ(LinesStartingWith({treatmentLine.c_str()}), std::vector<std::string>{});
  const std::string refused = p.intoChartNo + " *** NOT WRITTEN : TREATME2 " + std::to_string(p.movedTreatment) +
                              ": changing " + std::to_string(p.fromChart) + " to " + std::to_string(p.intoChart) +
                              " : ";
  const std::vector<std::string> failures = LinesStartingWith({"*** NOT WRITTEN"});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind(refused, 0), 0u) << failures[0];
  EXPECT_NE(failures[0].find("treatment refused by test"), std::string::npos) << failures[0];
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

// The chart treatment moved but INTO refused its marks: none of the patient
// is kept, and once INTO takes the update the next pass repairs it whole.
TEST_F(RunFix2Test, APatientWhoseMarksAreRefusedIsRepairedWholeByTheNextPass) {
  const Pair p = AddDamagedPair();
  RefuseUpdates(into(), "GRAPHP2", "NEW.GRAPHP2_AutoDec = " + std::to_string(p.mark), "mark refused by test");
  RunFix2(ctx());
  ExpectRepaired(p, false);
  EXPECT_TRUE(Logged(p.intoChartNo + " *** PATIENT ROLLED BACK"));

  const std::string table = into().dbTablePrefix() + "GRAPHP2";
  ASSERT_TRUE(into().dbExecute(into().Engine() == "postgresql" ? "DROP TRIGGER refuse_update_GRAPHP2 ON " + table
                                                               : std::string("DROP TRIGGER refuse_update_GRAPHP2")))
      << into().LastError();
  RunFix2(ctx());
  ExpectRepaired(p, true);
}

// An earlier pass moved the chart treatment and left its marks and notes
// behind: they follow it now.
TEST_F(RunFix2Test, TheMarksAndNotesOfATreatmentThatIsRightAlreadyFollowIt) {
  const Pair p = AddDamagedPair();
  ASSERT_TRUE(into().dbExecute("UPDATE TREATME2 SET TREATME2_PId = ? WHERE TREATME2_AutoDec = ?",
                               {p.intoChart, p.movedTreatment}));
  RunFix2(ctx());
  ExpectRepaired(p, true);
  EXPECT_EQ(LinesStartingWith({"Found Treatme2"}), std::vector<std::string>{});
}

// Only the INTO alerts a merge of this FROM added (beyond the start of its
// run in the journal) that are copies of a FROM alert move: an INTO
// patient's own alert of the same time, and one older than the merge, stay.
TEST_F(RunFix2Test, TheAlertsPassMovesOnlyCopiesOfTheFromAlertsThatAMergeAdded) {
  Pair p = AddDamagedPair();
  const int64_t older = AddAlert(into(), static_cast<long>(p.fromChart), 111);
  const int64_t own = AddAlert(into(), static_cast<long>(p.fromChart), 111);
  ASSERT_TRUE(into().dbExecute("UPDATE ALERTP2 SET ALERTP2_AutoDec = 1000 WHERE ALERTP2_AutoDec = ?", {p.movedAlert}));
  ASSERT_TRUE(into().dbExecute("UPDATE ALERTP2 SET ALERTP2_AutoDec = 1001, ALERTP2_Text = 'own alert' "
                               "WHERE ALERTP2_AutoDec = ?",
                               {own}));
  p.movedAlert = 1000;
  std::string error;
  ASSERT_TRUE(RunJournal(into()).Ensure(&error)) << error;
  Record run(Kind::JournalRun);
  run.Set(col::TRUN_FROM, "a FROM practice");
  run.Set(col::TRUN_START_IDS, "ALERTP2=999");
  Insert(into(), run);
  RunFix2(ctx());

  ExpectRepaired(p, true);
  EXPECT_EQ(ChartOf(Kind::ChartAlert, older), p.fromChart);
  EXPECT_EQ(ChartOf(Kind::ChartAlert, 1001), p.fromChart);
}

TEST_F(RunFix2Test, AFailingDatabaseUndoesThePatientItHitAndStopsThePass) {
  const Pair first = AddDamagedPair({.fname = "ANNA"});
  const Pair second = AddDamagedPair({.fname = "BETH"});
  // The second patient's notes and alerts are changed before its chart marks fail.
  FailStorageOn(into(), "UPDATE", "GRAPHP2", "NEW.GRAPHP2_AutoDec = " + std::to_string(second.mark));
  // The failure falls on the second patient, so the pass has a finished patient behind it and a
  // half-repaired one in hand.
  RunFix2(ctx());

  ExpectRepaired(first, true);
  // Each patient is undone as a whole: the notes and alerts already changed for the second are
  // back under the FROM number, while the first keeps its repair.
  ExpectRepaired(second, false);
  EXPECT_TRUE(Logged(second.intoChartNo + " *** PATIENT ROLLED BACK"));
  EXPECT_TRUE(Logged("*** FIX STOPPED : Patient " + second.intoChartNo + " could not be repaired: "));
  EXPECT_EQ(LogLines().back(), " END   FIX 2");
  ASSERT_EQ(op.told.size(), 1u);
  // Unlike a refused record or a cancel, a broken database must not end in "Fix Completed!". The
  // operator is told once, and the text after the colon is left open.
  EXPECT_EQ(op.told[0].rfind("The fix stopped: ", 0), 0u) << op.told[0];
  EXPECT_TRUE(op.meter.closed);
}

}  // namespace
}  // namespace tessel::test
