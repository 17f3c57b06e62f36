#include "repair/repair_pass.h"

#include <memory>

#include "merge/account_query.h"
#include "merge/merge_run.h"

namespace tessel {

namespace {

constexpr const char* kMeterTitle = "Merging Data...Please wait...";

// The side that failed and why; INTO when neither reports itself broken (a
// commit that failed).
std::string FailureReason(const MergeContext& ctx) {
  const GenDB& failed = !ctx.IntoDb->Broken() && ctx.FromDb->Broken() ? *ctx.FromDb : *ctx.IntoDb;
  return failed.Location() + ": " + failed.LastError();
}

}  // namespace

TaskOutcome RunRepairPass(MergeContext& ctx, std::string_view name,
                          const std::function<bool(RepairRun&)>& repairAccount, const std::function<void()>& prepare) {
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  ctx.WriteLog("START " + std::string(name), nullptr);
  if (prepare) prepare();

  RepairRun run(ctx);
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  meter->SetTitle(kMeterTitle);
  meter->SetCounter(0);
  const AccountWalk walk = WalkFromAccounts(
      ctx, *meter,
      [&] {
        // A line logged before the account's first patient carries no
        // patient of the account before it.
        ctx.CurPatient = Record(Kind::Patient);
        if (ctx.Log.Failed()) {
          run.failure = ctx.Log.Failure();
          return false;
        }
        return repairAccount(run);
      },
      &run.failure);
  meter->Close();
  meter.reset();

  if (walk != AccountWalk::Failed && ctx.Log.Failed()) run.failure = ctx.Log.Failure();
  const bool failed = walk == AccountWalk::Failed || ctx.Log.Failed();
  if (failed) ctx.WriteLog("*** FIX STOPPED : " + run.failure, nullptr);
  ctx.WriteLog("END   " + std::string(name), nullptr);
  if (failed) {
    ctx.Op.Tell("The fix stopped: " + run.failure +
                "\nINTO keeps every patient repaired before the failure; nothing of the patient it stopped at was kept.");
    return TaskOutcome::Stopped;
  }
  ctx.Op.Tell("Fix Completed!");
  return walk == AccountWalk::Cancelled ? TaskOutcome::Cancelled : TaskOutcome::Completed;
}

bool StillSound(RepairRun& run) {
  if (!DatabaseBroken(run.ctx)) return true;
  if (run.failure.empty()) run.failure = FailureReason(run.ctx);
  return false;
}

namespace {

void RollBackPatient(MergeContext& ctx, const RunCounters& before) {
  ctx.IntoDb->Rollback();
  ctx.Counters = before;
  ctx.Pending.RolledBack();
  ctx.WriteLog("*** PATIENT ROLLED BACK", ctx.PatientPrefix());
}

}  // namespace

bool RepairPatientInTransaction(RepairRun& run, const std::function<bool()>& repair) {
  MergeContext& ctx = run.ctx;
  if (ctx.ReportInfo) {
    (void)repair();  // nothing is written, so nothing is refused
    return StillSound(run);
  }
  GenDB& into = *ctx.IntoDb;
  const RunCounters before = ctx.Counters;
  ctx.Pending.Clear();
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  const bool taken = repair();
  if (!taken && !DatabaseBroken(ctx)) {
    // Half a patient's repair would leave its chart rows split: none of it
    // is kept, and the next pass tries the patient again.
    RollBackPatient(ctx, before);
    return true;
  }
  if (DatabaseBroken(ctx) || !into.Commit()) {
    run.failure = "Patient " + ctx.CurPatient.Text(col::PAT_CHARTNO) + " could not be repaired: " + FailureReason(ctx);
    RollBackPatient(ctx, before);
    return false;
  }
  for (const auto& step : ctx.Pending.afterCommit) step();
  ctx.Pending.Clear();
  return true;
}

}  // namespace tessel
