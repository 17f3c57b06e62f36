#include "merge/chart_patient.h"

#include <string>

#include "context/code_maps.h"
#include "context/record_failure.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// 1-based columns of a FROM PATIENT2 row ("SELECT *").
constexpr int kColAutoDec = 1;
constexpr int kColComment = 31;
constexpr int kColFirstCode = 40;  // 40..44, texts of 3
constexpr int kColFirstText = 45;  // 45..49, texts of 255

}  // namespace

void TransferChartPatient(MergeContext& ctx, const Record& patient) {
  const int64_t* fromPatientId = ctx.FromPersInfo.GetCurrRecIdPtr();
  const int64_t* intoPatientId = ctx.IntoPersInfo.GetCurrRecIdPtr();
  if (!fromPatientId || !intoPatientId) return;
  const int64_t fromId = *fromPatientId;
  const int64_t intoId = *intoPatientId;
  const Record work = patient;

  GenDB& from = *ctx.FromDb;
  const long fromLink = static_cast<long>(work.Long(col::PAT_P2AUTODEC));
  const bool opened =
      fromLink != 0
          ? from.dbOpenQuery(from.Prefixed("SELECT * FROM %sPATIENT2 WHERE PATIENT2_AutoDec = ?"), cursor::kLookup,
                             {int64_t{fromLink}})
          : from.dbOpenQuery(from.Prefixed("SELECT * FROM %sPATIENT2 WHERE PATIENT2_ChartId = ?"), cursor::kLookup,
                             {work.Text(col::PAT_CHARTNO)});
  if (!opened) return;
  if (from.dbFetch(Fetch::First, cursor::kLookup) != 0) {
    from.dbCloseQuery(cursor::kLookup);
    return;
  }

  Record chart(Kind::ChartPatient);
  const int64_t fromChartId = from.dbGetLong(kColAutoDec, cursor::kLookup);
  chart.Set(col::PATIENT2_Comment, from.dbGetString(kColComment, 256, cursor::kLookup));
  for (int i = 0; i < 5; ++i) {
    chart.SetAt(static_cast<size_t>(kColFirstCode - 1 + i), from.dbGetString(kColFirstCode + i, 4, cursor::kLookup));
    chart.SetAt(static_cast<size_t>(kColFirstText - 1 + i), from.dbGetString(kColFirstText + i, 256, cursor::kLookup));
  }
  from.dbCloseQuery(cursor::kLookup);

  ctx.FromChartPatId = static_cast<long>(fromChartId);
  chart.Set(col::PATIENT2_SrcAutoDec, fromChartId);
  chart.Set(col::PATIENT2_SrcPatId, fromId);
  chart.Set(col::PATIENT2_VnxId, intoId);

  // Also with an empty dentist code: "D" finds a provider coded "D" or the
  // first dentist.
  chart.Set(col::PATIENT2_DentistId, FindProviderByCode(ctx, "D" + work.Text(col::PAT_DENTIST)));
  if (!work.Text(col::PAT_HYGIENIST).empty()) {
    chart.Set(col::PATIENT2_HygienistId, FindProviderByCode(ctx, work.Text(col::PAT_HYGIENIST)));
  }

  chart.Set(col::PATIENT2_ChartId, work.Text(col::PAT_CHARTNO));
  chart.Set(col::PATIENT2_FName, work.Text(col::PAT_FNAME));
  chart.Set(col::PATIENT2_LName, work.Text(col::PAT_LNAME));
  chart.Set(col::PATIENT2_MName, work.Text(col::PAT_MNAME));
  chart.Set(col::PATIENT2_Addr1, work.Text(col::PAT_ADDR1));
  chart.Set(col::PATIENT2_Addr2, work.Text(col::PAT_ADDR2));
  chart.Set(col::PATIENT2_City, work.Text(col::PAT_CITY));
  chart.Set(col::PATIENT2_Prov, work.Text(col::PAT_PROV));
  chart.Set(col::PATIENT2_Postal, work.Text(col::PAT_POSTAL));

  chart.SetId(0);
  if (ctx.PatientTable.InsertRecord(chart) != 0 || chart.Id() == 0) {
    LogRecordFailure(ctx, "PATIENT2");
    return;
  }
  const int64_t newChartId = chart.Id();
  ctx.IntoChartPatId = static_cast<long>(newChartId);
  GenDB& into = *ctx.IntoDb;
  if (!into.dbExecute(into.Prefixed("UPDATE %sPATIENT SET PAT_P2AUTODEC = ? WHERE PAT_ID = ?"), {newChartId, intoId})) {
    LogRecordFailure(ctx, "PATIENT.PAT_P2AUTODEC");
  }
  // Every chart patient made here heads its own chart family.
  if (!into.dbExecute(into.Prefixed("UPDATE %sPATIENT2 SET PATIENT2_FamId = ? WHERE PATIENT2_AutoDec = ?"),
                      {newChartId, newChartId})) {
    LogRecordFailure(ctx, "PATIENT2.PATIENT2_FamId");
  }
  // Keep the loaded INTO patient in step with its row, so that rewriting it
  // later cannot undo the link.
  if (Record* current = ctx.IntoPersInfo.GetItem(Item::Current); current && current->Id() == intoId) {
    current->Set(col::PAT_P2AUTODEC, newChartId);
  }
}

}  // namespace tessel
