#include "repair/run_fix2.h"

#include <string>
#include <vector>

#include "context/members.h"
#include "identity/patient_matching.h"
#include "merge/find_chart_pat_id.h"
#include "merge/merge_run.h"
#include "repair/chart_links.h"
#include "repair/repair_pass.h"

namespace tessel {

namespace {

// The active members of the account and the INTO patient matched to each.
struct Matches {
  std::vector<int64_t> fromIds;
  std::vector<long> intoIds;  // 0 = no match
};

Matches MatchActiveMembers(MergeContext& ctx) {
  std::vector<Record> active;
  for (Record& patient : Each(ctx.FromPersInfo)) {
    if (patient.Long(col::PAT_DELETE_DATE) <= 0) active.push_back(patient);
  }
  Matches matches;
  for (const Record& member : active) {
    if (DatabaseBroken(ctx)) break;
    matches.fromIds.push_back(member.Id());
    const long intoId = MatchPatient(ctx, member);
    matches.intoIds.push_back(intoId > 0 ? intoId : 0);
  }
  return matches;
}

void LogChecking(const MergeContext& ctx, const ChartLinkIds& ids) {
  const Record& into = ctx.CurPatient;
  ctx.WriteLog("CHECKING " + std::to_string(ctx.CurAccount.Id()) + " " + into.Text(col::PAT_LNAME) + "," +
                   into.Text(col::PAT_PNAME) + " " + into.Text(col::PAT_CHARTNO) + " " +
                   into.Text(col::PAT_OLDHSCNUM) + " " + std::to_string(ids.intoPatientId) + " " +
                   std::to_string(ids.intoChart) + " ",
               nullptr);
}

// One matched member: its INTO patient's chart rows back under the INTO
// patient's own chart patient. False when the pass must stop.
bool RepairMember(RepairRun& run, int64_t fromId, long intoId, int64_t alertsAfter) {
  MergeContext& ctx = run.ctx;
  const Record* from = ctx.FromPersInfo.DBFindRecById(fromId);
  if (!from || intoId == 0) return StillSound(run);
  const Record fromPatient = *from;
  const Record* into = ctx.IntoPersInfo.DBFindRecById(intoId);
  if (!into) return StillSound(run);
  ctx.CurPatient = *into;
  const ChartLinkIds ids{.intoPatientId = intoId,
                         .fromChart = FindChartPatId(ctx, fromPatient),
                         .intoChart = static_cast<long>(ctx.CurPatient.Long(col::PAT_P2AUTODEC)),
                         .alertsAfter = alertsAfter};
  LogChecking(ctx, ids);
  return RepairPatientInTransaction(run, [&] { return RepairChartLinks(ctx, ids); });
}

bool RepairAccount(RepairRun& run, int64_t alertsAfter) {
  MergeContext& ctx = run.ctx;
  EmptiedOnExit lists(ctx.FromPersInfo, ctx.IntoPersInfo, ctx.IntoAccountInfo);
  (void)Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients);  // walked by MatchActiveMembers
  const Matches matches = MatchActiveMembers(ctx);
  for (size_t i = 0; i < matches.fromIds.size() && !DatabaseBroken(ctx); ++i) {
    if (matches.fromIds[i] <= 0) break;
    if (!RepairMember(run, matches.fromIds[i], matches.intoIds[i], alertsAfter)) return false;
  }
  return StillSound(run);
}

}  // namespace

TaskOutcome RunFix2(MergeContext& ctx) {
  // The INTO alerts a merge of this FROM may have added: those beyond the
  // start of its first run that the journal records.
  int64_t alertsAfter = 0;
  return RunRepairPass(
      ctx, "FIX 2", [&](RepairRun& run) { return RepairAccount(run, alertsAfter); },
      [&] { alertsAfter = AlertsOfMergesAfter(ctx, ctx.Start.from); });
}

}  // namespace tessel
