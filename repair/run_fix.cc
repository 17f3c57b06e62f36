#include "repair/run_fix.h"

#include <string>

#include "context/code_maps.h"
#include "context/members.h"
#include "merge/chart_numbers.h"
#include "platform/db/cursors.h"
#include "repair/repair_pass.h"
#include "repair/repair_sql.h"
#include "transfer/perio.h"

namespace tessel {

namespace {

// The INTO patient an earlier merge added for FROM patient `fromId`: the
// first (lowest PAT_ID) carrying its trace. 0 when there is none.
int64_t TracedIntoPatient(MergeContext& ctx, int64_t fromId) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbOpenQuery(into.Prefixed(repair_sql::kTracedPatients),
                        cursor::kRepairRows, {OldHscNumber(ctx, static_cast<long>(fromId))})) {
    return 0;
  }
  const int64_t found =
      into.dbFetch(Fetch::First, cursor::kRepairRows) == 0 ? into.dbGetLong(1, cursor::kRepairRows) : 0;
  into.dbCloseQuery(cursor::kRepairRows);
  return found;
}

// One active FROM patient (current in FromPersInfo). False when the pass
// must stop.
bool RepairPatient(RepairRun& run, const Record& fromPatient) {
  MergeContext& ctx = run.ctx;
  ctx.FromChartPatId = static_cast<long>(fromPatient.Long(col::PAT_P2AUTODEC));
  ctx.IntoChartPatId = 0;
  const int64_t intoId = TracedIntoPatient(ctx, fromPatient.Id());
  if (intoId == 0) return StillSound(run);
  const Record* intoPatient = ctx.IntoPersInfo.DBFindRecById(intoId);
  if (!intoPatient) return StillSound(run);
  ctx.IntoChartPatId = static_cast<long>(intoPatient->Long(col::PAT_P2AUTODEC));
  if (ctx.FromChartPatId == 0 || ctx.IntoChartPatId == 0) return true;
  ctx.CurPatient = *intoPatient;
  return RepairPatientInTransaction(run, [&] {
    TransferPerio(ctx, true);
    return true;  // a perio row INTO refuses is logged and counted; the others stand
  });
}

bool RepairAccount(RepairRun& run) {
  MergeContext& ctx = run.ctx;
  EmptiedOnExit lists(ctx.FromPersInfo, ctx.IntoPersInfo, ctx.IntoAccountInfo);
  for (Record& patient : Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients)) {
    if (patient.Long(col::PAT_DELETE_DATE) > 0) continue;
    if (!RepairPatient(run, patient)) return false;
  }
  return StillSound(run);
}

}  // namespace

TaskOutcome RunFix(MergeContext& ctx) {
  // The perio rows' providers are translated as in a TIER 3 merge.
  const TaskOutcome outcome = RunRepairPass(ctx, "FIX", RepairAccount, [&] {
    std::string error;
    if (!LoadProviderLists(ctx, &error)) ctx.WriteLog("*** PROVIDERS : " + error, nullptr);
  });
  ClearProviderLists(ctx);
  return outcome;
}

}  // namespace tessel
