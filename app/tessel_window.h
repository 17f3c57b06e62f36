#pragma once
// The main window as the run sees it: the object that owns the merge context
// for the program's whole life and runs the tasks once. The Qt window and the
// batch run each hold one; neither the context nor the run knows which.

#include <string>

#include "app/application.h"
#include "app/merge_start.h"
#include "app/task_entry_points.h"
#include "context/merge_context.h"

namespace tessel {

class TesselWindow {
 public:
  // Builds the merge context over the application's two databases (after a
  // successful StartCheck), reads the chart-integration switch and prepares
  // the context (PrepareContext). New INTO chart sites are written only once
  // a run starts that is not a preview (MergeContext::HoldSiteWrites).
  TesselWindow(Application& app, Operator& op, std::string title, const std::string& workDir,
               const TaskEntryPoints& tasks = BuiltTasks());
  TesselWindow(const TesselWindow&) = delete;
  TesselWindow& operator=(const TesselWindow&) = delete;

  MergeContext& Context() { return ctx_; }
  const MergeContext& Context() const { return ctx_; }
  const std::string& Title() const { return title_; }

  // The batch's answers to the questions before a merge (--again,
  // --resume, --restart); without them the operator is asked.
  void SetStartAnswers(const StartAnswers& answers) { answers_ = answers; }

  // One run: the Merge Options dialog (without FROM, when it is gone, a
  // choice of any task but the check alone is refused, with the reason);
  // for a merge the questions of the run
  // journal (DecideMergeStart); the pre-merge checks; for a merge of a new
  // run the backup of INTO; then the chosen tasks in their fixed order
  // (the possible-matches review when no tier is chosen, merge, duplicate
  // report, Run Fix, Run Fix 2); after a task that stopped,
  // the later ones do not run. With "Preview only" all of it runs against a
  // scratch copy of INTO instead (RunPreview). At the end INTO is handed back
  // as it was found (GenDB::dbEndRun). Afterwards the window is to close,
  // whatever happened. Returns 1.
  int RunTasks();
  // The tasks of one run on `ctx` (the window's own context, or a preview's),
  // from the questions before a merge on. Sets StartRefused when a start
  // check refused the run.
  TaskOutcome RunChosenTasks(MergeContext& ctx);
  // How the last run ended: Stopped when a task stopped or INTO could not be
  // handed back, else Cancelled when a task was cancelled, else Completed
  // (also when nothing was chosen, the dialog was cancelled or a question
  // declined).
  TaskOutcome Outcome() const { return outcome_; }
  // True when the last run was refused before any task ran: a start check
  // failed (a practice merged before, an interrupted merge, no room for the
  // backup, no scratch copy for a preview). The batch exits 1 then.
  bool StartRefused() const { return startRefused_; }

  // A timer message: re-reads the settings and, when INTO answers (after one
  // reconnect attempt) and no run is going on, runs the tasks.
  void OnTimer();

  // True once a run has ended: the window closes then.
  bool CloseRequested() const { return closeRequested_; }

 private:
  // The chosen tasks against a scratch copy of INTO, with a context of
  // their own whose log and chart-number file carry -PREVIEW names.
  TaskOutcome RunPreview();

  Application& app_;
  std::string title_;
  TaskEntryPoints tasks_;
  MergeContext ctx_;
  StartAnswers answers_;
  bool closeRequested_ = false;
  bool startRefused_ = false;
  TaskOutcome outcome_ = TaskOutcome::Completed;
};

// The day's chart-number file in `workDir`: chartno-<date>.csv.
std::string ChartNumberPath(const std::string& workDir, long date);

// A merge context at the start of its life: the run state cleared, WorkDir
// and IniPath from `workDir`, new INTO chart sites held back, every setting
// read and the day's chart-number file (its -PREVIEW name in a preview)
// opened for appending.
void PrepareContext(MergeContext& ctx, const std::string& dbDirectory, const std::string& workDir);

}  // namespace tessel
