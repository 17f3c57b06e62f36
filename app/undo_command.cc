/*
 * Carries the undo command from the start-up check to its exit code. The check, the locks and the
 * merge context come first, then the journal names the last run for this FROM practice, and
 * UndoRun does the work. Whatever stops the command before UndoRun ends in kExitStartFailed,
 * except a declined question, which counts as completed.
 */
#include "app/undo_command.h"

#include "app/application.h"
#include "app/batch_operator.h"
#include "app/batch_run.h"
#include "app/merge_start.h"
#include "app/planner_statistics.h"
#include "app/run_locks.h"
#include "app/tool_context.h"
#include "context/run_journal.h"
#include "merge/run_undo.h"

namespace tessel {

int UndoLastMerge(const UndoSetup& setup) {
  BatchOperator op(TaskFlags{}, setup.yes, setup.out, setup.err, false);
  Application app(setup.dbDirectory, setup.workDir);
  if (!app.StartCheck(op)) return kExitStartFailed;
  // Declared between app and tool: destruction runs backwards, so the locks outlive the merge
  // context and go before the application does.
  RunLocks locks;
  if (!locks.Acquire(app, op)) return kExitStartFailed;
  ArmTestSignalFromEnvironment(*app.GetDb());
  ToolContext tool(app, op);
  MergeContext& ctx = tool.ctx();

  RunJournal journal(*ctx.IntoDb);
  std::string error;
  if (!journal.Ensure(&error)) {
    op.Fail(error, "");
    return kExitStartFailed;
  }
  const std::optional<JournalRun> run = journal.LastRun(FromPracticeIdentity(*ctx.FromDb));
  if (!run) {
    op.Fail("INTO's run journal has no merge of this practice to take back.", "");
    return kExitStartFailed;
  }
  const std::string merge = "the merge of this practice into INTO that started " + run->started + " (" +
                            std::to_string(run->accounts) + (run->accounts == 1 ? " account" : " accounts") + ")";
  // A run in state kRunUndoing is asked about no more, since a No would leave its undo half done.
  // A run that CanUndo rejects is not asked about either, yet still goes on to UndoRun.
  if (CanUndo(*run) && run->state != kRunUndoing && !op.Ask("Take back " + merge + "?")) {
    ctx.WriteLog("UNDO : NOT TAKEN BACK (DECLINED)", nullptr);
    return kExitCompleted;
  }
  const bool finishing = !CanUndo(*run);
  // The undo looks up every row the merge added or changed.
  BringStatisticsUpToDate(ctx);
  const UndoResult result = UndoRun(ctx, *run);
  (void)ctx.IntoDb->dbEndRun();
  // Refused shares the exit code of a command that never started; Failed leaves the switch for
  // kExitStopped, where a second run carries on.
  switch (result.outcome) {
    case UndoResult::Outcome::Undone:
      op.Tell(finishing ? "The merge that started " + run->started + " was taken back already."
                        : "INTO is as it was before " + merge + ": " + std::to_string(result.rowsDeleted) +
                              " rows removed, " + std::to_string(result.rowsRestored) + " rows put back, " +
                              std::to_string(result.filesBack) + " documents back in FROM.");
      return kExitCompleted;
    case UndoResult::Outcome::Refused:
      op.Fail("Not taken back: " + result.message + ".", "",
              "An undo changes only rows that still hold what the merge left.");
      return kExitStartFailed;
    case UndoResult::Outcome::Failed:
      break;
  }
  op.Tell("The undo stopped: " + result.message + "\nRun tessel --batch --undo again to finish it.");
  return kExitStopped;
}

}  // namespace tessel
