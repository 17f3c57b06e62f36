// The charted treatments (status 3) of a moved patient with their marks, the
// chart procedures they name, and the patient's chart details.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "merge/chart_patient.h"
#include "merge/transfer_patient.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "tests/merge/chart_fixture.h"
#include "transfer/appointments.h"
#include "transfer/chart_rows.h"
#include "transfer/chart_treatments.h"
#include "transfer/documents.h"
#include "transfer/procedures.h"

namespace tessel::test {
namespace {

// Most tests seed FROM and INTO with rows, let Run() merge them and then read INTO's tables, the
// run log and the counters; three call the transfer or read-ahead functions directly and set by
// hand the context fields Run() would otherwise fill. NewPatient() or MatchedPatient() has to come
// before any row that names fromChart or intoChart, since both are 0 until then. The FROM
// procedure needs no patient, so the constructor adds it for every test.
class ChartTreatmentsTest : public ChartMergeTest {
 protected:
  ChartTreatmentsTest() { procedure = AddProcedure(from(), "23311", 3, 3, 2); }
  int64_t procedure = 0;
};

// Four conditions decide what is copied here: status 3, the patient's own chart number on the
// treatment, and for a mark both the treatment's number and the chart patient's. Of three FROM
// treatments one passes, and of its three marks two.
TEST_F(ChartTreatmentsTest, ChartedTreatmentsAreCopiedWithTheirMarksRepointed) {
  NewPatient();
  const int64_t intoProcedure = AddProcedure(into(), "23311", 3, 3, 2);
  const int64_t charted = AddChartTreatment(from(), fromChart, procedure, 3);
  AddChartMark(from(), fromChart, charted, 21);
  AddChartMark(from(), fromChart, charted, 22);
  AddChartMark(from(), fromChart + 1, charted, 23);  // another chart patient's
  AddChartTreatment(from(), fromChart, procedure, 2);      // planned: only a claim or plan brings it
  AddChartTreatment(from(), fromChart + 1, procedure, 3);  // another chart patient's
  Run();

  const Record copy = OneRow(into(), Kind::ChartTreatment, "1 = 1");
  ASSERT_TRUE(copy.valid());
  EXPECT_EQ(copy.Long(col::TREATME2_PId), IntoChart());
  EXPECT_EQ(copy.Long(col::TREATME2_CodeId), intoProcedure);
  EXPECT_EQ(copy.Long(col::TREATME2_ProvId), intoProvider);
  EXPECT_EQ(copy.Long(col::TREATME2_Status), 3);
  // Nothing but a claim or plan treatment could own a chart treatment through this column, and
  // this one was charted on its own. The next column holds a number in FROM, so its 0 shows that
  // it is not carried over.
  EXPECT_EQ(copy.Long(col::TREATME2_VnxId), 0);
  EXPECT_EQ(copy.Long(col::TREATME2_FIELD06), 0);
  EXPECT_EQ(copy.Long(col::TREATME2_Site), 11);
  EXPECT_EQ(copy.Long(col::TREATME2_Surface), 3);
  const auto marks = Rows(into(), Kind::ChartMark);
  // Mark 23 names the copied treatment but another chart patient, so reading marks by treatment
  // number alone would give three here.
  ASSERT_EQ(marks.size(), 2u);
  for (const Record& mark : marks) {
    EXPECT_EQ(mark.Long(col::GRAPHP2_PId), IntoChart());
    EXPECT_EQ(mark.Long(col::GRAPHP2_TxId), copy.Id());
  }
  EXPECT_EQ(marks[1].Long(col::GRAPHP2_Tooth), 22);
}

// A duplicate has the same mapped procedure, days and site as a charted INTO treatment. Of the
// four FROM treatments, one repeats INTO's row, one differs by site (12), one by days (20240102)
// and one is marked deleted; the last three are added, so INTO's 2 rows become 5.
TEST_F(ChartTreatmentsTest, AMatchedPatientsTreatmentThatIntoChartsAlreadyIsADuplicateAndItsDetailsStayBehind) {
  MatchedPatient();
  const int64_t intoProcedure = AddProcedure(into(), "23311", 3, 3, 2);
  const int64_t existing = AddChartTreatment(into(), intoChart, intoProcedure, 3, 20240101, 11);
  // Same procedure, days and site as the 20240102 treatment from FROM, but status 2: if the
  // duplicate check ignored the status, that treatment would be held back and the added count
  // would be 2.
  AddChartTreatment(into(), intoChart, intoProcedure, 2, 20240102, 11);  // not charted: no duplicate
  const int64_t same = AddChartTreatment(from(), fromChart, procedure, 3, 20240101, 11);
  AddChartMark(from(), fromChart, same);
  AddChartTreatment(from(), fromChart, procedure, 3, 20240101, 12);  // another site
  AddChartTreatment(from(), fromChart, procedure, 3, 20240102, 11);  // other days
  // Its procedure, days and site equal those of INTO's existing row, yet it is counted as added:
  // the deleted mark takes it out of the duplicate check.
  const int64_t deleted = AddChartTreatment(from(), fromChart, procedure, 3, 20240101, 11);
  ASSERT_TRUE(from().dbExecute("UPDATE TREATME2 SET TREATME2_Deleted = 1 WHERE TREATME2_AutoDec = ?", {deleted}));
  Record detail(Kind::ChartDetail);
  detail.Set(col::DETAIL2_PID, fromChart);
  Insert(from(), detail);
  Run();

  EXPECT_EQ(CountRows(into(), "DETAIL2"), 0);
  EXPECT_EQ(CountRows(into(), "TREATME2"), 5);
  // The duplicate's mark goes nowhere, because no copy was written that it could point to.
  EXPECT_EQ(CountRows(into(), "GRAPHP2"), 0);
  // The line names INTO's row, not FROM's: its number, days, INTO's procedure number and the site.
  EXPECT_TRUE(Logged("F1 *** DUP PRE : " + std::to_string(existing) + " 20240101 " + std::to_string(intoProcedure) +
                     " 11"));
  EXPECT_EQ(ctx().Counters.Of(Kind::ChartTreatment), (KindTally{.added = 3, .duplicates = 1, .notWritten = 0}));
}

// MapProcedure's order of choice is traced through eight treatments, where copies[i] belongs to
// cases[i]. A treatment is copied even when its procedure can't be found; it then carries
// procedure 0.
TEST_F(ChartTreatmentsTest, AProcedureMapsToTheSameClassThenTheSameCodeElseIsAddedAndAMissingOneToNone) {
  NewPatient();
  Choose({Task::Tier1, Task::Tier2, Task::Tier3, Task::ReportInfo});
  // Added before the full match on purpose: a lookup that took the first row with the code would
  // stop here, at zone 9, and miss the row with zone 2.
  AddProcedure(into(), "23311", 3, 3, 9);                          // same code, other zone
  const int64_t sameClass = AddProcedure(into(), "23311", 3, 3, 2);
  // Neither INTO row for 21211 has FROM's type 3, so the code alone has to decide, and the row
  // added first is the one expected.
  const int64_t otherClass = AddProcedure(into(), "21211", 3, 2, 2);
  AddProcedure(into(), "21211", 4, 2, 2);
  const int64_t fromOtherClass = AddProcedure(from(), "21211", 3, 3, 2);
  const int64_t missing = AddProcedure(from(), "80602", 8, 0, 0, "Ortho adjustment");
  struct Case {
    int64_t from;
    long days;
  };
  // The last three name procedures again: the one added is added once, the
  // one FROM lacks is logged for each treatment naming it.
  const Case cases[] = {{procedure, 20240101}, {fromOtherClass, 20240102}, {missing, 20240103}, {4242, 20240104},
                        {0, 20240105},         {missing, 20240106},        {4242, 20240107},    {procedure, 20240108}};
  for (const Case& c : cases) AddChartTreatment(from(), fromChart, c.from, 3, c.days);
  Run();

  const auto copies = Rows(into(), Kind::ChartTreatment);
  ASSERT_EQ(copies.size(), std::size(cases));
  EXPECT_EQ(copies[0].Long(col::TREATME2_CodeId), sameClass);
  EXPECT_EQ(copies[1].Long(col::TREATME2_CodeId), otherClass);
  const Record added = OneRow(into(), Kind::Procedure, "Procedu2_Code = '80602'");
  ASSERT_TRUE(added.valid());
  EXPECT_EQ(copies[2].Long(col::TREATME2_CodeId), added.Id());
  EXPECT_EQ(added.Text(col::Procedu2_Description), "Ortho adjustment");
  EXPECT_EQ(added.Text(col::Procedu2_Notes), "notes of 80602");
  EXPECT_EQ(added.Long(col::Procedu2_Category), 8);
  // The expected fee is built from its own column number, so a copy shifted by one column would
  // show up as a wrong value.
  EXPECT_EQ(added.Long(col::Procedu2_Fee), 40 + col::Procedu2_Fee);
  EXPECT_TRUE(Logged("000001 CHART PROCEDURE : ADD 80602 Ortho adjustment"));
  EXPECT_EQ(copies[3].Long(col::TREATME2_CodeId), 0);
  EXPECT_TRUE(Logged("000001 *** CHART PROCEDURE : 4242 NOT FOUND"));
  EXPECT_EQ(copies[4].Long(col::TREATME2_CodeId), 0);
  // Procedure 0 means that the treatment names none, which is no loss to report; 4242 names one
  // that FROM does not have, which is.
  EXPECT_FALSE(Logged("CHART PROCEDURE : 0 NOT FOUND"));

  EXPECT_EQ(Rows(into(), Kind::Procedure, "Procedu2_Code = '80602'").size(), 1u);
  EXPECT_EQ(copies[5].Long(col::TREATME2_CodeId), added.Id());
  EXPECT_EQ(copies[6].Long(col::TREATME2_CodeId), 0);
  EXPECT_EQ(copies[7].Long(col::TREATME2_CodeId), sameClass);
  const std::vector<std::string> lines = LogLines();
  // An added procedure is remembered, so the second treatment naming it logs nothing more. A
  // missing one is reported again for each treatment, as each of them loses its procedure.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "000001 CHART PROCEDURE : ADD 80602 Ortho adjustment"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "000001 *** CHART PROCEDURE : 4242 NOT FOUND"), 2);
}

// Run() is not called, so the test itself sets TIER 3 and both chart patient numbers;
// IntoChartPatId may be any number but 0, as nothing is written. The measure is the difference in
// RoundTripCount() around each step.
TEST_F(ChartTreatmentsTest, OnTheServerAPatientsChartRowsComeInOneRoundTrip) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "only the server reads ahead";
  NewPatient();
  AddChartTreatment(from(), fromChart, procedure, 3);
  Choose({Task::Tier1, Task::Tier2, Task::Tier3});
  ctx().Tier3 = true;
  ctx().IntoChartPatId = 1;
  ctx().FromChartPatId = static_cast<long>(fromChart);
  GenDB& reader = *ctx().FromDb;

  const long before = reader.RoundTripCount();
  ReadAheadPatientChartRows(ctx(), false);
  EXPECT_EQ(reader.RoundTripCount() - before, 1);
  const long ahead = reader.RoundTripCount();
  // Three of the four reads find no row. They are listed too, because an empty answer must also
  // come from the read-ahead and not send the reader back to the server.
  const struct {
    const char* sql;
    Kind kind;
    size_t rows;
  } reads[] = {{chart_query::kAlerts, Kind::ChartAlert, 0},
               {chart_query::kDetails, Kind::ChartDetail, 0},
               {chart_query::kTreatments, Kind::ChartTreatment, 1},
               {chart_query::kPerio, Kind::Perio, 0}};
  for (const auto& read : reads) {
    EXPECT_EQ(FromChartRows(ctx(), cursor::kRows, read.kind, read.sql, {int64_t{fromChart}}).size(), read.rows)
        << read.sql;
  }
  EXPECT_EQ(reader.RoundTripCount() - ahead, 0) << "each transfer's read was answered from the read-ahead";
}

// Rows are seeded two levels deep: recall, claim, plan and note, and below them the rows that name
// those. The lower level can only be asked for by the numbers of the upper one, which is why the
// account's lists are handed to the reader before counting starts.
TEST_F(ChartTreatmentsTest, OnTheServerANewPatientsFirstReadsComeInOneRoundTrip) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "only the server reads ahead";
  NewPatient();
  AddChartTreatment(from(), fromChart, procedure, 3);
  ctx().MergeFromDir = ctx().IntoDocumentDir = ctx().FromDocumentDir = "documents";
  // A FROM row of `kind` whose `column` names its owner `ownerId`.
  auto addOwned = [&](Kind kind, size_t column, int64_t ownerId) {
    Record row(kind);
    row.SetAt(column, ownerId);
    return Insert(from(), row);
  };
  const int64_t recallId = addOwned(Kind::Recall, col::PRCL_PATID, fromPatient);
  addOwned(Kind::TreatmentNote, col::TNOT_RCLID, recallId);
  // A claim with a treatment and a note, a plan with a treatment, a note
  // with a chart note.
  const int64_t claimId = addOwned(Kind::Claim, col::PCLM_PATID, fromPatient);
  addOwned(Kind::ClaimTreatment, col::CTRT_PCLMID, claimId);
  addOwned(Kind::PatientNote, col::PNOT_PCLMID, claimId);
  const int64_t planId = addOwned(Kind::TreatmentPlan, col::PTXP_PATID, fromPatient);
  addOwned(Kind::PlanTreatment, col::TTRT_TXPID, planId);
  const int64_t chartNoteId = addOwned(Kind::ChartNote, col::NOTES2_PId, fromChart);
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, fromPatient);
  note.Set(col::PNOT_COMMENT, "seen");
  note.Set(col::PNOT_N2AUTODEC, chartNoteId);
  Insert(from(), note);
  // Insured, its insurance merged patient by patient: its coverages are read.
  ASSERT_TRUE(from().dbExecute("UPDATE PATIENT SET PAT_INSURED = 'Y' WHERE PAT_ID = ?", {fromPatient}));
  ctx().MergeInsurance = 'N';
  // The loaded FROM record is what CurPatient is copied from, and the INTO list needs a current
  // patient as well, since no Run() has found or added one.
  ASSERT_NE(ctx().FromPersInfo.DBFindRecById(fromPatient), nullptr);
  ASSERT_NE(ctx().IntoPersInfo.DBFindRecById(AddIntoPatient(AddIntoAccount(), {})), nullptr);
  ctx().CurPatient = *ctx().FromPersInfo.GetItem(Item::Current);
  ctx().Tier3 = true;
  GenDB& reader = *ctx().FromDb;
  // As the account's patients' lists are read ahead before.
  const std::vector<Link> accountLinks{Link::PatientRecalls, Link::PatientClaims, Link::PatientPlans,
                                       Link::PatientNotes};
  std::vector<SqlQuery> account;
  for (const Link link : accountLinks) account.push_back(*ctx().FromPersInfo.MemberQuery(link, fromPatient));
  reader.dbReadAhead(account);

  const long before = reader.RoundTripCount();
  ReadAheadPatientRows(ctx(), false);
  EXPECT_EQ(reader.RoundTripCount() - before, 1);
  const long ahead = reader.RoundTripCount();
  // These are the queries the transfers will ask, built by the same functions. Fourteen are named
  // one by one or come from the account's four lists, which leaves six for AppointmentQueries and
  // PatientChartRowQueries together.
  std::vector<SqlQuery> reads = AppointmentQueries(ctx(), fromPatient);
  reads.push_back(*FromChartPatientQuery(reader, ctx().CurPatient));
  reads.push_back({PatientDocumentsSql(reader), {fromPatient}});
  for (const SqlQuery& read : PatientChartRowQueries(ctx(), false, static_cast<long>(fromChart))) reads.push_back(read);
  reads.insert(reads.end(), account.begin(), account.end());
  reads.push_back(*ctx().FromRecallInfo.MemberQuery(Link::RecallNotes, recallId));
  reads.push_back(*ctx().FromPatClmInfo.MemberQuery(Link::ClaimTreatments, claimId));
  reads.push_back(*ctx().FromPatClmInfo.MemberQuery(Link::ClaimNotes, claimId));
  reads.push_back(*ctx().FromPatTxpInfo.MemberQuery(Link::PlanTreatments, planId));
  reads.push_back(*ctx().FromPatTxpInfo.MemberQuery(Link::PlanNotes, planId));
  reads.push_back(ChartNoteQuery(reader, chartNoteId));
  reads.push_back(RecordByIdQuery(reader, Kind::Patient, fromPatient));
  reads.push_back(*ctx().FromPersInfo.MemberQuery(Link::PatientDependentLinks, fromPatient));
  // Without this count a query builder that returned nothing would shorten the loop below and let
  // the test pass with less checked.
  EXPECT_EQ(reads.size(), 20u);
  for (const SqlQuery& read : reads) EXPECT_TRUE(reader.dbOpenQuery(read.sql, cursor::kRows, read.params)) << read.sql;
  reader.dbCloseQuery(cursor::kRows);
  EXPECT_EQ(reader.RoundTripCount() - ahead, 0) << "every read was answered from the read-ahead";
  EXPECT_EQ(FromChartRows(ctx(), cursor::kRows, Kind::ChartTreatment, chart_query::kTreatments, {fromChart}).size(), 1u);
}

// A procedure's INTO number is remembered for later treatments, but the row behind it can vanish
// with the transaction. Pending.RolledBack() has to follow the database rollback: otherwise the
// map would go on giving out a number with no row behind it.
TEST_F(ChartTreatmentsTest, AProcedureAddedByARolledBackAccountIsAddedAgainAfterwards) {
  NewPatient();
  Choose({Task::Tier1, Task::Tier2, Task::Tier3});
  const int64_t missing = AddProcedure(from(), "80602", 8, 0, 0);
  ctx().IntoChartPatId = 1;  // MapProcedure writes the copy whatever the patient
  ASSERT_TRUE(into().Begin());
  const long first = MapProcedure(ctx(), static_cast<long>(missing));
  ASSERT_NE(first, 0);
  EXPECT_EQ(MapProcedure(ctx(), static_cast<long>(missing)), first) << "known now";
  ASSERT_TRUE(into().Rollback());
  ctx().Pending.RolledBack();
  EXPECT_FALSE(ProcedureMapped(ctx(), static_cast<long>(missing)));

  const long again = MapProcedure(ctx(), static_cast<long>(missing));
  ASSERT_NE(again, 0);
  // The new number may equal the first or not; what matters is that a row now exists under it.
  EXPECT_EQ(Rows(into(), Kind::Procedure, "Procedu2_AutoDec = ?", {int64_t{again}}).size(), 1u);
}

TEST_F(ChartTreatmentsTest, DetailsOfANewPatientAreCopiedAsWritten) {
  Record detail(Kind::ChartDetail);
  detail.Set(col::DETAIL2_Kind, 2);
  detail.Set(col::DETAIL2_Date, 20230303);
  // Quote, semicolon, dashes, percent sign, backslash and question mark all mean something in SQL
  // text, so a copy that pasted the value into a statement would change it or fail.
  detail.Set(col::DETAIL2_Text, "O'Brien's note; -- 100% \\ ?");
  detail.Set(col::DETAIL2_Value, 4);
  NewPatient();
  detail.Set(col::DETAIL2_PID, fromChart);
  Insert(from(), detail);
  detail.Set(col::DETAIL2_PID, fromChart + 1);
  Insert(from(), detail);  // another chart patient's
  Run();

  const Record copy = OneRow(into(), Kind::ChartDetail, "1 = 1");
  ASSERT_TRUE(copy.valid());
  EXPECT_EQ(copy.Long(col::DETAIL2_PID), IntoChart());
  EXPECT_EQ(copy.Long(col::DETAIL2_Kind), 2);
  EXPECT_EQ(copy.Long(col::DETAIL2_Date), 20230303);
  EXPECT_EQ(copy.Text(col::DETAIL2_Text), "O'Brien's note; -- 100% \\ ?");
  EXPECT_EQ(copy.Long(col::DETAIL2_Value), 4);
}

TEST_F(ChartTreatmentsTest, NoChartRowIsReadWithoutAChartPatientOnBothSides) {
  fromAccount = AddFromAccount();
  fromPatient = AddFromPatient(fromAccount, {.chartno = "F1"});  // FROM has no chart patient for it
  // Owner 0 is the trap: a read that went ahead with FromChartPatId 0 would find this treatment,
  // and the detail below whose owner is left unset, and hand them to the patient.
  AddChartTreatment(from(), 0, procedure, 3);
  Record detail(Kind::ChartDetail);
  Insert(from(), detail);
  Run();
  EXPECT_EQ(CountRows(into(), "TREATME2"), 0);
  EXPECT_EQ(CountRows(into(), "DETAIL2"), 0);

  // Now only the FROM side is lacking, and the transfer is called directly, so its own check must
  // stop it rather than the steps before it.
  ctx().FromChartPatId = 0;
  ctx().IntoChartPatId = 1;
  TransferChartTreatments(ctx(), false);
  EXPECT_EQ(CountRows(into(), "TREATME2"), 0);
}

}  // namespace
}  // namespace tessel::test
