// The check after a merge: rows beyond the start ids whose owner INTO does
// not hold, chart and claim numbers carried twice, FROM patients no active
// account reaches.
#include <gtest/gtest.h>

#include "merge/check/verification.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// The tests built on this run no merge. They write rows themselves, and whatever goes into INTO
// after Start() stands for what a run added.
class VerificationTest : public MergeTest {
 protected:
  // The place of this call in a test matters: rows inserted before it count as the office's own,
  // later ones as the run's. EXPECT is used because a gtest ASSERT cannot stand in a function that
  // returns a value.
  StartIds Start() {
    StartIds ids;
    std::string error;
    EXPECT_TRUE(ReadStartIds(into(), &ids, &error)) << error;
    return ids;
  }
  // A claim of 0 makes it a note on the patient alone, with no claim to look for.
  int64_t AddNote(int64_t patient, int64_t claim = 0) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_PCLMID, claim);
    note.Set(col::PNOT_COMMENT, "x");
    return Insert(into(), note);
  }
  int64_t AddClaim(int64_t patient, const std::string& number) {
    Record claim(Kind::Claim);
    claim.Set(col::PCLM_PATID, patient);
    claim.Set(col::PCLM_CLAIMNO, number);
    return Insert(into(), claim);
  }
};

TEST_F(VerificationTest, RowsOfTheRunWithTheirOwnersAndUniqueNumbersAreSound) {
  // An orphan and a repeated chart number from before the run are not the run's.
  AddNote(999);
  const int64_t account = AddIntoAccount();
  AddIntoPatient(account, {.chartno = "000050"});
  AddIntoPatient(account, {.chartno = "000050"});
  // Taken after the orphan note and the two patients sharing "000050", so neither may be reported
  // although both faults are still in INTO.
  const StartIds start = Start();
  const int64_t patient = AddIntoPatient(account, {.chartno = "000001"});
  AddNote(patient);
  // The claim is inserted first, as the inner call, so its id is there for the note to name.
  AddNote(patient, AddClaim(patient, "000120"));
  Verification result;
  VerifyOwners(into(), start, &result);
  VerifyUniqueNumbers(into(), start, 1, &result);
  EXPECT_TRUE(result.sound()) << testing::PrintToString(result.problems);
  EXPECT_EQ(result.rowsChecked, 4);  // the patient, its claim and two notes
}

// Five faults of different sorts, each causing exactly one problem: a missing patient, a missing
// claim, a missing chart patient, a repeated chart number and a repeated claim number.
TEST_F(VerificationTest, EachProblemIsNamed) {
  const int64_t account = AddIntoAccount();
  // This patient and its claim come before the start, their doubles after it. One carrier added by
  // the run is enough for a clash to be named, unlike in the test above, where both carriers are
  // older.
  const int64_t before = AddIntoPatient(account, {.chartno = "000007"});
  AddClaim(before, "000120");
  const StartIds start = Start();
  const int64_t twice = AddIntoPatient(account, {.chartno = "000007"});
  const int64_t orphan = AddNote(4242);
  // The patient does exist, so only the claim id is at fault and the note does not add to the
  // PNOT_PATID problem.
  AddNote(twice, 777);  // a claim note whose claim is not there
  AddClaim(twice, "000120");
  Record chartNote(Kind::ChartNote);
  chartNote.Set(col::NOTES2_PId, 55);
  Insert(into(), chartNote);

  Verification result;
  VerifyOwners(into(), start, &result);
  VerifyUniqueNumbers(into(), start, 1, &result);
  // PrintToString puts each problem in quotes and escapes the quotes within it, which is why the
  // numbers searched for below are written with a backslash before each quote.
  const std::string all = testing::PrintToString(result.problems);
  EXPECT_NE(all.find("1 row(s) of PATNOTE name a PATIENT row that INTO does not hold (PNOT_PATID): PATNOTE " +
                     std::to_string(orphan) + " names 4242"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("name a PATCLM row that INTO does not hold (PNOT_PCLMID)"), std::string::npos) << all;
  EXPECT_NE(all.find("name a PATIENT2 row that INTO does not hold (NOTES2_PId)"), std::string::npos) << all;
  EXPECT_NE(all.find("chart number(s) of PATIENT are carried more than once: \\\"000007\\\" 2 times"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("claim number(s) of PATCLM are carried more than once: \\\"000120\\\" 2 times"),
            std::string::npos)
      << all;
  EXPECT_EQ(result.problems.size(), 5u) << all;
}

// A treatment note the run added, on a claim or plan treatment (or, with no
// treatment, on a recall), whose chart link is then set to `link`: which
// chart note it names, and what the check says.
struct TreatmentNoteLink {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // With both flags false the note is on a claim treatment. onRecall is looked at first, so onPlan
  // has no effect when both are set.
  bool onPlan;
  bool onRecall;
  enum { Own, OtherChartPatient, OtherChartTreatment, Nothing } link;
  // "" = sound; else the problem, with $N for the note, $C its chart note,
  // $P its patient, $O and $X its own and another chart patient, $T and $U
  // its treatment's chart treatment and another.
  const char* named;
};

// gtest finds this by the type's namespace and prints the case by name in its output. Without it
// the struct would be shown as raw bytes.
void PrintTo(const TreatmentNoteLink& c, std::ostream* out) { *out << c.name; }

// The texts are looked for within the problem, so a row may leave out its beginning: only the
// first faulty row spells out the count and the general sentence, the later ones start at the note
// itself.
const TreatmentNoteLink kTreatmentNoteLinks[] = {
    {"ItsOwnChartNoteOnAClaimTreatment", false, false, TreatmentNoteLink::Own, ""},
    {"ItsOwnChartNoteOnAPlanTreatment", true, false, TreatmentNoteLink::Own, ""},
    {"AnotherPatientsChartNote", false, false, TreatmentNoteLink::OtherChartPatient,
     "1 row(s) of TXNOTE link to no chart note of their own patient's chart patient under their treatment's chart "
     "treatment: TXNOTE $N of INTO patient $P names NOTES2 $C, of chart patient $X under chart treatment 0; expected "
     "a chart note of chart patient $O under chart treatment $T"},
    {"AChartNoteOfAnotherTreatment", true, false, TreatmentNoteLink::OtherChartTreatment,
     "TXNOTE $N of INTO patient $P names NOTES2 $C, of chart patient $O under chart treatment $U; expected a chart "
     "note of chart patient $O under chart treatment $T"},
    {"Nothing", false, false, TreatmentNoteLink::Nothing,
     "TXNOTE $N of INTO patient $P names NOTES2 987654, which INTO does not hold; expected a chart note of chart "
     "patient $O under chart treatment $T"},
    {"AChartNoteFromARecallsNote", false, true, TreatmentNoteLink::Own,
     "TXNOTE $N of no claim or plan treatment names NOTES2 $C, of chart patient $O under chart treatment $T"},
};

class TreatmentNoteLinkTest : public VerificationTest, public ::testing::WithParamInterface<TreatmentNoteLink> {};

// Builds one patient with one treatment note and one chart note, bends a single link as the case
// says, and compares the outcome with the case's text once its marks are filled in.
TEST_P(TreatmentNoteLinkTest, AChartLinkOfAnAddedTreatmentNoteLeadsToItsOwnTreatmentsChartNote) {
  const TreatmentNoteLink& c = GetParam();
  Record chartPatient(Kind::ChartPatient);
  chartPatient.Set(col::PATIENT2_ChartId, "000001");
  // The same record is inserted twice with another chart id, giving two chart patients. Both
  // precede Start(), so they are not rows of the run.
  const int64_t own = Insert(into(), chartPatient);
  chartPatient.Set(col::PATIENT2_ChartId, "000002");
  const int64_t other = Insert(into(), chartPatient);
  const StartIds start = Start();
  // p2autodec ties the patient to `own`, which makes that the chart patient the check must expect.
  const int64_t patient = AddIntoPatient(AddIntoAccount(), {.chartno = "000001", .p2autodec = own});
  // Both belong to the patient's own chart patient. The first is the one the treatment links to;
  // the second is there only to be the wrong one.
  int64_t chartTreatments[2] = {};
  for (int64_t& id : chartTreatments) {
    Record chartTreatment(Kind::ChartTreatment);
    chartTreatment.Set(col::TREATME2_PId, own);
    id = Insert(into(), chartTreatment);
  }
  Record note(Kind::TreatmentNote);
  // No treatment is made here, so nothing links the note to a chart treatment. That is why a
  // recall's note is a problem even when its chart note is of the right chart patient.
  if (c.onRecall) {
    Record recall(Kind::Recall);
    recall.Set(col::PRCL_PATID, patient);
    note.Set(col::TNOT_RCLID, Insert(into(), recall));
  } else if (c.onPlan) {
    Record plan(Kind::TreatmentPlan);
    plan.Set(col::PTXP_PATID, patient);
    Record treatment(Kind::PlanTreatment);
    treatment.Set(col::TTRT_TXPID, Insert(into(), plan));
    treatment.Set(col::ttrt_t2autodec, chartTreatments[0]);
    note.Set(col::TNOT_TTRTID, Insert(into(), treatment));
  } else {
    Record treatment(Kind::ClaimTreatment);
    treatment.Set(col::CTRT_PCLMID, AddClaim(patient, "000120"));
    treatment.Set(col::ctrt_t2autodec, chartTreatments[0]);
    note.Set(col::TNOT_CTRTID, Insert(into(), treatment));
  }
  Record chartNote(Kind::ChartNote);
  chartNote.Set(col::NOTES2_PId, c.link == TreatmentNoteLink::OtherChartPatient ? other : own);
  // A chart note of the other chart patient gets treatment 0, since both chart treatments belong
  // to `own`. The expected text for that case therefore says "under chart treatment 0".
  chartNote.Set(col::NOTES2_LTime, c.link == TreatmentNoteLink::OtherChartTreatment ? chartTreatments[1]
                                   : c.link == TreatmentNoteLink::OtherChartPatient ? 0
                                                                                    : chartTreatments[0]);
  const int64_t chartNoteId = Insert(into(), chartNote);
  // 987654 is an id no NOTES2 row has here. The chart note is inserted in this case too, but
  // nothing names it.
  note.Set(col::TNOT_N2AUTODEC, c.link == TreatmentNoteLink::Nothing ? 987654 : chartNoteId);
  const int64_t noteId = Insert(into(), note);

  Verification result;
  VerifyChartLinks(into(), start, &result);
  std::string named = c.named;
  const std::pair<std::string, int64_t> marks[] = {{"$N", noteId}, {"$C", chartNoteId}, {"$P", patient},
                                                    {"$O", own},   {"$X", other},        {"$T", chartTreatments[0]},
                                                    {"$U", chartTreatments[1]}};
  // Replaces every occurrence of each two-character mark: with note id 3, "TXNOTE $N" becomes
  // "TXNOTE 3". The inner loop ends because the digits put in never contain a mark.
  for (const auto& [mark, value] : marks) {
    for (size_t at; (at = named.find(mark)) != std::string::npos;) named.replace(at, 2, std::to_string(value));
  }
  if (named.empty()) {
    EXPECT_TRUE(result.sound()) << testing::PrintToString(result.problems);
  } else {
    // Must be an ASSERT, as the next line reads the first problem.
    ASSERT_EQ(result.problems.size(), 1u) << testing::PrintToString(result.problems);
    EXPECT_NE(result.problems[0].find(named), std::string::npos) << result.problems[0] << "\n" << named;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, TreatmentNoteLinkTest, ::testing::ValuesIn(kTreatmentNoteLinks),
                         [](const ::testing::TestParamInfo<TreatmentNoteLink>& c) {
                           return std::string(c.param.name);
                         });

// Of the four patients, one is under an active account and one is deleted itself. The two left
// over are named: one under a deleted account, one whose account id 9999 does not exist.
TEST_F(VerificationTest, FromPatientsThatNoActiveAccountReachesAreNamed) {
  const int64_t active = AddFromAccount("ACTIVE");
  AddFromPatient(active, {.chartno = "A1"});
  Record deleted = MakeAccount("GONE", "X");
  deleted.Set(col::ACC_DELETE_DATE, 20200101);
  const int64_t gone = Insert(from(), deleted);
  // The id is kept because the expected line names it. The patient is not deleted, only the
  // account is, so the merge would pass it by unseen.
  const int64_t lost = AddFromPatient(gone, {.fname = "LOST", .chartno = "G1"});
  AddFromPatient(gone, {.chartno = "G2", .deleteDate = 20200101});  // deleted itself: not a loss
  AddFromPatient(9999, {.chartno = "N1"});                          // no account at all
  Verification result;
  // Uses the context's FROM database if it has one, else the fixture's.
  FindUnreachedPatients(ctx().FromDb ? *ctx().FromDb : from(), &result);
  EXPECT_EQ(result.unreachedCount, 2);
  ASSERT_EQ(result.unreached.size(), 2u);
  EXPECT_EQ(result.unreached[0], "PAT_ID " + std::to_string(lost) + " chart \"G1\" LOST SMITH (account " +
                                     std::to_string(gone) + ")");
}

}  // namespace
}  // namespace tessel::test
