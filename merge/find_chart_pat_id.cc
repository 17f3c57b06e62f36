#include "merge/find_chart_pat_id.h"

namespace tessel {

namespace {
constexpr int kChartPatientCursor = 108;
}

long FindChartPatId(MergeContext& ctx, const Record& patient) {
  if (!ctx.FromPersInfo.GetCurrRecIdPtr() || !ctx.IntoPersInfo.GetCurrRecIdPtr()) return 0;
  const long linked = static_cast<long>(patient.Long(col::PAT_P2AUTODEC));
  if (linked != 0) return linked;
  GenDB& from = *ctx.FromDb;
  if (!from.dbOpenQuery(from.Prefixed("SELECT PATIENT2_AutoDec FROM %sPATIENT2 WHERE PATIENT2_ChartId = ?"),
                        kChartPatientCursor, {patient.Text(col::PAT_CHARTNO)})) {
    return 0;
  }
  const long found =
      from.dbFetch(Fetch::First, kChartPatientCursor) == 0 ? static_cast<long>(from.dbGetLong(1, kChartPatientCursor)) : 0;
  from.dbCloseQuery(kChartPatientCursor);
  return found;
}

}  // namespace tessel
