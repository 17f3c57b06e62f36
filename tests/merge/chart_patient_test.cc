// The chart patient (PATIENT2) of a patient added under TIER 3, and the chart
// patient number a matched patient shares.
#include <gtest/gtest.h>

#include "merge/chart_patient.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

class ChartPatientTest : public MergeTest {
 protected:
  ChartPatientTest() {
    Choose({Task::Tier1, Task::Tier3});
    SetLastChart("41");
    ctx().ProdMap[0] = {"D12", "D12"};
    ctx().ProdMap[1] = {"H1", "H1"};
    hygienist1 = AddProvider(into(), 1, "H1");
    dentist12 = AddProvider(into(), 0, "D12");
    dentist05 = AddProvider(into(), 0, "D05");
    fromAccount = AddFromAccount();
  }

  static int64_t AddProvider(GenDB& db, int type, const std::string& code) {
    Record provider(Kind::ChartProvider);
    provider.Set(col::PROVIDE2_TYPE, type);
    provider.Set(col::PROVIDE2_CODE, code);
    return Insert(db, provider);
  }

  // A FROM chart patient with every field set, so a test sees which are copied.
  int64_t AddFromChartPatient(const std::string& chartId, const std::string& tag) {
    Record chart(Kind::ChartPatient);
    for (size_t i = 1; i < chart.size(); ++i) {
      if (chart.table().columns[i].type == ColumnType::Text) {
        chart.SetAt(i, tag + std::to_string(i));
      } else {
        chart.SetAt(i, int64_t{900} + static_cast<int64_t>(i));
      }
    }
    chart.Set(col::PATIENT2_ChartId, chartId);
    return Insert(from(), chart);
  }

  int64_t dentist05 = 0, dentist12 = 0, hygienist1 = 0, fromAccount = 0;
};

TEST_F(ChartPatientTest, CopiesTheNamedFieldsOnlyAndLinksThePatientBothWays) {
  AddFromChartPatient("X", "a");
  AddFromChartPatient("Y", "b");
  const int64_t fromChart = AddFromChartPatient("Z", "c");
  TestPatient given{.fname = "ANNA", .chartno = "OLD", .dentist = "12", .hygienist = "H1", .p2autodec = fromChart};
  Record patient = MakePatient(given, fromAccount);
  patient.Set(col::PAT_MNAME, "MID");
  patient.Set(col::PAT_ADDR2, "APT 2");
  patient.Set(col::PAT_CITY, "TOWN");
  patient.Set(col::PAT_PROV, "ON");
  patient.Set(col::PAT_POSTAL, "K1A0B1");
  const int64_t fromPatient = Insert(from(), patient);
  Run();

  const Record intoPatient = OneRow(into(), Kind::Patient, "1 = 1");
  const Record chart = OneRow(into(), Kind::ChartPatient, "1 = 1");
  ASSERT_TRUE(chart.valid());
  EXPECT_NE(chart.Id(), 0);
  EXPECT_EQ(intoPatient.Long(col::PAT_P2AUTODEC), chart.Id());
  EXPECT_EQ(chart.Long(col::PATIENT2_FamId), chart.Id());
  EXPECT_EQ(chart.Long(col::PATIENT2_VnxId), intoPatient.Id());
  EXPECT_EQ(chart.Long(col::PATIENT2_SrcPatId), fromPatient);
  EXPECT_EQ(chart.Long(col::PATIENT2_SrcAutoDec), fromChart);
  EXPECT_EQ(ctx().FromChartPatId, fromChart);
  EXPECT_EQ(ctx().IntoChartPatId, chart.Id());

  EXPECT_EQ(chart.Text(col::PATIENT2_ChartId), "000042");
  EXPECT_EQ(chart.Long(col::PATIENT2_DentistId), dentist12);
  EXPECT_EQ(chart.Long(col::PATIENT2_HygienistId), hygienist1);
  EXPECT_EQ(chart.Text(col::PATIENT2_LName), "SMITH");
  EXPECT_EQ(chart.Text(col::PATIENT2_FName), "ANNA");
  EXPECT_EQ(chart.Text(col::PATIENT2_MName), "MID");
  EXPECT_EQ(chart.Text(col::PATIENT2_Addr1), "1 MAIN ST");
  EXPECT_EQ(chart.Text(col::PATIENT2_Addr2), "APT 2");
  EXPECT_EQ(chart.Text(col::PATIENT2_City), "TOWN");
  EXPECT_EQ(chart.Text(col::PATIENT2_Prov), "ON");
  EXPECT_EQ(chart.Text(col::PATIENT2_Postal), "K1A0B1");

  // FROM columns 31 and 40 to 49 are carried over; nothing else of the row.
  EXPECT_EQ(chart.Text(col::PATIENT2_Comment), "c30");
  for (size_t i = col::PATIENT2_Code1; i <= col::PATIENT2_Text5; ++i) EXPECT_EQ(chart.TextAt(i), "c" + std::to_string(i));
  EXPECT_EQ(chart.Long(col::PATIENT2_Status), 0);
  EXPECT_EQ(chart.Long(col::PATIENT2_BirthDate), 0);
  EXPECT_EQ(chart.Long(col::PATIENT2_FIELD16), 0);
  EXPECT_EQ(chart.Long(col::PATIENT2_FIELD34), 0);
}

TEST_F(ChartPatientTest, WithoutALinkTheFirstFromRowOfItsOwnFromChartNumberIsUsed) {
  // The patient is renumbered 000042, which in FROM is another patient's
  // chart number: its chart must not be copied.
  AddFromChartPatient("000042", "other");
  const int64_t first = AddFromChartPatient("OLD", "first");
  AddFromChartPatient("OLD", "second");
  AddFromPatient(fromAccount, {.chartno = "OLD"});
  Run();
  ASSERT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Text(col::PAT_CHARTNO), "000042");

  const Record chart = OneRow(into(), Kind::ChartPatient, "1 = 1");
  ASSERT_TRUE(chart.valid());
  EXPECT_EQ(chart.Long(col::PATIENT2_SrcAutoDec), first);
  EXPECT_EQ(chart.Text(col::PATIENT2_Comment), "first30");
  // An empty dentist code still finds the first dentist; an empty hygienist
  // code finds nobody.
  EXPECT_EQ(chart.Long(col::PATIENT2_DentistId), dentist05);
  EXPECT_EQ(chart.Long(col::PATIENT2_HygienistId), 0);
}

TEST_F(ChartPatientTest, APatientWithoutLinkAndChartNumberGetsNoUnnumberedChartPatient) {
  AddFromChartPatient("", "unnumbered");
  AddFromPatient(fromAccount, {.chartno = "", .p2autodec = 0});
  Run();
  EXPECT_EQ(CountRows(into(), "PATIENT2"), 0);
  EXPECT_EQ(ctx().FromChartPatId, 0);
}

TEST_F(ChartPatientTest, NoFromChartPatientLeavesThePatientWithoutOne) {
  AddFromChartPatient("OTHER", "x");
  AddFromPatient(fromAccount, {.chartno = "OLD", .p2autodec = 0});
  Run();
  EXPECT_EQ(CountRows(into(), "PATIENT2"), 0);
  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Long(col::PAT_P2AUTODEC), 0);
  EXPECT_EQ(ctx().FromChartPatId, 0);
  EXPECT_EQ(ctx().IntoChartPatId, 0);
}

TEST_F(ChartPatientTest, AFailedInsertKeepsTheFromNumberAndNeverLinksTheIntoPatientToIt) {
  RefuseInserts(into(), "PATIENT2", "TRUE", "no chart");
  const int64_t fromChart = AddFromChartPatient("A", "a");
  AddFromPatient(fromAccount, {.p2autodec = fromChart});
  Run();
  EXPECT_EQ(ctx().FromChartPatId, fromChart);
  EXPECT_EQ(ctx().IntoChartPatId, 0);
  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Long(col::PAT_P2AUTODEC), 0);
  EXPECT_TRUE(Logged("000042 *** NOT WRITTEN : PATIENT2 : "));
  EXPECT_TRUE(Logged("no chart"));
}

TEST_F(ChartPatientTest, WithoutTierThreeNoChartPatientIsMade) {
  Choose({Task::Tier1});
  const int64_t fromChart = AddFromChartPatient("A", "a");
  AddFromPatient(fromAccount, {.p2autodec = fromChart});
  Run();
  // The patient moved, without a chart patient and without the FROM link.
  const Record patient = OneRow(into(), Kind::Patient, "1 = 1");
  EXPECT_EQ(patient.Text(col::PAT_CHARTNO), "000042");
  EXPECT_EQ(patient.Long(col::PAT_P2AUTODEC), 0);
  EXPECT_EQ(CountRows(into(), "PATIENT2"), 0);
}

// A matched patient's chart notes go to the INTO patient's own chart patient:
// its link, or else the INTO chart patient with its chart number. (A FROM
// chart patient that happens to carry the INTO chart number is somebody
// else's.)
TEST_F(ChartPatientTest, AMatchedPatientsChartNotesGoToItsIntoChartPatient) {
  struct Case {
    long intoLink;
    bool chartRowUnderIntoChart;  // a chart patient with the INTO chart number, on both sides
    long expected;                // -1: the INTO row's number
  };
  for (const Case c : {Case{77, true, 77}, Case{0, true, -1}, Case{0, false, 0}}) {
    SCOPED_TRACE(c.intoLink);
    ASSERT_TRUE(into().dbExecute("DELETE FROM PATIENT"));
    ASSERT_TRUE(into().dbExecute("DELETE FROM NOTES2"));
    ASSERT_TRUE(into().dbExecute("DELETE FROM PATNOTE"));
    ASSERT_TRUE(into().dbExecute("DELETE FROM PATIENT2"));
    ASSERT_TRUE(from().dbExecute("DELETE FROM PATIENT"));
    ASSERT_TRUE(from().dbExecute("DELETE FROM PATIENT2"));
    ASSERT_TRUE(from().dbExecute("DELETE FROM NOTES2"));
    ASSERT_TRUE(from().dbExecute("DELETE FROM PATNOTE"));
    ctx().MergePatients = 'Y';
    const int64_t intoAccount = AddIntoAccount();
    AddIntoPatient(intoAccount, {.chartno = "000007", .p2autodec = c.intoLink});
    Record intoChart(Kind::ChartPatient);
    intoChart.Set(col::PATIENT2_ChartId, "000007");
    const int64_t intoRow = c.chartRowUnderIntoChart ? Insert(into(), intoChart) : 0;
    if (c.chartRowUnderIntoChart) {
      AddFromChartPatient("other", "x");  // the two sides number their chart patients apart
      AddFromChartPatient("000007", "m");
    }
    const int64_t fromPatient = AddFromPatient(fromAccount, {.chartno = "F7"});
    Record chartNote(Kind::ChartNote);
    chartNote.Set(col::NOTES2_Text, "chart text");
    const int64_t fromChartNote = Insert(from(), chartNote);
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, fromPatient);
    note.Set(col::PNOT_COMMENT, "note");
    note.Set(col::PNOT_N2AUTODEC, fromChartNote);
    Insert(from(), note);
    Run();

    const Record intoChartNote = OneRow(into(), Kind::ChartNote, "1 = 1");
    ASSERT_TRUE(intoChartNote.valid());
    EXPECT_EQ(intoChartNote.Long(col::NOTES2_PId), c.expected < 0 ? intoRow : c.expected);
    // A matched patient gets no new chart patient; one found by its chart
    // number alone is linked, so the patient reaches the notes filed there.
    EXPECT_EQ(CountRows(into(), "PATIENT2"), c.chartRowUnderIntoChart ? 1 : 0);
    EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Long(col::PAT_P2AUTODEC), c.expected < 0 ? intoRow : c.expected);
  }
}

// The INTO patient loaded in IntoPersInfo gets its new chart link too, so a
// later rewrite of the loaded record keeps the link in its row.
TEST_F(ChartPatientTest, TheLoadedIntoPatientCarriesItsNewChartLink) {
  const int64_t fromChart = AddFromChartPatient("A", "a");
  const int64_t fromPatient = AddFromPatient(fromAccount, {.chartno = "OLD", .p2autodec = fromChart});
  MergeContext& c = ctx();
  ASSERT_NE(c.FromPersInfo.DBFindRecById(fromPatient), nullptr);
  Record patient = *c.FromPersInfo.GetItem(Item::Current);
  patient.Set(col::PAT_CHARTNO, "000042");
  c.IntoPersInfo.SetBuffer(patient);
  c.IntoPersInfo.Buffer().Set(col::PAT_P2AUTODEC, 0);
  ASSERT_TRUE(c.IntoPersInfo.AddRec());

  TransferChartPatient(c, patient);
  ASSERT_NE(c.IntoChartPatId, 0);
  Record* loaded = c.IntoPersInfo.GetItem(Item::Current);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Long(col::PAT_P2AUTODEC), c.IntoChartPatId);

  c.IntoPersInfo.SetBuffer(*loaded);
  ASSERT_TRUE(c.IntoPersInfo.WriteRec());
  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Long(col::PAT_P2AUTODEC), c.IntoChartPatId);
  c.IntoPersInfo.DeleteList();
  c.FromPersInfo.DeleteList();
}

}  // namespace
}  // namespace tessel::test
