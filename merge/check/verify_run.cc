/*
 * Runs the checks on the rows a merge added to INTO, gathers what they find in one Verification,
 * logs it and keeps it in the context's Facts. There are two ways in: TakeRunStartIds followed by
 * VerifyMerge around a merge, and RunVerification as a task of its own, which takes the newest run
 * from the journal. Both settle which rows belong to the run, then share CheckRun and
 * LogVerification. The start ids are the state everything hangs on: a row beyond them counts as
 * added, so they must be taken before the merge writes.
 */
#include "merge/check/verify_run.h"

#include <chrono>

#include "context/run_journal.h"
#include "merge/committed_moves.h"
#include "merge/check/kind_counts.h"
#include "merge/check/merged_rows.h"
#include "merge/check/patient_rows.h"
#include "merge/check/verification.h"
#include "platform/util/text.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

// Problems are logged whatever the settings; the counts per kind need ReportInfo.
void LogVerification(const MergeContext& ctx, const Verification& result) {
  for (const std::string& problem : result.problems) ctx.WriteLog("*** VERIFY : " + problem, nullptr);
  if (ctx.ReportInfo) {
    for (const KindCount& count : result.counts) {
      // A negative FROM count gets no line, as the sum would have no left side.
      if (count.fromRows < 0) continue;
      const KindTally& t = count.tally;
      // The line only prints the sum and does not test it. With 10 FROM rows, 9 added of which 1
      // was made by the run, and 2 duplicates, it reads FROM 10 = ADDED 9 + DUP 2 + NOT WRITTEN 0
      // + LEFT OUT 0 - MADE BY THE RUN 1. MERGED and MADE appear only when not 0.
      ctx.WriteLog(std::string("VERIFY : ") + Describe(count.kind).name + " : FROM " + std::to_string(count.fromRows) +
                       " = ADDED " + std::to_string(t.added) + " + DUP " + std::to_string(t.duplicates) +
                       " + NOT WRITTEN " + std::to_string(t.notWritten) + " + LEFT OUT " + std::to_string(t.leftOut) +
                       (t.merged != 0 ? " + MERGED " + std::to_string(t.merged) : "") +
                       (t.made != 0 ? " - MADE BY THE RUN " + std::to_string(t.made) : ""),
                   nullptr);
    }
  }
  for (const std::string& patient : result.unreached) {
    ctx.WriteLog("VERIFY : FROM PATIENT NO ACTIVE ACCOUNT REACHES : " + patient, nullptr);
  }
  if (result.unreachedCount > 0) {
    ctx.WriteLog("VERIFY : FROM PATIENTS NO ACTIVE ACCOUNT REACHES : " + std::to_string(result.unreachedCount),
                 nullptr);
  }
  if (!result.withoutFrom.empty()) ctx.WriteLog("VERIFY : " + result.withoutFrom, nullptr);
  const std::string checked =
      std::to_string(result.rowsChecked) + " ROWS, " + std::to_string(result.documentsChecked) + " DOCUMENTS, " +
      std::to_string(result.photosChecked) + " PHOTOS CHECKED";
  ctx.WriteLog(result.sound() ? "VERIFY : SOUND : " + checked
                              : "VERIFY : " + std::to_string(result.problems.size()) + " PROBLEM(S) : " + checked,
               nullptr);
}

// The checks after a merge and of the verify task alone: of the rows beyond
// reach.startIds and, where the journal names the run's patients, per kind
// and per moved patient. Without `from` (FROM is gone) only what needs INTO
// alone.
void CheckRun(MergeContext& ctx, const RunReach& reach, const RunShape& shape, const RunCounters& counters,
              GenDB* from, Verification* result) {
  // INTO must be open here; only `from` may be null.
  GenDB& into = *ctx.IntoDb;
  const StartIds& start = reach.startIds;
  VerifyOwners(into, start, result);
  VerifyRequiredOwners(into, start, result);
  VerifyChartLinks(into, start, result);
  VerifyNumbersGiven(into, start, result);
  VerifyUniqueNumbers(into, start, shape.chartMode, result);
  // A preview copies no file: its document rows name files that were never
  // meant to be there.
  VerifyDocumentFiles(into, start, ctx.IntoDocumentDir, !ctx.Preview, result);
  // Without DbDirectory there is no photo folder to look in.
  VerifyPhotoFiles(into, start, IntoPhotoDir(ctx), !ctx.Preview && !ctx.DbDirectory.empty(), result);
  if (from) FindUnreachedPatients(*from, result);
  // Without a run, or of a journal that names no patients, there is nothing
  // to count the rows by.
  if (!reach.journaled || (reach.patients.empty() && !reach.accounts.empty())) return;
  // A journaled run with no accounts and no patients still gets here, while one with 3 accounts
  // and no patients has returned above, before the file checks below as well.
  VerifyCounts(from, shape, counters, reach, result);
  ReconcileIntoPatients(into, reach, result);
  ReconcileMergedRows(into, from, reach, result);
  if (!ctx.Preview) {
    VerifyMovedFiles(into, start, reach.files, ctx.IntoDocumentDir, IntoPhotoDir(ctx), result);
    VerifyMovesFinished(into, reach.runId, result);
  }
}

// The steady clock keeps the duration right when the system time is changed during the check.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Call this before the run adds its first row: ids read later would cover the run's own rows, and
// the checks would pass over them.
void TakeRunStartIds(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  RunJournal journal(*ctx.IntoDb);
  const std::optional<JournalRun> recorded = journal.Run(ctx.Start.runId);
  // A resumed run counts as its first part did.
  run.reach.everyKind = !recorded || recorded->counters.empty() || CountsEveryKind(recorded->counters);
  // In a resumed run INTO already holds the earlier part's rows, so the recorded ids are used
  // instead of reading fresh ones.
  if (recorded && !recorded->startIds.empty()) {
    run.reach.startIds = DecodeStartIds(recorded->startIds);
    run.reach.haveStartIds = true;
    return;
  }
  std::string error;
  // A failed read does not stop the merge; haveStartIds stays false and VerifyMerge turns that
  // into a problem.
  run.reach.haveStartIds = ReadStartIds(*ctx.IntoDb, &run.reach.startIds, &error);
  if (!run.reach.haveStartIds) ctx.WriteLog("*** VERIFY : " + error, nullptr);
}

// Needs TakeRunStartIds to have run on the same MergeRun. True does not by itself mean sound: it
// is also returned when a database failed and nothing was checked, which Facts.notVerified then
// tells.
bool VerifyMerge(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  RunJournal journal(*ctx.IntoDb);
  ReadRunReach(journal, ctx.Start.runId, &run.reach);
  ctx.Facts.accountsMerged = static_cast<long>(run.reach.accounts.size());
  if (DatabaseBroken(ctx)) {
    ctx.Facts.notVerified = "A database failed during the merge.";
    return true;
  }
  const PhaseTimer phase(ctx.Facts, "Verification");
  const auto start = std::chrono::steady_clock::now();
  Verification result;
  result.scope = ctx.Start.resume ? "the rows this run added to INTO, its earlier part's too"
                                  : "the rows this run added to INTO";
  if (!run.reach.haveStartIds) {
    result.problems.push_back("Cannot check: the ids INTO held when the run started could not be read.");
  } else {
    RunShape shape = ShapeOf(ctx);
    // The context alone does not tell how the first part of a resumed run counted, so the value
    // TakeRunStartIds settled replaces the one from ShapeOf.
    shape.everyKind = run.reach.everyKind;
    CheckRun(ctx, run.reach, shape, ctx.Counters, ctx.FromDb, &result);
  }
  result.seconds = SecondsSince(start);
  LogVerification(ctx, result);
  ctx.Facts.verification = result;
  return result.sound();
}

TaskOutcome RunVerification(MergeContext& ctx) {
  ctx.WriteLog("START Verify", nullptr);
  // With REPORT INFO the counts per kind are logged, as after a merge.
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  const PhaseTimer phase(ctx.Facts, "Verification");
  const auto start = std::chrono::steady_clock::now();
  Verification result;
  RunReach reach;
  RunShape shape = ShapeOf(ctx);
  RunCounters counters;
  RunJournal journal(*ctx.IntoDb);
  // Without a usable run, `reach` keeps its defaults and the check covers every row of INTO. With
  // one, rows that others added after that run lie beyond its start ids too and are checked along
  // with it.
  if (const std::optional<JournalRun> last = journal.NewestRun(); last && !last->startIds.empty()) {
    reach.startIds = DecodeStartIds(last->startIds);
    ReadRunReach(journal, last->id, &reach);
    counters = DecodeRunCounters(last->counters);
    // The counts are judged by the settings the run was made with, which may differ from those
    // chosen now.
    shape = ShapeFromSettings(last->settings, last->counters, ctx);
    result.scope = "the rows INTO gained since the run of " + last->started;
  } else {
    result.scope = "every row of INTO (its run journal names no earlier run)";
  }
  CheckRun(ctx, reach, shape, counters, ctx.FromDb, &result);
  if (!ctx.FromDb) {
    result.withoutFrom = "FROM is gone: the checks that need it were not made (the FROM rows of the moved patients "
                         "per kind and per patient, and the FROM patients no active account reaches); the rows INTO "
                         "holds were checked against the journal.";
  }
  result.seconds = SecondsSince(start);
  LogVerification(ctx, result);
  ctx.WriteLog("END   Verify", nullptr);
  ctx.Facts.ended = JournalTimeNow();

  // Tested before the result is stored, so a check cut short leaves no verdict in Facts, though
  // its findings so far are already logged.
  if (DatabaseBroken(ctx) || ctx.Log.Failed()) {
    // FROM is named only when it is open and broken while INTO is not; if both are broken, INTO is
    // named. When only the log failed, this choice goes unused.
    const GenDB& failed = ctx.IntoDb->Broken() || !ctx.FromDb || !ctx.FromDb->Broken() ? *ctx.IntoDb : *ctx.FromDb;
    const std::string why = !DatabaseBroken(ctx) ? ctx.Log.Failure() : failed.Location() + ": " + failed.LastError();
    ctx.Facts.stopped = "The verification stopped: " + why;
    ctx.Op.Tell(EscapeControlChars(ctx.Facts.stopped));
    return TaskOutcome::Stopped;
  }
  ctx.Facts.verification = result;
  const std::string finding = VerificationFinding(result);
  ctx.Op.Tell((finding.empty() ? "Verification: INTO is sound." : finding) +
              (result.withoutFrom.empty() ? "" : "\n" + result.withoutFrom));
  return finding.empty() ? TaskOutcome::Completed : TaskOutcome::Unsound;
}

// An empty text stands for sound, and RunVerification picks its outcome by that, so an unsound
// result must never give an empty one.
std::string VerificationFinding(const Verification& result) {
  if (result.sound()) return "";
  return "Verification found " + std::to_string(result.problems.size()) +
         " problem(s) in INTO; the run log and the run report name each one.";
}

}  // namespace tessel
