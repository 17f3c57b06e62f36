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
#include "merge/resume.h"
#include "merge/transfer_patient.h"
#include "merge/verify_run.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr const char* kMeterTitle = "Merging Data...Please wait...";

// Failed: the failed account was rolled back. Unlisted: it was committed,
// but its chart-number lines could not be written.
enum class Walk { Done, Cancelled, Failed, Unlisted };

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
// patients, then the steps that may only follow a commit. False when a
// chart-number line could not be written; the steps run all the same, as
// INTO holds the account.
bool Committed(MergeContext& ctx) {
  bool listed = true;
  for (const ChartLine& line : ctx.Pending.chartLines) {
    if (!ctx.ChartNoFile.WriteLine(line.fromChart, line.intoChart)) {
      listed = false;
      break;
    }
  }
  for (const auto& step : ctx.Pending.afterCommit) step();
  ctx.Pending.Clear();
  return listed;
}

// The side that failed and why: a database that broke, else the run log
// that could not be written, else INTO (a commit or counter write that
// failed).
std::string FailureReason(const MergeContext& ctx) {
  if (!DatabaseBroken(ctx) && ctx.Log.Failed()) return ctx.Log.Failure();
  const GenDB& failed = !ctx.IntoDb->Broken() && ctx.FromDb->Broken() ? *ctx.FromDb : *ctx.IntoDb;
  return failed.Location() + ": " + failed.LastError();
}

// Merges the account in ctx.CurAccount in one INTO transaction, the chart
// counter included. On a database failure, or when the run log could not
// be written, the transaction is rolled back, the in-memory counts are put
// back and Walk::Failed is returned: INTO then holds exactly the accounts
// committed before this one. Walk::Unlisted when the account was committed
// but its chart-number lines could not be written.
Walk MergeAccountInTransaction(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  const RunSnapshot snapshot = TakeSnapshot(run);
  ctx.Pending.Clear();
  // A record that fails before the first patient is logged without the last
  // patient of the previous account as its prefix.
  ctx.CurPatient = Record(Kind::Patient);
  if (ctx.Log.Failed()) {
    run.failure = ctx.Log.Failure();
    return Walk::Failed;
  }
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return Walk::Failed;
  }
  if (ctx.MergePatients == 'Y') {
    MergeFamily(run);
  } else {
    MergeAccount(run);
  }
  // A log that lost a line of the account no longer tells what it did.
  bool ok = !DatabaseBroken(ctx) && !ctx.Log.Failed();
  // The journal names the account only if INTO holds it.
  if (ok) ok = RecordAccountInJournal(run);
  if (ok && ctx.ChartMode == 1 && run.chartCounter != snapshot.chartCounter) ok = WriteChartCounter(run);
  if (ok) ok = into.Commit();
  if (!ok) {
    run.failure = "Account " + std::to_string(ctx.CurAccount.Id()) + " could not be merged: " + FailureReason(ctx);
    into.Rollback();
    Restore(run, snapshot);
    ctx.WriteLog("*** ACCOUNT " + std::to_string(ctx.CurAccount.Id()) + " ROLLED BACK", nullptr);
    return Walk::Failed;
  }
  if (!Committed(ctx)) {
    run.failure = "The chart numbers of account " + std::to_string(ctx.CurAccount.Id()) +
                  " could not be written: " + ctx.ChartNoFile.Failure();
    return Walk::Unlisted;
  }
  return Walk::Done;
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
    // Merged by the earlier part of a resumed run.
    const bool done = run.committed.count(accountId) > 0;
    const Record* account = done ? nullptr : ctx.FromAccountInfo.DBFindRecById(accountId);
    meter.Increment();
    if (meter.Cancelled()) {
      ctx.WriteLog("Merge Cancelled", nullptr);
      outcome = Walk::Cancelled;
      break;
    }
    if (done) continue;
    if (!account) {
      if (from.Broken()) break;
      continue;
    }
    ctx.CurAccount = *account;
    if (ctx.CurAccount.Long(col::ACC_SKIP) != 0) continue;
    outcome = MergeAccountInTransaction(run);
    if (outcome != Walk::Done) break;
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

TaskOutcome RunMerge(MergeContext& ctx) {
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  ctx.Tier3 = ctx.Tasks.Chosen(Task::Tier3);
  ctx.WriteLog("START Merge", nullptr);

  MergeRun run(ctx);
  ctx.Facts.merged = true;
  // The run log and the chart-number file are how the office follows what
  // moved: nothing is merged without them.
  bool failed = ctx.Log.Failed() || !ctx.ChartNoFile.is_open();
  if (failed) {
    run.failure = ctx.Log.Failed()           ? ctx.Log.Failure()
                  : ctx.ChartNoFile.Failed() ? ctx.ChartNoFile.Failure()
                                             : "the chart-number file is not open";
  }
  if (!failed) {
    const PhaseTimer phase(ctx.Facts, "Prepare");
    failed = !BeginJournalRun(run);
    if (!failed) TakeRunStartIds(run);
    if (!failed) failed = !PrepareMerge(run);
  }
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  if (!failed) {
    meter->SetTitle(kMeterTitle);
    meter->SetCounter(0);
    failed = !ReadChartCounter(run);
  }
  Walk walk = Walk::Done;
  if (!failed) {
    const PhaseTimer phase(ctx.Facts, "Accounts");
    walk = WalkAccounts(run, *meter);
    failed = walk == Walk::Failed || walk == Walk::Unlisted;
  }
  if (!failed && ctx.ChartMode == 1) failed = !WriteFinalChartCounter(run);
  const char* state = failed ? kRunStopped : walk == Walk::Cancelled ? kRunCancelled : kRunCompleted;
  if (!FinishJournalRun(run, state) && !failed) failed = true;
  meter->Close();
  meter.reset();
  ClearProviderLists(ctx);
  // The possible-matches list of the patients matching left unmatched; it
  // only reads the practices.
  std::string reviewProblem;
  const bool reviewFailed = !failed && ctx.Tasks.review && !ReviewAfterMerge(run, &reviewProblem);

  const bool sound = VerifyMerge(run);
  if (ctx.MergePatients == 'Y') LogSummary(ctx);
  if (failed) ctx.WriteLog("*** MERGE STOPPED : " + run.failure, nullptr);
  ctx.WriteLog("END   Merge", nullptr);
  // The last lines too: a log without its end does not tell the run.
  std::string kept = "INTO holds every account merged before the failure; nothing of the failed account was kept.";
  if (walk == Walk::Unlisted) {
    kept = "INTO holds every account merged so far, account " + std::to_string(ctx.CurAccount.Id()) +
           " included; the chart-number file lacks the lines of that account.";
  } else if (!failed && ctx.Log.Failed()) {
    failed = true;
    run.failure = ctx.Log.Failure();
    kept = walk == Walk::Cancelled ? "INTO holds every account merged before the cancel."
                                   : "INTO holds every account of the run.";
  }
  // Two lines: what stopped the run, and what INTO holds.
  if (failed) {
    ctx.Facts.stopped = "The merge stopped: " + run.failure;
    ctx.Op.Tell("The merge stopped: " + EscapeControlChars(run.failure) + "\n" + kept);
    return TaskOutcome::Stopped;
  }
  // What the check after the merge found, on a line of its own.
  const std::string finding = sound ? "" : "\n" + VerificationFinding(*ctx.Facts.verification);
  if (walk == Walk::Cancelled) {
    ctx.Op.Tell("Merge Cancelled\nINTO holds every account merged before the cancel." + finding);
    return sound ? TaskOutcome::Cancelled : TaskOutcome::Unsound;
  }
  ctx.Op.Tell("Merge Completed!" + finding);
  if (!reviewProblem.empty()) ctx.Op.Tell(reviewProblem);
  if (reviewFailed) return TaskOutcome::Stopped;
  return sound ? TaskOutcome::Completed : TaskOutcome::Unsound;
}

}  // namespace tessel
