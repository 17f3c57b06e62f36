/*
 * Runs one repair pass over the FROM accounts and keeps each INTO patient's changes all or
 * nothing. RunRepairPass drives the walk and hands a shared RepairRun to the callback, which wraps
 * its work on a patient in RepairPatientInTransaction and returns false to stop the walk. The
 * reason for a stop travels in run.failure, from there to the log, the journal facts and the
 * operator. Counters are copied before the pass and before each patient, for the pass's summary
 * and for undoing a rolled back patient.
 */
#include "repair/repair_pass.h"

#include <map>
#include <memory>
#include <string>

#include "context/run_journal.h"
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

// What the pass changed since `before`, per kind.
RepairSummary Summary(const MergeContext& ctx, std::string_view name, const RunCounters& before, bool cancelled,
                      std::string stopped) {
  RepairSummary summary{std::string(name), ctx.ReportInfo, cancelled, std::move(stopped), {}};
  // Keyed by kind, so a kind with both rows added and links moved ends up as one entry holding
  // both numbers.
  std::map<Kind, RepairChange> changes;
  // With Report Info a row the pass would add is listed and left out.
  auto addedOf = [&](const KindTally& tally) { return ctx.ReportInfo ? tally.leftOut : tally.added; };
  for (const auto& [kind, tally] : ctx.Counters.byKind) {
    const auto was = before.byKind.find(kind);
    // The counters run on across passes, so the earlier tally is subtracted: 12 now and 5 before
    // gives 7. A kind without an earlier tally counts from 0.
    const long added = addedOf(tally) - (was == before.byKind.end() ? 0 : addedOf(was->second));
    if (added != 0) changes.try_emplace(kind, RepairChange{kind}).first->second.added = added;
  }
  for (const auto& [kind, count] : ctx.Counters.linksMoved) {
    const auto was = before.linksMoved.find(kind);
    const long moved = count - (was == before.linksMoved.end() ? 0 : was->second);
    if (moved != 0) changes.try_emplace(kind, RepairChange{kind}).first->second.moved = moved;
  }
  for (const auto& [kind, change] : changes) summary.changes.push_back(change);
  return summary;
}

}  // namespace

TaskOutcome RunRepairPass(MergeContext& ctx, std::string_view name,
                          const std::function<bool(RepairRun&)>& repairAccount, const std::function<void()>& prepare) {
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  ctx.WriteLog("START " + std::string(name), nullptr);
  if (prepare) prepare();

  RepairRun run(ctx);
  // Copied after `prepare`, so anything it counts stays out of the summary.
  const RunCounters before = ctx.Counters;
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

  // A log that failed after the last account's check is caught here. When the walk itself failed,
  // its own reason is kept.
  if (walk != AccountWalk::Failed && ctx.Log.Failed()) run.failure = ctx.Log.Failure();
  const bool failed = walk == AccountWalk::Failed || ctx.Log.Failed();
  if (failed) ctx.WriteLog("*** FIX STOPPED : " + run.failure, nullptr);
  ctx.WriteLog("END   " + std::string(name), nullptr);
  ctx.Facts.ended = JournalTimeNow();
  ctx.Facts.repairs.push_back(Summary(ctx, name, before, walk == AccountWalk::Cancelled, failed ? run.failure : ""));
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
  // The first reason recorded wins, so a later check cannot overwrite it with a vaguer one.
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
  // Drops steps left over from earlier work, which would otherwise run after this patient's
  // commit.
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
  // A broken database short-circuits the test, so Commit is tried only while both sides are sound.
  if (DatabaseBroken(ctx) || !into.Commit()) {
    // Composed before the rollback, which is another call on INTO and could change the error it
    // reports.
    run.failure = "Patient " + ctx.CurPatient.Text(col::PAT_CHARTNO) + " could not be repaired: " + FailureReason(ctx);
    RollBackPatient(ctx, before);
    return false;
  }
  // These steps wait for the commit, so none of them runs for a patient that was rolled back.
  for (const auto& step : ctx.Pending.afterCommit) step();
  ctx.Pending.Clear();
  return true;
}

}  // namespace tessel
