/*
 * Rewrites ctx.CurPatient in place into the record that INTO is to hold, then adds it. The chart
 * line, the review note, the count and the transfer of records follow only once the add has
 * succeeded. The transfer therefore starts from the changed record, with its mapped codes and new
 * chart number.
 */
#include "merge/move_patient.h"

#include "context/code_maps.h"
#include "context/record_writes.h"
#include "merge/chart_numbers.h"
#include "merge/possible_matches_review.h"
#include "merge/transfer_patient.h"

namespace tessel {

bool MovePatient(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  Record& patient = ctx.CurPatient;
  if (patient.Long(col::PAT_DELETE_DATE) > 0) {
    LeftOut(ctx, Kind::Patient);  // a deleted patient is not moved
    return false;
  }

  patient.Set(col::PAT_HYGIENIST, MapCode(ctx, patient.Text(col::PAT_HYGIENIST), true));
  patient.Set(col::PAT_DENTIST, MapCode(ctx, patient.Text(col::PAT_DENTIST), false));
  const int64_t fromId = patient.Id();
  const std::string fromChart = patient.Text(col::PAT_CHARTNO);
  patient.Set(col::PAT_PREVCHART, fromChart);
  patient.Set(col::PAT_OLDHSCNUM, OldHscNumber(ctx, static_cast<long>(patient.Id())));
  // Overwrites the old number, which by now is kept both in fromChart and in PAT_PREVCHART; the
  // chart line below pairs that field with the new number.
  patient.Set(col::PAT_CHARTNO, NewChartNumber(run, fromChart));
  if (ctx.ReportInfo) ctx.WriteLog(patient.Text(col::PAT_CHARTNO), nullptr);

  // The INTO patient gets its own chart patient (or none) under TIER 3; it
  // never carries the FROM number.
  ctx.IntoPersInfo.SetBuffer(patient);
  ctx.IntoPersInfo.Buffer().Set(col::PAT_P2AUTODEC, 0);
  if (!AddRecord(ctx, ctx.IntoPersInfo, std::to_string(patient.Id())) || !ctx.IntoPersInfo.GetItem(Item::Current)) {
    return false;
  }
  ctx.Pending.chartLines.push_back({patient.Text(col::PAT_PREVCHART), patient.Text(col::PAT_CHARTNO)});
  NoteMoved(run, fromId, patient.Text(col::PAT_CHARTNO));
  ++ctx.Counters.AddedCount;
  TransferPatient(run, false);
  return true;
}

}  // namespace tessel
