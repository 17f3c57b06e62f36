/*
 * Fills the FROM and INTO databases with the providers, patients, procedures, treatments and marks
 * that a chart merge works on, and keeps the row numbers tests compare against. The constructor's
 * providers come first because later treatments store their numbers. A test then sets up either a
 * new or a matched patient, which gives it the chart patient numbers to pass to the treatment and
 * mark helpers.
 */
#include "tests/merge/chart_fixture.h"

namespace tessel::test {

namespace {

int64_t AddProvider(GenDB& db, const std::string& code) {
  Record provider(Kind::ChartProvider);
  provider.Set(col::PROVIDE2_CODE, code);
  return Insert(db, provider);
}

int64_t AddChartPatient(GenDB& db, const std::string& chartId) {
  Record chart(Kind::ChartPatient);
  chart.Set(col::PATIENT2_ChartId, chartId);
  return Insert(db, chart);
}

}  // namespace

ChartMergeTest::ChartMergeTest() {
  Choose({Task::Tier1, Task::Tier2, Task::Tier3});
  ctx().ProdMap[0] = {"D01", "D05"};
  fromProvider = AddProvider(from(), "D01");
  AddProvider(into(), "X00");  // the INTO numbers differ from FROM's
  intoProvider = AddProvider(into(), "D05");
}

void ChartMergeTest::NewPatient() {
  fromAccount = AddFromAccount();
  fromChart = AddChartPatient(from(), "F1");
  fromPatient = AddFromPatient(fromAccount, {.chartno = "F1", .p2autodec = fromChart});
}

void ChartMergeTest::MatchedPatient() {
  // The FROM side is the same in both setups; only the flag set next makes IntoChart() and
  // Prefix() answer for a matched patient.
  NewPatient();
  matched = true;
  ctx().MergePatients = 'Y';
  AddChartPatient(into(), "OTHER");  // the chart patient numbers of the sides differ
  intoChart = AddChartPatient(into(), "000500");
  intoPatient = AddIntoPatient(AddIntoAccount(), {.chartno = "000500", .p2autodec = intoChart});
}

int64_t ChartMergeTest::IntoChart() {
  if (matched) return intoChart;
  // PAT_OLDHSCNUM of the merged row holds the FROM patient number, so this finds nothing and
  // yields 0 until the patient has been moved.
  const Record patient = OneRow(into(), Kind::Patient, "PAT_OLDHSCNUM = ?", {std::to_string(fromPatient)});
  return patient.valid() ? patient.Long(col::PAT_P2AUTODEC) : 0;
}

int64_t ChartMergeTest::AddProcedure(GenDB& db, const std::string& code, int category, int type, int zone,
                                     const std::string& description) {
  Record procedure(Kind::Procedure);
  // Gives column i the number 40 + i, so column 5 holds 45. Text columns and column 0 are skipped.
  // The named values must be set afterwards, or the loop would overwrite them.
  for (size_t i = 1; i < procedure.size(); ++i) {
    if (procedure.table().columns[i].type != ColumnType::Text) procedure.SetAt(i, int64_t{40} + static_cast<int64_t>(i));
  }
  procedure.Set(col::Procedu2_Code, code);
  procedure.Set(col::Procedu2_Category, category);
  procedure.Set(col::Procedu2_Type, type);
  procedure.Set(col::Procedu2_Zone, zone);
  procedure.Set(col::Procedu2_Description, description);
  procedure.Set(col::Procedu2_Notes, "notes of " + code);
  return Insert(db, procedure);
}

int64_t ChartMergeTest::AddChartTreatment(GenDB& db, int64_t chartPatient, int64_t procedure, int status, long days,
                                          int site) {
  Record treatment(Kind::ChartTreatment);
  for (size_t i = 1; i < treatment.size(); ++i) {
    if (treatment.table().columns[i].type != ColumnType::Text) treatment.SetAt(i, int64_t{100} + static_cast<int64_t>(i));
  }
  treatment.Set(col::TREATME2_PId, chartPatient);
  treatment.Set(col::TREATME2_CodeId, procedure);
  treatment.Set(col::TREATME2_Days, days);
  // The side is told by address, so `db` must be the very object from() returns; any other
  // database gets the INTO provider.
  treatment.Set(col::TREATME2_ProvId, &db == &from() ? fromProvider : intoProvider);
  treatment.Set(col::TREATME2_Site, site);
  treatment.Set(col::TREATME2_Surface, 3);
  treatment.Set(col::TREATME2_Deleted, 0);
  treatment.Set(col::TREATME2_Status, status);
  treatment.Set(col::TREATME2_Note, "note");
  return Insert(db, treatment);
}

int64_t ChartMergeTest::AddChartMark(GenDB& db, int64_t chartPatient, int64_t treatment, int tooth) {
  Record mark(Kind::ChartMark);
  for (size_t i = 1; i < mark.size(); ++i) mark.SetAt(i, int64_t{200} + static_cast<int64_t>(i));
  mark.Set(col::GRAPHP2_PId, chartPatient);
  mark.Set(col::GRAPHP2_Tooth, tooth);
  mark.Set(col::GRAPHP2_TxId, treatment);
  return Insert(db, mark);
}

}  // namespace tessel::test
