#include "merge/merge_driver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/code_maps.h"
#include "context/run_journal.h"
#include "merge/account_merge.h"
#include "merge/account_query.h"
#include "merge/chart_numbers.h"
#include "merge/family_merge.h"
#include "merge/merge_run.h"
#include "merge/merge_setup.h"
#include "merge/possible_matches_review.h"
#include "merge/resume.h"
#include "merge/transfer_patient.h"
#include "merge/check/verify_run.h"
#include "platform/util/text.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

constexpr const char* kCheckTitle = "Checking the merge...";
constexpr const char* kMeterTitle = "Merging Data...Please wait...";

// Failed: the failed account was rolled back. Unlisted: it was committed,
// but its chart-number lines could not be written.
enum class Walk { Done, Cancelled, Failed, Unlisted };

// Several accounts share one INTO transaction: a commit waits for the disk
// (on the server for a round trip too), and with one commit per account
// that wait was most of a small account's time. The first account commits
// alone, so a run that cannot write fails before it has merged much, then
// each transaction may hold twice as many as the one before, up to the bound;
// a transaction also ends once it has been open a quarter of a second, so a
// commit follows every few hundred milliseconds and a kill undoes at most
// twice what the transactions before it kept. The quarter second is what
// ends most transactions: each commit writes every page the transaction
// touched once more (SQLite to its write-ahead log), and the indexes' pages
// are touched by nearly every transaction, so a count bound of a hundred or
// so wrote the same pages many times over for small accounts.
constexpr size_t kMostAccountsPerCommit = 1024;
constexpr auto kLongestTransaction = std::chrono::milliseconds(250);

// What a transaction may have to undo in memory.
struct RunSnapshot {
  long chartCounter;
  bool counterRowExists;
  RunCounters counters;
  PendingCommit::Mark pending;
};

RunSnapshot TakeSnapshot(const MergeRun& run) {
  return {run.chartCounter, run.counterRowExists, run.ctx.Counters, run.ctx.Pending.Now()};
}

// Puts the run back as it was at `snapshot` and undoes what the work rolled
// back since did outside the database.
void Restore(MergeRun& run, const RunSnapshot& snapshot) {
  MergeContext& ctx = run.ctx;
  run.chartCounter = snapshot.chartCounter;
  run.counterRowExists = snapshot.counterRowExists;
  ctx.Counters = snapshot.counters;
  ctx.Pending.RolledBackTo(snapshot.pending);
}

// Adds `reason` to what run.failure says already (the failure that came
// first stays first).
void AddFailure(MergeRun& run, const std::string& reason) {
  run.failure = run.failure.empty() ? reason : run.failure + "; " + reason;
}

// The INTO transaction the walk has open and the accounts it holds.
struct OpenTransaction {
  bool open = false;
  RunSnapshot atStart{};
  std::chrono::steady_clock::time_point began{};
  std::vector<int64_t> accounts;
  std::vector<size_t> linesEnd;  // where each account's chart-number lines end in ctx.Pending
  size_t bound = 1;              // accounts the current transaction may hold

  bool Full() const {
    return accounts.size() >= bound || std::chrono::steady_clock::now() - began >= kLongestTransaction;
  }
};

// Logs what the work on committed files has told (documents it could not
// remove). False with run.failure when a flush failed: the originals of that
// transaction and of every later one stay in FROM.
bool TellCommittedFiles(MergeRun& run, const CommittedFiles::Report& report) {
  for (const CommittedFiles::LogLine& line : report.lines) run.ctx.WriteLog(line.message, line.prefix.c_str());
  if (report.flushFailure.empty()) return true;
  const std::string reason = "The merged documents could not be flushed to disk: " + report.flushFailure;
  // The first failure of the run: INTO holds every account it merged.
  run.originalsKept = run.failure.empty();
  AddFailure(run, reason);
  return false;
}

// Hands what the committed transaction wrote outside the database, and its
// commit, to run.files: they are put on disk, and only then do the FROM
// originals of its moved documents go (INTO then holds their copy and record
// for good; a commit alone may not be on disk yet). False with run.failure
// when the flush of an earlier transaction failed; nothing is handed over then.
bool FlushCommitted(MergeRun& run) {
  if (!TellCommittedFiles(run, run.files.Take())) return false;
  HandCommitted(run.files, run.ctx);
  return true;
}

void LogRolledBack(const MergeContext& ctx, int64_t account) {
  ctx.WriteLog("*** ACCOUNT " + std::to_string(account) + " ROLLED BACK", nullptr);
}

// Merges the members of ctx.CurAccount (its family, with patient matching).
void MergeMembers(MergeRun& run) {
  if (run.ctx.MergePatients == 'Y') {
    MergeFamily(run);
  } else {
    MergeAccount(run);
  }
}

// How one attempt at an account ended.
enum class Attempt { Merged, Again, Failed };

// Merges ctx.CurAccount under a savepoint of its own, with its run journal
// entry. Where `defer`, INTO's writes go out without waiting for each (the
// server) and the account's log lines are held meanwhile; a record that
// fails on its own then fails only once the account is done, with the
// records after it, and Attempt::Again asks for the account to be undone
// and merged again waiting for every write, so that the record is logged and
// skipped alone and the log tells that attempt only. On a database failure,
// or when the run log could not be written, the account is rolled back, the
// in-memory counts are put back to `snapshot` and Attempt::Failed returned
// (run.failure says why).
Attempt TryAccount(MergeRun& run, const RunSnapshot& snapshot, bool defer) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  into.DeferWrites(defer);
  if (defer) ctx.Log.Hold();
  if (!into.BeginSavepoint()) {
    into.DeferWrites(false);
    if (defer) ctx.Log.WriteHeld();
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return Attempt::Failed;
  }
  MergeMembers(run);
  // The journal names the account only if INTO holds it.
  bool ok = !DatabaseBroken(ctx) && RecordAccountInJournal(run, snapshot.pending);
  const bool written = into.FlushWrites();
  into.DeferWrites(false);
  if (defer && !written && !DatabaseBroken(ctx)) {
    ctx.Log.DropHeld();
    return Attempt::Again;
  }
  if (defer) ctx.Log.WriteHeld();
  // A log that lost a line of the account no longer tells what it did.
  ok = ok && written && !AccountMustStop(ctx) && !ctx.Log.Failed();
  if (ok) ok = into.ReleaseSavepoint();
  if (ok) return Attempt::Merged;
  run.failure = "Account " + std::to_string(ctx.CurAccount.Id()) + " could not be merged: " + RunFailureReason(ctx);
  into.RollbackToSavepoint();
  Restore(run, snapshot);
  LogRolledBack(ctx, ctx.CurAccount.Id());
  return Attempt::Failed;
}

// Merges the account in ctx.CurAccount inside the open INTO transaction
// (begun when none is open), under a savepoint (TryAccount; a second time,
// waiting for each write, when a deferred one failed). On a database
// failure, or when the run log could not be written, the account alone is
// rolled back, the in-memory counts are put back to its start and
// Walk::Failed is returned; the accounts before it stay in the transaction.
Walk MergeAccountInTransaction(MergeRun& run, OpenTransaction& transaction) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  // A record that fails before the first patient is logged without the last
  // patient of the previous account as its prefix.
  ctx.CurPatient = Record(Kind::Patient);
  if (ctx.Log.Failed()) {
    run.failure = ctx.Log.Failure();
    return Walk::Failed;
  }
  if (!transaction.open) {
    if (!into.Begin()) {
      run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
      return Walk::Failed;
    }
    transaction.open = true;
    ctx.Pending.Clear();
    transaction.atStart = TakeSnapshot(run);
    transaction.began = std::chrono::steady_clock::now();
  }
  ctx.Counters.accountByPatient.clear();
  const RunSnapshot snapshot = TakeSnapshot(run);
  const Record account = ctx.CurAccount;
  const std::string failureBefore = run.failure;
  Attempt attempt = TryAccount(run, snapshot, into.CanDeferWrites());
  if (attempt == Attempt::Again) {
    // Everything of the first attempt goes, in INTO and in memory.
    const bool undone = into.RollbackToSavepoint();
    Restore(run, snapshot);
    run.failure = failureBefore;
    ctx.CurAccount = account;
    ctx.CurPatient = Record(Kind::Patient);
    if (!undone) {
      run.failure = "Account " + std::to_string(account.Id()) + " could not be merged: " + RunFailureReason(ctx);
      LogRolledBack(ctx, account.Id());
      return Walk::Failed;
    }
    attempt = TryAccount(run, snapshot, false);
  }
  if (attempt != Attempt::Merged) return Walk::Failed;
  transaction.accounts.push_back(ctx.CurAccount.Id());
  transaction.linesEnd.push_back(ctx.Pending.chartLines.size());
  return Walk::Done;
}

// What waits for a committed transaction: the chart-number lines of its
// patients, then the steps that may only follow a commit. Returns the number
// of lines written: fewer than there are when one could not be written; the
// steps run all the same, as INTO holds the accounts.
size_t Committed(MergeContext& ctx) {
  size_t written = 0;
  for (const ChartLine& line : ctx.Pending.chartLines) {
    if (!ctx.ChartNoFile.WriteLine(line.fromChart, line.intoChart)) break;
    ++written;
  }
  for (const auto& step : ctx.Pending.afterCommit) step();
  return written;
}

// Commits the open transaction with the chart counter (ChartMode 1), then
// writes its chart-number lines and puts it on disk (FlushCommitted). On a
// failure everything in it is rolled back, the run is put back to its start
// and Walk::Failed returned (run.failure says why, after the failure that
// came first if there was one); INTO then holds exactly the accounts of the
// transactions committed before. Walk::Unlisted when it committed but a
// chart-number line could not be written.
Walk CommitTransaction(MergeRun& run, OpenTransaction& transaction) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  if (!transaction.open) return Walk::Done;
  transaction.open = false;
  const std::vector<int64_t> accounts = std::exchange(transaction.accounts, {});
  const std::vector<size_t> linesEnd = std::exchange(transaction.linesEnd, {});
  transaction.bound = std::clamp<size_t>(accounts.size() * 2, 1, kMostAccountsPerCommit);

  // A database that broke has lost the transaction (SQLite rolls it back by
  // itself on a full disk, the server with the connection).
  const bool broken = DatabaseBroken(ctx);
  bool ok = !accounts.empty() && !broken;
  if (ok && ctx.ChartMode == 1 && run.chartCounter != transaction.atStart.chartCounter) ok = WriteChartCounter(run);
  if (ok) ok = RecordRowsInJournal(run);
  if (ok) ok = into.Commit();
  if (!ok) {
    if (!accounts.empty() && !broken) {
      const std::string reason = "The accounts from account " + std::to_string(accounts.front()) +
                                 " on could not be committed: " + RunFailureReason(ctx);
      AddFailure(run, reason);
    }
    if (!accounts.empty()) run.lostFrom = accounts.front();
    into.Rollback();
    Restore(run, transaction.atStart);
    for (const int64_t account : accounts) LogRolledBack(ctx, account);
    ctx.Pending.Clear();
    return Walk::Failed;
  }
  ctx.Rows.Committed(ctx.Pending);
  const size_t written = Committed(ctx);
  const size_t lines = ctx.Pending.chartLines.size();
  const bool flushed = FlushCommitted(run);
  ctx.Pending.Clear();
  if (!flushed) return Walk::Failed;
  if (written == lines) return Walk::Done;
  const size_t unlisted = static_cast<size_t>(
      std::upper_bound(linesEnd.begin(), linesEnd.end(), written) - linesEnd.begin());
  run.unlistedAccount = accounts[unlisted];
  run.unlistedFollowers = unlisted + 1 < accounts.size();
  const std::string reason = "The chart numbers of account " + std::to_string(run.unlistedAccount) +
                             " could not be written: " + ctx.ChartNoFile.Failure();
  AddFailure(run, reason);
  return Walk::Unlisted;
}

// Walks the FROM accounts of the account query, several to a transaction.
Walk WalkAccounts(MergeRun& run, Meter& meter) {
  MergeContext& ctx = run.ctx;
  GenDB& from = *ctx.FromDb;
  long total = 0;
  if (!OpenAccountQuery(ctx, &total)) {
    run.failure = "Cannot read the accounts of " + from.Location() + ": " + from.LastError();
    return Walk::Failed;
  }
  meter.SetTotal(total);
  meter.SetItems("accounts");
  OpenTransaction transaction;
  Walk outcome = Walk::Done;
  AccountsAhead ahead(ctx);
  for (int row = from.dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from.dbFetch(Fetch::Next, cursor::kAccounts)) {
    const int64_t accountId = from.dbGetLong(1, cursor::kAccounts);
    // Merged by the earlier part of a resumed run.
    const bool done = run.committed.count(accountId) > 0;
    if (!done) ahead.Before(accountId);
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
      ++ctx.Counters.SkippedAccounts;  // gone since the query
      continue;
    }
    ctx.CurAccount = *account;
    if (ctx.CurAccount.Long(col::ACC_SKIP) != 0) {
      ++ctx.Counters.SkippedAccounts;
      continue;
    }
    outcome = MergeAccountInTransaction(run, transaction);
    if (outcome != Walk::Done) break;
    if (transaction.Full()) outcome = CommitTransaction(run, transaction);
    if (outcome != Walk::Done) break;
  }
  // The accounts merged before a cancel or a failed account are whole: they
  // are kept.
  const Walk ended = CommitTransaction(run, transaction);
  if (outcome != Walk::Failed && ended != Walk::Done) outcome = ended;
  if (outcome == Walk::Failed && ended == Walk::Unlisted) outcome = Walk::Unlisted;
  // Every committed document on disk and out of FROM before the run goes on.
  if (!TellCommittedFiles(run, run.files.Finish()) && outcome != Walk::Unlisted) outcome = Walk::Failed;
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
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  ctx.Pending.Clear();
  if (!WriteChartCounter(run) || !RecordRowsInJournal(run) || !into.Commit()) {
    if (run.failure.empty()) {
      run.failure = "Cannot write the chart-number counter of " + into.Location() + ": " + into.LastError();
    }
    into.Rollback();
    ctx.Pending.Clear();
    return false;
  }
  ctx.Rows.Committed(ctx.Pending);
  ctx.Pending.Clear();
  return true;
}

// "\n<n> records were not written: ..." when FROM records of the moved
// patients stayed behind; "" when none did.
std::string NotWrittenLine(const MergeContext& ctx) {
  long notWritten = 0;
  for (const auto& [kind, tally] : ctx.Counters.byKind) notWritten += tally.notWritten;
  if (notWritten == 0) return {};
  return "\n" + std::to_string(notWritten) + (notWritten == 1 ? " record was" : " records were") +
         " not written: the run log names each.";
}

// What INTO holds after a cancel.
std::string CancelKept(bool noneMerged) {
  return noneMerged ? "No account was merged before the cancel: INTO holds no account of this run."
                    : "INTO holds every account merged before the cancel.";
}

// The accounts in the numbers the progress meter, the run journal and the
// run report use: the walked ones are merged or passed over.
void LogAccounts(const MergeContext& ctx) {
  const RunCounters& c = ctx.Counters;
  const auto added = c.byKind.find(Kind::Account);
  ctx.WriteLog("ACCOUNT COUNT: WALKED: " + std::to_string(ctx.Facts.accountsMerged + c.SkippedAccounts) +
                   ", MERGED: " + std::to_string(ctx.Facts.accountsMerged) +
                   ", PASSED OVER: " + std::to_string(c.SkippedAccounts) +
                   ", NEW INTO ACCOUNTS: " + std::to_string(added == c.byKind.end() ? 0 : added->second.added) +
                   ", FAMILIES KEPT: " + std::to_string(c.KeptFamilies) + ", SPLIT: " + std::to_string(c.SplitFamilies),
               nullptr);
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
  ctx.FileFailure.clear();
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
  ClearProviderLists(ctx);
  // The possible-matches list of the patients matching left unmatched; it
  // only reads the practices.
  std::string reviewProblem;
  bool reviewFailed = false;
  if (!failed && ctx.Tasks.review) {
    const PhaseTimer phase(ctx.Facts, "Possible matches");
    reviewFailed = !ReviewAfterMerge(run, &reviewProblem);
  }

  // The meter stays up while the check runs, so the window never looks idle.
  meter->SetTitle(kCheckTitle);
  meter->SetTotal(0);
  meter->SetCounter(0);
  const bool sound = VerifyMerge(run);
  meter->Close();
  meter.reset();
  LogAccounts(ctx);
  AddLeftBehindTable(ctx);
  if (ctx.MergePatients == 'Y') LogSummary(ctx);
  if (failed) ctx.WriteLog("*** MERGE STOPPED : " + run.failure, nullptr);
  ctx.WriteLog("END   Merge", nullptr);
  // The last lines too: a log without its end does not tell the run.
  const bool noneMerged = ctx.Facts.accountsMerged == 0;
  std::string kept = noneMerged ? "Nothing was merged: INTO holds no account of this run."
                                : "INTO holds every account merged before the failure; nothing of the failed account "
                                  "was kept.";
  if (walk == Walk::Unlisted) {
    kept = "INTO holds every account merged so far, account " + std::to_string(run.unlistedAccount) +
           " included; the chart-number file lacks the lines of that account" +
           (run.unlistedFollowers ? " and of the accounts merged after it." : ".");
  } else if (run.originalsKept) {
    kept = "INTO holds every account merged so far; the documents it moved are still in FROM as well.";
  } else if (run.lostFrom != 0) {
    kept = "INTO holds every account merged before account " + std::to_string(run.lostFrom) + "; nothing from it on was kept.";
  } else if (!failed && ctx.Log.Failed()) {
    failed = true;
    run.failure = ctx.Log.Failure();
    kept = walk == Walk::Cancelled ? CancelKept(noneMerged) : "INTO holds every account of the run.";
  }
  ctx.Facts.ended = JournalTimeNow();
  // Two lines: what stopped the run, and what INTO holds.
  if (failed) {
    ctx.Facts.stopped = "The merge stopped: " + run.failure;
    ctx.Op.Tell("The merge stopped: " + EscapeControlChars(run.failure) + "\n" + kept);
    return TaskOutcome::Stopped;
  }
  // What the check after the merge found, and how many records stayed
  // behind, each on a line of its own.
  const std::string finding = NotWrittenLine(ctx) + (sound ? "" : "\n" + VerificationFinding(*ctx.Facts.verification));
  if (walk == Walk::Cancelled) {
    ctx.Op.Tell("Merge Cancelled\n" + CancelKept(noneMerged) + finding + LeftBehindNote(ctx));
    return sound ? TaskOutcome::Cancelled : TaskOutcome::Unsound;
  }
  ctx.Op.Tell("Merge Completed!" + finding + LeftBehindNote(ctx));
  if (!reviewProblem.empty()) ctx.Op.Tell(reviewProblem);
  if (reviewFailed) return TaskOutcome::Stopped;
  return sound ? TaskOutcome::Completed : TaskOutcome::Unsound;
}

}  // namespace tessel
