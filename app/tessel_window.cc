#include "app/tessel_window.h"

#include <optional>

#include "app/backup.h"
#include "app/into_write_check.h"
#include "app/planner_statistics.h"
#include "app/practice_title.h"
#include "app/pre_merge_checks.h"
#include "app/preview.h"
#include "app/preview_operator.h"
#include "app/run_report_writer.h"
#include "app/settings_reader.h"
#include "context/code_maps.h"
#include "context/preview.h"
#include "context/run_journal.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

MergeContextParts PartsOf(Application& app, Operator& op) {
  MergeContextParts parts;
  parts.into = app.IntoDbMgr().GetDb();
  parts.from = app.FromDbMgr().GetDb();
  parts.intoPracticeSettings = &app.IntoDbMgr().Settings();
  parts.fromPracticeSettings = &app.FromDbMgr().Settings();
  parts.intoPracticeSettingsPath = app.IntoDbMgr().SettingsPath();
  parts.op = &op;
  return parts;
}

// Writes the run report beside the run log and offers it to the operator:
// Stopped, after telling why, when it could not be written. Without a run
// log (Logging and Debug off) there is no report either.
TaskOutcome ReportRun(MergeContext& ctx, TaskOutcome outcome) {
  if (!ctx.Log.enabled()) return TaskOutcome::Completed;
  std::string error;
  const std::string path = WriteRunReportFile(ctx, outcome, &error);
  if (path.empty()) {
    const std::string problem = EscapeControlChars(error);
    ctx.WriteLog("*** RUN REPORT : " + problem, nullptr);
    ctx.Op.Tell("The run report could not be written: " + problem);
    return TaskOutcome::Stopped;
  }
  ctx.Op.OfferReport(path);
  return TaskOutcome::Completed;
}

}  // namespace

std::string ChartNumberPath(const std::string& workDir, long date) {
  return JoinPath(workDir, "chartno-" + std::to_string(date) + ".csv");
}

void PrepareContext(MergeContext& ctx, const std::string& dbDirectory, const std::string& workDir) {
  ctx.Busy = false;
  ctx.DefaultTabId = 0;
  ctx.IntoChartPatId = 0;
  ctx.FromChartPatId = 0;
  ctx.Tier3 = false;
  ctx.AddAlerts = false;
  ctx.IntoSites.fill({});
  ctx.FromSites.fill({});
  ctx.FromUnits = {};
  ctx.IntoUnits = {};
  ctx.CheckAccuracy = 0;
  ctx.Counters = {};
  ctx.Pending.Clear();
  ctx.HoldSiteWrites = true;

  ctx.WorkDir = workDir;
  ctx.IniPath = JoinPath(workDir, "TESSEL.ini");
  (void)ReadSettings(ctx, dbDirectory);

  // Appended to, never truncated: the day's earlier runs keep their lines.
  // A file that cannot be opened keeps a merge from starting (it says why);
  // the other tasks do not need it.
  (void)ctx.ChartNoFile.Open(OutputFileName(ctx, ChartNumberPath(workDir, ldate_today())));
}

TesselWindow::TesselWindow(Application& app, Operator& op, std::string title, const std::string& workDir,
                           const TaskEntryPoints& tasks)
    : app_(app), title_(std::move(title)), tasks_(tasks), ctx_(PartsOf(app, op)) {
  const std::string chartIntegration = ctx_.IntoPracticeSettings->ReadString("SYSTEM", "ChartIntegration", "0", 1);
  app_.SetChartIntegration(!chartIntegration.empty() && chartIntegration[0] == '1');
  PrepareContext(ctx_, app_.DbDirectory(), workDir);
}

TaskOutcome TesselWindow::RunChosenTasks(MergeContext& ctx) {
  TaskOutcome outcome = TaskOutcome::Completed;
  ctx.Facts.Clear();
  if (ctx.Tasks.reviewWithMatching && ctx.Tasks.AnyTier() && ctx.MergePatients == 'Y') ctx.Tasks.review = true;
  const bool merge = ctx.Tasks.AnyTier() && tasks_.runMerge;
  if (merge) {
    switch (DecideMergeStart(ctx, answers_)) {
      case StartDecision::Go:
        break;
      case StartDecision::Declined:
        return outcome;
      case StartDecision::Refused:
        startRefused_ = true;
        return outcome;
    }
  }
  if (!PreMergeChecks(ctx)) return outcome;
  // From here on a merge writes: the INTO chart sites it maps to first (in a
  // preview into the scratch copy of the practice settings). The other tasks
  // map no site and leave the settings file as it is.
  if (merge) WriteHeldSites(ctx);
  std::string unwritable;
  if (merge && !ctx.Preview && !IntoTakesWrites(ctx, &unwritable)) {
    // Stopped before anything is written, the backup included.
    ctx.Facts.stopped = "The merge stopped: INTO cannot be written: " + unwritable;
    ctx.WriteLog("*** MERGE STOPPED : INTO cannot be written: " + unwritable, nullptr);
    ctx.Op.Tell(EscapeControlChars(ctx.Facts.stopped) + "\nNothing was merged: INTO holds no account of this run.");
    return TaskOutcome::Stopped;
  }
  if (merge && !ctx.Preview && !ctx.Start.resume && !BackupBeforeWrite(ctx, app_.IntoDbMgr().Config())) {
    startRefused_ = true;
    return outcome;
  }
  ctx.Facts.started = JournalTimeNow();
  for (const std::string& warning : SettingsOutOfRange(ctx)) {
    ctx.WriteLog("*** SETTING : " + warning, nullptr);
    ctx.Facts.warnings.push_back(warning);
  }
  if (RunMayWriteInto(ctx)) BringStatisticsUpToDate(ctx);
  bool ran = false;
  // A task that stopped has found a failed database or output file: the
  // tasks after it would meet the same failure. The merge and the check
  // time their own phases.
  auto run = [&](bool chosen, TaskOutcome (*task)(MergeContext&), const char* phase) {
    if (!chosen || !task || outcome == TaskOutcome::Stopped) return;
    ran = true;
    std::optional<PhaseTimer> timer;
    if (phase) timer.emplace(ctx.Facts, phase);
    // A task that ends with a message notes its end before showing it, so
    // the time the message stays up is not the run's.
    ctx.Facts.ended.clear();
    outcome = Worse(outcome, task(ctx));
    if (ctx.Facts.ended.empty()) ctx.Facts.ended = JournalTimeNow();
  };
  // The review alone; with a tier the merge makes the list itself.
  run(ctx.Tasks.review && !ctx.Tasks.AnyTier(), tasks_.review, "Possible matches");
  run(merge, tasks_.runMerge, nullptr);
  if (merge) ctx.Facts.mergeCounters = ctx.Counters;
  run(ctx.Tasks.files, tasks_.files, nullptr);
  run(ctx.Tasks.Chosen(Task::CheckDuplicates), tasks_.checkDuplicates, "Duplicate report");
  run(ctx.Tasks.Chosen(Task::RunFix), tasks_.runFix, "Run Fix");
  run(ctx.Tasks.Chosen(Task::RunFix2), tasks_.runFix2, "Run Fix 2");
  // Every merge ends with its own check; the box runs it alone.
  run(ctx.Tasks.Chosen(Task::Verify) && !ctx.Tasks.AnyTier(), tasks_.verify, nullptr);
  if (merge) RecordEndState(ctx);
  if (ran) outcome = Worse(outcome, ReportRun(ctx, outcome));
  return outcome;
}

TaskOutcome TesselWindow::RunPreview() {
  PreviewScratch scratch;
  std::string error;
  if (!scratch.Make(app_, &error)) {
    ctx_.WriteLog("*** PREVIEW : no scratch copy of INTO: " + error, nullptr);
    ctx_.Op.Fail("A preview needs a scratch copy of INTO, and none can be made: " + EscapeControlChars(error), "");
    startRefused_ = true;
    return TaskOutcome::Completed;
  }
  PreviewOperator marked(ctx_.Op);
  MergeContext preview(scratch.Parts(app_, marked));
  preview.Preview = true;
  PrepareContext(preview, app_.DbDirectory(), ctx_.WorkDir);
  preview.Tasks = ctx_.Tasks;
  preview.WriteLog(std::string(kPreviewMark) + " : every task runs against a scratch copy of INTO (" + scratch.Where() +
                       "); INTO, FROM and their files are left as they are",
                   nullptr);
  const TaskOutcome outcome = RunChosenTasks(preview);
  (void)preview.IntoDb->dbEndRun();
  if (!startRefused_) {
    ctx_.Op.Tell(std::string(kPreviewMark) + ": nothing was written to INTO or FROM. The preview's run log is " +
                 preview.LogPath + ", its chart numbers are in " + preview.ChartNoFile.path() + ".");
  }
  return outcome;
}

int TesselWindow::RunTasks() {
  ctx_.Busy = true;
  ctx_.Tasks.Clear();
  startRefused_ = false;
  TaskOutcome outcome = TaskOutcome::Completed;
  const std::optional<Application::StartFailure>& fromGone = app_.FromGone();
  const std::string fromTitle =
      ctx_.FromDb || !fromGone ? PracticeTitle(ctx_.FromDb) : "(not there: " + fromGone->message + ")";
  const bool confirmed = ctx_.Op.ChooseTasks(ctx_.Tasks, fromTitle, PracticeTitle(ctx_.IntoDb));
  if (confirmed && !ctx_.FromDb && ctx_.Tasks.ReadsFrom()) {
    // Only the check alone runs without FROM; the rest is refused as the
    // start would have refused it.
    const Application::StartFailure gone =
        fromGone ? *fromGone : Application::StartFailure{"FROM cannot be opened.", "", ""};
    ctx_.Op.Fail(gone.message + "\nWithout FROM only Verify Merge, ticked alone, can run.", gone.caption,
                 gone.detail);
    startRefused_ = true;
  } else if (confirmed && ctx_.Tasks.preview) {
    outcome = RunPreview();
  } else if (confirmed) {
    outcome = RunChosenTasks(ctx_);
  }
  // Also after a stopped task: INTO is handed back whole, as it was found.
  if (!ctx_.IntoDb->dbEndRun()) {
    const std::string problem = EscapeControlChars(ctx_.IntoDb->LastError());
    ctx_.WriteLog("*** INTO : " + problem, nullptr);
    ctx_.Op.Tell("INTO could not be closed as it was found: " + problem);
    outcome = TaskOutcome::Stopped;
  }
  outcome_ = outcome;
  closeRequested_ = true;
  ctx_.Busy = false;
  return 1;
}

void TesselWindow::OnTimer() {
  // A TESSEL.ini that can no longer be read starts no run on defaults.
  if (!ReadSettings(ctx_, app_.DbDirectory())) return;
  if (!ctx_.IntoPersInfo.DBActiveConnection() && !ctx_.IntoPersInfo.DBReconnect()) return;
  if (!ctx_.Busy) RunTasks();
}

}  // namespace tessel
