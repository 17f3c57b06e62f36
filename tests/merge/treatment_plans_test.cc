// Treatment plans of moved patients: what a plan keeps that a claim does
// not, duplicates of a matched patient, plan notes and plan treatment notes,
// and the chart copies of plan treatments under TIER 3.
#include <gtest/gtest.h>

#include <string>

#include "tests/merge/chart_fixture.h"

namespace tessel::test {
namespace {

// Returns the new row's id for use as the owner of treatments and notes. The amount is in cents:
// 98500 shows as "$   985.00" in the log lines expected below. Date, producer and amount are the
// same for every plan, so plans differ only in text and kind.
int64_t AddPlan(GenDB& db, int64_t patient, const std::string& text, char kind = 'T') {
  Record plan(Kind::TreatmentPlan);
  plan.Set(col::PTXP_PATID, patient);
  plan.Set(col::PTXP_TEXT, text);
  plan.Set(col::PTXP_KIND, kind);
  plan.Set(col::PTXP_DATE, 20240601);
  plan.Set(col::PTXP_PRODUCER, "01");
  plan.Set(col::PTXP_AMOUNT, 98500);
  return Insert(db, plan);
}

// A test names only the fields it is about. Two treatments built from the defaults are alike in
// code, status and tooth, which the duplicate test relies on.
struct PlanTreatmentFields {
  std::string code = "27211";
  std::string status = "A";
  std::string tooth = "16";
  long deleted = 0;
  int64_t chartLink = 0;
};

int64_t AddPlanTreatment(GenDB& db, int64_t plan, const PlanTreatmentFields& given) {
  Record treatment(Kind::PlanTreatment);
  treatment.Set(col::TTRT_TXPID, plan);
  // Unlike any plan's text on purpose: a copied treatment is expected to carry its plan's text, so
  // "OWN" turning up in INTO would show that it was taken over unchanged.
  treatment.Set(col::TTRT_TEXT, "OWN");
  treatment.Set(col::TTRT_PRODUCER, "01");
  treatment.Set(col::TTRT_FULLPROD, "D01");
  treatment.Set(col::TTRT_DATE, 20240601);
  treatment.Set(col::TTRT_STATUS, given.status);
  treatment.Set(col::TTRT_CODE, given.code);
  treatment.Set(col::TTRT_TOOTH, given.tooth);
  // Each of the five fields gets 10 plus its own column index, so no two values are alike and a
  // swapped or dropped column shows. The loop needs the five columns to lie next to each other.
  for (size_t i = col::TTRT_FIELD1; i <= col::TTRT_FIELD5; ++i) treatment.SetAt(i, int64_t{10} + static_cast<int64_t>(i));
  treatment.Set(col::TTRT_DEL_DATE, given.deleted);
  treatment.Set(col::ttrt_t2autodec, given.chartLink);
  return Insert(db, treatment);
}

// A note of a plan (treatment 0) or of one of its treatments.
int64_t AddPlanNote(GenDB& db, int64_t plan, int64_t treatment, const std::string& text, int64_t chartLink = 0) {
  Record note(Kind::TreatmentNote);
  // A treatment's note names its plan as well as its treatment, so the treatment id alone tells
  // the two sorts of note apart.
  note.Set(col::TNOT_PTXPID, plan);
  note.Set(col::TNOT_TTRTID, treatment);
  note.Set(col::TNOT_TEXT, text);
  note.Set(col::TNOT_N2AUTODEC, chartLink);
  return Insert(db, note);
}

class TreatmentPlansTest : public ChartMergeTest {};

// Three treatments go in and two are expected: statuses A and P both cross, the deleted one does
// not. Producer 01 and D01 must arrive as 05 and D05, and the owner ids must be INTO's.
TEST_F(TreatmentPlansTest, APlanKeepsItsTextAndItsTreatmentsTheirFieldsWhateverTheirStatus) {
  NewPatient();
  const int64_t plan = AddPlan(from(), fromPatient, "TP0042");
  AddPlanTreatment(from(), plan, {.status = "A"});
  AddPlanTreatment(from(), plan, {.status = "P"});
  AddPlanTreatment(from(), plan, {.deleted = 20240605});
  AddPlan(from(), fromPatient, "EMPTY");  // nothing in it: not copied
  Run();

  const Record intoPlan = OneRow(into(), Kind::TreatmentPlan, "1 = 1");
  // Stops the test here, since the field checks below mean nothing on a record that was not found.
  ASSERT_TRUE(intoPlan.valid());
  EXPECT_EQ(intoPlan.Text(col::PTXP_TEXT), "TP0042");
  EXPECT_EQ(intoPlan.Text(col::PTXP_PRODUCER), "05");
  EXPECT_EQ(intoPlan.Long(col::PTXP_PATID), OneRow(into(), Kind::Patient, "1 = 1").Id());
  EXPECT_EQ(intoPlan.Long(col::PTXP_AMOUNT), 98500);
  const auto treatments = Rows(into(), Kind::PlanTreatment);
  ASSERT_EQ(treatments.size(), 2u);
  for (const Record& treatment : treatments) {
    EXPECT_EQ(treatment.Long(col::TTRT_TXPID), intoPlan.Id());
    EXPECT_EQ(treatment.Text(col::TTRT_TEXT), "TP0042");
    EXPECT_EQ(treatment.Text(col::TTRT_PRODUCER), "05");
    EXPECT_EQ(treatment.Text(col::TTRT_FULLPROD), "D05");
    // Recomputes the numbers AddPlanTreatment put in, so the fields must arrive in the same
    // columns and unmapped.
    for (size_t i = col::TTRT_FIELD1; i <= col::TTRT_FIELD5; ++i) EXPECT_EQ(treatment.LongAt(i), 10 + static_cast<int64_t>(i));
  }
  EXPECT_EQ(CountRows(into(), "PATCLM"), 0);  // plans touch no claim number
}

// Covers three outcomes: TP1's only treatment is known, so the plan is a duplicate; TP2 has one
// known and one new, so it is copied with the new one alone; TP3 has no treatments and counts as a
// duplicate, which leaves its note without a home.
TEST_F(TreatmentPlansTest, AMatchedPatientsKnownPlansAndTreatmentsAreDuplicates) {
  MatchedPatient();
  const int64_t intoPlan = AddPlan(into(), intoPatient, "TP9");
  AddPlanTreatment(into(), intoPlan, {.code = "27211"});
  // Text and kind both differ from INTO's TP9, and the plan must still be a duplicate: its
  // treatments decide, not its own heading.
  const int64_t known = AddPlan(from(), fromPatient, "TP1", 'A');
  AddPlanTreatment(from(), known, {.code = "27211"});
  const int64_t partly = AddPlan(from(), fromPatient, "TP2");
  AddPlanTreatment(from(), partly, {.code = "27211"});
  AddPlanTreatment(from(), partly, {.code = "33111"});
  const int64_t bare = AddPlan(from(), fromPatient, "TP3");
  const int64_t bareNote = AddPlanNote(from(), bare, 0, "a note does not make a plan without treatments new");
  Run();

  const auto plans = Rows(into(), Kind::TreatmentPlan);
  // TP9, which was there before, and TP2. The ASSERT also guards the index below, which takes the
  // later row to be the copied one.
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1].Text(col::PTXP_TEXT), "TP2");
  const Record copied = OneRow(into(), Kind::PlanTreatment, "TTRT_TXPID = ?", {plans[1].Id()});
  EXPECT_EQ(copied.Text(col::TTRT_CODE), "33111");
  EXPECT_EQ(CountRows(into(), "TXNOTE"), 0);
  // The log shows FROM's own values: the treatment's text "OWN" and producer D01, not the plan's
  // text or the mapped D05.
  EXPECT_TRUE(Logged("F1 *** DUP TTRT : 20240601 OWN 27211 D01 A 16 "));
  EXPECT_TRUE(Logged("F1 *** DUP PROP : 20240601 TP1 01 A $   985.00"));
  EXPECT_TRUE(Logged("F1 *** DUP PROP : 20240601 TP3 01 T $   985.00"));
  EXPECT_TRUE(Logged("F1 *** NOTE LEFT OUT : TXNOTE " + std::to_string(bareNote) + " OF DUPLICATE PROP TP3"));
  EXPECT_EQ(ctx().Counters.Of(Kind::TreatmentNote).leftOut, 1);
}

TEST_F(TreatmentPlansTest, PlanNotesAndTreatmentNotesAreFiledUnderTheirOwnersWithTheirChartCopies) {
  NewPatient();
  const int64_t fromProcedure = AddProcedure(from(), "27211", 6, 2, 1);
  const int64_t chart = AddChartTreatment(from(), fromChart, fromProcedure, 1);
  AddChartMark(from(), fromChart, chart);
  const int64_t plan = AddPlan(from(), fromPatient, "TP7");
  // The link to the chart treatment is what brings the chart copy, its mark and its note into
  // play.
  const int64_t treatment = AddPlanTreatment(from(), plan, {.chartLink = chart});
  // The chart note is found only through its back link to the note; chart
  // notes of another chart patient, or of the patient but no treatment (a
  // patient note numbered alike), that point back the same way are not it.
  Record chartNote(Kind::ChartNote);
  chartNote.Set(col::NOTES2_PId, fromChart);
  chartNote.Set(col::NOTES2_LTime, chart);
  chartNote.Set(col::NOTES2_Text, "charted");
  // The note goes in before the chart note because the back link needs its id. Its own link, 9999,
  // is not the chart note's id, so following it forward would miss the chart note.
  const int64_t noteId = AddPlanNote(from(), plan, treatment, "treatment note", 9999);
  chartNote.Set(col::NOTES2_VnxId, noteId);
  // Copied after the back link is set, so both decoys point at the same note. They are inserted
  // before the right one, so taking the first row with that back link would pick a wrong one.
  Record notOurs = chartNote;
  notOurs.Set(col::NOTES2_Text, "not ours");
  notOurs.Set(col::NOTES2_PId, fromChart + 1);
  Insert(from(), notOurs);
  notOurs.Set(col::NOTES2_PId, fromChart);
  notOurs.Set(col::NOTES2_LTime, 0);
  Insert(from(), notOurs);
  Insert(from(), chartNote);
  AddPlanNote(from(), plan, 0, "plan note", 0);
  Run();

  const Record intoPlan = OneRow(into(), Kind::TreatmentPlan, "1 = 1");
  const Record intoTreatment = OneRow(into(), Kind::PlanTreatment, "1 = 1");
  const Record planNote = OneRow(into(), Kind::TreatmentNote, "TNOT_TTRTID = 0");
  EXPECT_EQ(planNote.Text(col::TNOT_TEXT), "plan note");
  EXPECT_EQ(planNote.Long(col::TNOT_PTXPID), intoPlan.Id());
  const Record treatmentNote = OneRow(into(), Kind::TreatmentNote, "TNOT_TTRTID <> 0");
  EXPECT_EQ(treatmentNote.Long(col::TNOT_TTRTID), intoTreatment.Id());
  EXPECT_EQ(treatmentNote.Long(col::TNOT_PTXPID), intoPlan.Id());
  // One sum checks both other owner columns: with ids that are never negative it is 0 only when
  // the note names neither a claim treatment nor a recall.
  EXPECT_EQ(treatmentNote.Long(col::TNOT_CTRTID) + treatmentNote.Long(col::TNOT_RCLID), 0);

  const Record copy = OneRow(into(), Kind::ChartTreatment, "1 = 1");
  // The link runs both ways, and each end must hold the other's new INTO id rather than the FROM
  // id it was copied with.
  EXPECT_EQ(intoTreatment.Long(col::ttrt_t2autodec), copy.Id());
  EXPECT_EQ(copy.Long(col::TREATME2_VnxId), intoTreatment.Id());
  EXPECT_EQ(copy.Long(col::TREATME2_Status), 1);
  EXPECT_EQ(OneRow(into(), Kind::ChartMark, "1 = 1").Long(col::GRAPHP2_TxId), copy.Id());
  // The FROM procedure is not in INTO: added.
  EXPECT_EQ(copy.Long(col::TREATME2_CodeId), OneRow(into(), Kind::Procedure, "Procedu2_Code = '27211'").Id());
  const Record intoChartNote = OneRow(into(), Kind::ChartNote, "1 = 1");
  EXPECT_EQ(intoChartNote.Text(col::NOTES2_Text), "charted");
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_LTime), copy.Id());
  EXPECT_EQ(treatmentNote.Long(col::TNOT_N2AUTODEC), intoChartNote.Id());
  // Keeps the next check meaningful: if the two ids happened to be equal, a back link wrongly set
  // to the chart treatment would pass as one to the note.
  ASSERT_NE(treatmentNote.Id(), copy.Id());
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_VnxId), treatmentNote.Id());
}

}  // namespace
}  // namespace tessel::test
