/*
 * Goes through the chart-number lines of completed merges and transfers the photos and documents
 * of each patient pair again. MoveLeftBehindFiles prepares the journal, finds both patients by
 * chart number and makes them current in their lists, which is where the transfers take them from.
 * MovePatientFiles then does one patient per INTO transaction and hands the committed files to a
 * CommittedFiles shared by the whole task. A single failure string controls the flow: while it is
 * empty the work goes on, and the first reason set is the one reported.
 */
#include "merge/left_behind_files.h"

#include <optional>
#include <string>
#include <vector>

#include "context/run_journal.h"
#include "context/start_ids.h"
#include "merge/committed_files.h"
#include "merge/committed_moves.h"
#include "merge/merge_run.h"
#include "merge/merge_setup.h"
#include "merge/resume.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/copy_notes.h"
#include "transfer/documents.h"
#include "transfer/patient_files.h"
#include "transfer/photos.h"

namespace tessel {

namespace {

// The id of the patient of `db` with chart number `chart` (the lowest id when
// more share it); 0 when there is none.
int64_t PatientWithChart(GenDB& db, const std::string& chart) {
  int64_t id = 0;
  // A failed query also gives 0, so the caller has to check DatabaseBroken before it takes 0 for a
  // missing patient.
  if (db.dbOpenQuery(db.Prefixed("SELECT PAT_ID FROM %sPATIENT WHERE PAT_CHARTNO = ? ORDER BY PAT_ID"),
                     cursor::kLookup, {chart}) &&
      db.dbFetch(Fetch::First, cursor::kLookup) == 0) {
    id = db.dbGetLong(1, cursor::kLookup);
  }
  db.dbCloseQuery(cursor::kLookup);
  return id;
}

// Logs what the work on committed files has told; its flush failure, if
// any, into *failure.
void Tell(MergeContext& ctx, const CommittedFiles::Report& report, std::string* failure) {
  for (const CommittedFiles::LogLine& line : report.lines) ctx.WriteLog(line.message, line.prefix.c_str());
  // The lines are logged in any case, but a flush failure never replaces an earlier reason.
  if (!report.flushFailure.empty() && failure->empty()) {
    *failure = "The moved documents could not be flushed to disk: " + report.flushFailure;
  }
}

// The files of the patient current in both patient lists, in a transaction
// of its own that the journal records under run `runId`. False with
// *failure when the run must stop; the patient's work is then rolled back.
bool MovePatientFiles(MergeContext& ctx, int64_t runId, CommittedFiles& committed, std::string* failure) {
  GenDB& into = *ctx.IntoDb;
  if (!into.Begin()) {
    *failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  // Pending must hold this patient's work alone, as its files are what the journal entry below
  // records.
  ctx.Pending.Clear();
  // Taken before the transfers count anything, so that a rollback can restore the counts too.
  const RunCounters before = ctx.Counters;
  TransferPhotos(ctx, false, PhotosToCopy::NotInIntoYet);
  TransferDocuments(ctx, false);
  bool ok = !AccountMustStop(ctx) && !ctx.Log.Failed();
  // A patient with nothing to move gets no journal entry; the empty transaction is still
  // committed.
  if (ok && !ctx.Pending.files.empty()) {
    RunJournal journal(into);
    ok = journal.RecordAccount(runId, ctx.CurPatient.Long(col::PAT_ACCID), {}, ctx.Pending.files,
                               EncodeRunCounters(ctx.Counters));
  }
  if (ok) ok = into.Commit();
  if (!ok) {
    *failure = "The files of patient " + ctx.CurPatient.Text(col::PAT_CHARTNO) +
               " could not be moved: " + RunFailureReason(ctx);
    into.Rollback();
    ctx.Counters = before;
    // The database rollback does not reach work done outside it; this call undoes that part.
    ctx.Pending.RolledBack();
    return false;
  }
  // These steps may run only once the commit has succeeded. HandCommitted comes before Clear
  // because it takes the work from ctx.
  for (const auto& step : ctx.Pending.afterCommit) step();
  HandCommitted(committed, ctx);
  ctx.Pending.Clear();
  // A flush failure reported here stops the run although this patient is already committed.
  Tell(ctx, committed.Take(), failure);
  return failure->empty();
}

}  // namespace

TaskOutcome MoveLeftBehindFiles(MergeContext& ctx) {
  ctx.ReportInfo = ctx.Tasks.Chosen(Task::ReportInfo);
  ctx.FileFailure.clear();
  ctx.Folders.Forget();
  ctx.WriteLog("START Files", nullptr);
  const PhaseTimer phase(ctx.Facts, "Files");
  GenDB& into = *ctx.IntoDb;
  RunJournal journal(into);
  std::string failure;
  std::string error;
  int64_t runId = 0;
  if (!journal.Ensure(&error)) failure = error;
  // Read before this task starts its own run, so the list holds merges only.
  const std::vector<JournalRun> runs = failure.empty() ? journal.CompletedRuns(ctx.Start.from) : std::vector<JournalRun>{};
  // A preview skips the clean-up of earlier moves, which would change files.
  if (failure.empty() && !ctx.Preview) {
    RemoveUnrecordedCopies(ctx);
    (void)FinishCommittedMoves(ctx);
  }
  if (failure.empty() && !runs.empty()) {
    // A run of its own in the journal, which no merge takes for one of this
    // practice: its moves are known, it is never resumed or merged again.
    JournalRun started;
    started.from = ctx.Start.from + " | files";
    started.settings = ResultSettings(ctx);
    StartIds ids;
    // Start ids that cannot be read do not stop the task: the run is recorded without them.
    if (ReadStartIds(into, &ids, &error)) started.startIds = EncodeStartIds(ids);
    runId = journal.Start(started);
    if (runId == 0) failure = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
  }
  if (failure.empty() && !runs.empty() && !LoadDocumentTabs(ctx)) failure = RunFailureReason(ctx);

  // The counters may already hold earlier work, so the totals are differences: 10 documents before
  // and 13 after are reported as 3.
  const KindTally documentsBefore = ctx.Counters.Of(Kind::Document);
  const KindTally photosBefore = ctx.Counters.Of(Kind::Photo);
  CommittedFiles committed;
  for (const JournalRun& run : runs) {
    if (!failure.empty()) break;
    for (const ChartLine& line : journal.ChartLines(run.id)) {
      const int64_t fromId = PatientWithChart(*ctx.FromDb, line.fromChart);
      const int64_t intoId = PatientWithChart(into, line.intoChart);
      const Record* fromPatient = fromId != 0 ? ctx.FromPersInfo.DBFindRecById(fromId) : nullptr;
      if (!fromPatient || !ctx.FromPersInfo.GetItem(Item::Current) || intoId == 0 ||
          !ctx.IntoPersInfo.DBFindRecById(intoId) || !ctx.IntoPersInfo.GetItem(Item::Current)) {
        // A broken database looks like a missing patient here. The break leaves this run's lines,
        // and the check after the loop sets the failure that ends the outer loop.
        if (DatabaseBroken(ctx)) break;
        ctx.WriteLog("*** FILES : NO PATIENTS FOR THE CHART NUMBERS " + line.fromChart + " AND " + line.intoChart,
                     nullptr);
        continue;
      }
      // Copied, so that setting the chart number leaves the record in FromPersInfo as it was.
      ctx.CurPatient = *fromPatient;
      ctx.CurPatient.Set(col::PAT_CHARTNO, line.intoChart);  // the log's prefix: the INTO chart number
      if (!MovePatientFiles(ctx, runId, committed, &failure)) break;
    }
    if (DatabaseBroken(ctx) && failure.empty()) failure = RunFailureReason(ctx);
  }
  // Also runs after a stop, because patients committed before it may still have files waiting.
  Tell(ctx, committed.Finish(), &failure);
  ctx.FromPersInfo.DeleteList();
  ctx.IntoPersInfo.DeleteList();
  ctx.CurPatient = Record(Kind::Patient);
  // Finish is called whenever a run was started, even after a failure, so the journal does not
  // leave it open; its own error is reported only if there was none before.
  if (runId != 0 && !journal.Finish(runId, failure.empty() ? kRunCompleted : kRunStopped) && failure.empty()) {
    failure = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
  }
  const long documents = ctx.Counters.Of(Kind::Document).added - documentsBefore.added;
  const long photos = ctx.Counters.Of(Kind::Photo).added - photosBefore.added;
  ctx.WriteLog("FILES : " + std::to_string(documents) + " DOCUMENTS MOVED, " + std::to_string(photos) +
                   " PHOTOS COPIED",
               nullptr);
  if (!failure.empty()) ctx.WriteLog("*** FILES STOPPED : " + failure, nullptr);
  ctx.WriteLog("END   Files", nullptr);
  // Checked after the last line is written, so that losing even the END line counts as a stop.
  if (failure.empty() && ctx.Log.Failed()) failure = ctx.Log.Failure();
  const std::string moved = std::to_string(documents) + " document(s) moved and " + std::to_string(photos) +
                            " photo(s) copied";
  if (!failure.empty()) {
    ctx.Facts.stopped = "The files stopped: " + failure;
    // Only the reason is escaped; the line break after it is part of the message.
    ctx.Op.Tell("The files stopped: " + EscapeControlChars(failure) + "\nINTO holds the " + moved +
                " before the failure.");
    return TaskOutcome::Stopped;
  }
  if (runs.empty()) {
    ctx.Op.Tell("No merge of this practice into INTO has completed: there are no files to move.");
    return TaskOutcome::Completed;
  }
  ctx.Op.Tell("Files Completed! " + moved + "." + LeftBehindNote(ctx));
  return TaskOutcome::Completed;
}

}  // namespace tessel
