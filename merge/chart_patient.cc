#include "merge/chart_patient.h"

#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"

namespace tessel {

namespace {

// The first FROM chart patient of the moved patient: by its link, else by
// its own FROM chart number, which the move keeps in PAT_PREVCHART. (After
// renumbering, the patient's new chart number is some other FROM patient's,
// whose chart would be copied.) A patient without link and without chart
// number has no chart patient: an empty number would find any unnumbered one.
bool ReadFromChartPatient(GenDB& from, const Record& patient, Record* row) {
  const std::optional<SqlQuery> query = FromChartPatientQuery(from, patient);
  if (!query) return false;
  const bool opened = from.dbOpenQuery(query->sql, cursor::kLookup, query->params);
  const bool found = opened && from.dbFetch(Fetch::First, cursor::kLookup) == 0;
  if (found) ReadRecord(from, cursor::kLookup, *row);
  from.dbCloseQuery(cursor::kLookup);
  return found;
}

}  // namespace

std::optional<SqlQuery> FromChartPatientQuery(const GenDB& from, const Record& patient) {
  const int64_t link = patient.Long(col::PAT_P2AUTODEC);
  const std::string& fromChartNumber = patient.Text(col::PAT_PREVCHART);
  if (link != 0) {
    return SqlQuery{from.Prefixed("SELECT * FROM %sPATIENT2 WHERE PATIENT2_AutoDec = ? ORDER BY PATIENT2_AutoDec"),
                    {link}};
  }
  if (fromChartNumber.empty()) return std::nullopt;
  return SqlQuery{from.Prefixed("SELECT * FROM %sPATIENT2 WHERE PATIENT2_ChartId = ? ORDER BY PATIENT2_AutoDec"),
                  {fromChartNumber}};
}

void TransferChartPatient(MergeContext& ctx, const Record& patient) {
  const std::optional<MovedPatient> moved = CurrentPatients(ctx);
  if (!moved) return;
  Record fromChart(Kind::ChartPatient);
  if (!ReadFromChartPatient(*ctx.FromDb, patient, &fromChart)) return;

  // Of the FROM row only its comment and its ten code and text fields are
  // carried over; the rest comes from the patient record.
  Record chart(Kind::ChartPatient);
  chart.Set(col::PATIENT2_Comment, fromChart.Text(col::PATIENT2_Comment));
  for (size_t i = col::PATIENT2_Code1; i <= col::PATIENT2_Text5; ++i) chart.SetAt(i, fromChart.TextAt(i));

  ctx.FromChartPatId = static_cast<long>(fromChart.Id());
  chart.Set(col::PATIENT2_SrcAutoDec, fromChart.Id());
  chart.Set(col::PATIENT2_SrcPatId, moved->fromId);
  chart.Set(col::PATIENT2_VnxId, moved->intoId);

  // Also with an empty dentist code: "D" finds a provider coded "D" or the
  // first dentist.
  chart.Set(col::PATIENT2_DentistId, FindProviderByCode(ctx, "D" + patient.Text(col::PAT_DENTIST)));
  if (!patient.Text(col::PAT_HYGIENIST).empty()) {
    chart.Set(col::PATIENT2_HygienistId, FindProviderByCode(ctx, patient.Text(col::PAT_HYGIENIST)));
  }

  chart.Set(col::PATIENT2_ChartId, patient.Text(col::PAT_CHARTNO));
  chart.Set(col::PATIENT2_FName, patient.Text(col::PAT_FNAME));
  chart.Set(col::PATIENT2_LName, patient.Text(col::PAT_LNAME));
  chart.Set(col::PATIENT2_MName, patient.Text(col::PAT_MNAME));
  chart.Set(col::PATIENT2_Addr1, patient.Text(col::PAT_ADDR1));
  chart.Set(col::PATIENT2_Addr2, patient.Text(col::PAT_ADDR2));
  chart.Set(col::PATIENT2_City, patient.Text(col::PAT_CITY));
  chart.Set(col::PATIENT2_Prov, patient.Text(col::PAT_PROV));
  chart.Set(col::PATIENT2_Postal, patient.Text(col::PAT_POSTAL));

  chart.SetId(0);
  if (!InsertChartRecord(ctx, ctx.PatientTable, chart)) return;
  const int64_t newChartId = chart.Id();
  ctx.IntoChartPatId = static_cast<long>(newChartId);
  GenDB& into = *ctx.IntoDb;
  if (!BeforeChange(ctx, Kind::Patient, moved->intoId) ||
      !into.dbExecute(into.Prefixed("UPDATE %sPATIENT SET PAT_P2AUTODEC = ? WHERE PAT_ID = ?"),
                      {newChartId, moved->intoId})) {
    LogRecordFailure(ctx, "PATIENT.PAT_P2AUTODEC");
  }
  // Every chart patient made here heads its own chart family.
  if (!BeforeChange(ctx, Kind::ChartPatient, newChartId) ||
      !into.dbExecute(into.Prefixed("UPDATE %sPATIENT2 SET PATIENT2_FamId = ? WHERE PATIENT2_AutoDec = ?"),
                      {newChartId, newChartId})) {
    LogRecordFailure(ctx, "PATIENT2.PATIENT2_FamId");
  }
  // Keep the loaded INTO patient in step with its row, so that rewriting it
  // later cannot undo the link.
  if (Record* current = ctx.IntoPersInfo.GetItem(Item::Current); current && current->Id() == moved->intoId) {
    current->Set(col::PAT_P2AUTODEC, newChartId);
  }
}

void AppendChartPatientReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  (void)patient;
  if (std::optional<SqlQuery> query = FromChartPatientQuery(*ctx.FromDb, ctx.CurPatient)) queries->push_back(*query);
}

}  // namespace tessel
