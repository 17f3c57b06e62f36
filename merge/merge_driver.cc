#include "merge/merge_driver.h"

#include <memory>
#include <string>

#include "context/code_maps.h"
#include "merge/account_merge.h"
#include "merge/account_query.h"
#include "merge/chart_numbers.h"
#include "merge/family_merge.h"
#include "merge/merge_run.h"
#include "merge/merge_setup.h"
#include "merge/possible_matches_review.h"
#include "merge/transfer_patient.h"

namespace tessel {

namespace {

constexpr const char* kMeterTitle = "Merging Data...Please wait...";

enum class Walk { Done, Cancelled, Failed };

// What an account's transaction may have to undo in memory.
struct RunSnapshot {
  long chartCounter;
  bool counterRowExists;
  RunCounters counters;
};

RunSnapshot TakeSnapshot(const MergeRun& run) {
  return {run.chartCounter, run.counterRowExists, run.ctx.Counters};
}

// Puts the run back as it was before the rolled-back transaction and undoes
// what that transaction did outside the database.
void Restore(MergeRun& run, const RunSnapshot& snapshot) {
  MergeContext& ctx = run.ctx;
  run.chartCounter = snapshot.chartCounter;
  run.counterRowExists = snapshot.counterRowExists;
  ctx.Counters = snapshot.counters;
  ctx.Pending.RolledBack();
}

// What waits for a committed transaction: the chart-number lines of its
// patients, then the steps that may only follow a commit.
void Committed(MergeContext& ctx) {
  if (ctx.ChartNoFile.is_open()) {
    for (const ChartLine& line : ctx.Pending.chartLines) ctx.ChartNoFile.WriteLine(line.fromChart, line.intoChart);
  }
  for (const auto& step : ctx.Pending.afterCommit) step();
  ctx.Pending.Clear();
}

// The side that failed and why; INTO when neither reports itself broken (a
// commit or counter write that failed).
std::string FailureReason(const MergeContext& ctx) {
  const GenDB& failed = !ctx.IntoDb->Broken() && ctx.FromDb->Broken() ? *ctx.FromDb : *ctx.IntoDb;
  return failed.Location() + ": " + failed.LastError();
}

// Merges the account in ctx.CurAccount in one INTO transaction, the chart
// counter included. On a database failure the transaction is rolled back,
// the in-memory counts are put back and false is returned: INTO then holds
// exactly the accounts committed before this one.
bool MergeAccountInTransaction(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  const RunSnapshot snapshot = TakeSnapshot(run);
  ctx.Pending.Clear();
  // A record that fails before the first patient is logged without the last
  // patient of the previous account as its prefix.
  ctx.CurPatient = Record(Kind::Patient);
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  if (ctx.MergePatients == 'Y') {
    MergeFamily(run);
  } else {
    MergeAccount(run);
  }
  bool ok = !DatabaseBroken(ctx);
  if (ok && ctx.ChartMode == 1 && run.chartCounter != snapshot.chartCounter) ok = WriteChartCounter(run);
  if (ok) ok = into.Commit();
  if (!ok) {
    run.failure = "Account " + std::to_string(ctx.CurAccount.Id()) + " could not be merged: " + FailureReason(ctx);
    into.Rollback();
    Restore(run, snapshot);
    ctx.WriteLog("*** ACCOUNT " + std::to_string(ctx.CurAccount.Id()) + " ROLLED BACK", nullptr);
    return false;
  }
  Committed(ctx);
  return true;
}

// Walks the FROM accounts of the account query, one transaction each.
Walk WalkAccounts(MergeRun& run, Meter& meter) {
  MergeContext& ctx = run.ctx;
  GenDB& from = *ctx.FromDb;
  long total = 0;
  if (!OpenAccountQuery(ctx, &total)) {
    run.failure = "Cannot read the accounts of " + from.Location() + ": " + from.LastError();
    return Walk::Failed;
  }
  meter.SetTotal(total);
  Walk outcome = Walk::Done;
  for (int row = from.dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from.dbFetch(Fetch::Next, cursor::kAccounts)) {
    const int64_t accountId = from.dbGetLong(1, cursor::kAccounts);
    const Record* account = ctx.FromAccountInfo.DBFindRecById(accountId);
    meter.Increment();
    if (meter.Cancelled()) {
      ctx.WriteLog("Merge Cancelled", nullptr);
      outcome = Walk::Cancelled;
      break;
    }
    if (!account) {
      if (from.Broken()) break;
      continue;
    }
    ctx.CurAccount = *account;
    if (ctx.CurAccount.Long(col::ACC_SKIP) != 0) continue;
    if (!MergeAccountInTransaction(run)) {
      outcome = Walk::Failed;
      break;
    }
  }
  from.dbCloseQuery(cursor::kAccounts);
  ctx.FromAccountInfo.DeleteList();
  if (outcome == Walk::Done && from.Broken()) {
    run.failure = "Cannot read the accounts of " + from.Location() + ": " + from.LastError();
    outcome = Walk::Failed;
  }
  return outcome;
}

// The end-of-run write of the counter (ChartMode 1), also when no account was
// merged; each account's transaction has written it already.
bool WriteFinalChartCounter(MergeRun& run) {
  GenDB& into = *run.ctx.IntoDb;
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  if (!WriteChartCounter(run) || !into.Commit()) {
    run.failure = "Cannot write the chart-number counter of " + into.Location() + ": " + into.LastError();
    into.Rollback();
    return false;
  }
  return true;
}

void LogSummary(const MergeContext& ctx) {
  const std::string line = "PATIENT COUNT: ADDED: " + std::to_string(ctx.Counters.AddedCount) +
                           ", MERGED: " + std::to_string(ctx.Counters.MergedCount) + ", " +
                           (ctx.KeepFamily == 'Y' ? "KEEP" : "SPLIT") +
                           " FAMILIES: " + std::to_string(ctx.Counters.FamilyCount) +
                           ", POLICIES ADDED: " + std::to_string(ctx.Counters.PolicyCount);
  ctx.WriteLog(line, nullptr);
}

}  // namespace

void RunMerge(MergeContext& ctx) {
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  ctx.Tier3 = ctx.Tasks.Chosen(Task::Tier3);
  ctx.WriteLog("START Merge", nullptr);
  LogTransfersNotBuilt(ctx);

  MergeRun run(ctx);
  bool failed = !PrepareMerge(run);
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  if (!failed) {
    meter->SetTitle(kMeterTitle);
    meter->SetCounter(0);
    failed = !ReadChartCounter(run);
  }
  if (!failed) failed = WalkAccounts(run, *meter) == Walk::Failed;
  if (!failed && ctx.ChartMode == 1) failed = !WriteFinalChartCounter(run);
  meter->Close();
  meter.reset();
  ClearProviderLists(ctx);
  // The possible-matches list of the patients matching left unmatched; it
  // only reads the practices.
  std::string reviewProblem;
  const bool reviewFailed = !failed && ctx.Tasks.review && !ReviewAfterMerge(run, &reviewProblem);

  if (ctx.MergePatients == 'Y') LogSummary(ctx);
  if (failed) ctx.WriteLog("*** MERGE STOPPED : " + run.failure, nullptr);
  ctx.WriteLog("END   Merge", nullptr);
  if (failed) {
    ctx.Op.Tell("The merge stopped: " + run.failure +
                "\nINTO holds every account merged before the failure; nothing of the failed account was kept.");
  } else {
    ctx.Op.Tell("Merge Completed!");
  }
  if (reviewFailed) ctx.Op.Tell(reviewProblem);
}

}  // namespace tessel
