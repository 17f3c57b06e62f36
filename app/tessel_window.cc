#include "app/tessel_window.h"

#include <optional>

#include "app/practice_title.h"
#include "app/pre_merge_checks.h"
#include "app/run_report_writer.h"
#include "app/settings_reader.h"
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

TesselWindow::TesselWindow(Application& app, Operator& op, std::string title, const std::string& workDir,
                           const TaskEntryPoints& tasks)
    : app_(app), title_(std::move(title)), tasks_(tasks), ctx_(PartsOf(app, op)) {
  const std::string chartIntegration = ctx_.IntoPracticeSettings->ReadString("SYSTEM", "ChartIntegration", "0", 1);
  app_.SetChartIntegration(!chartIntegration.empty() && chartIntegration[0] == '1');

  ctx_.Busy = false;
  ctx_.DefaultTabId = 0;
  ctx_.IntoChartPatId = 0;
  ctx_.FromChartPatId = 0;
  ctx_.Tier3 = false;
  ctx_.AddAlerts = false;
  ctx_.IntoSites.fill({});
  ctx_.FromSites.fill({});
  ctx_.FromUnits = {};
  ctx_.IntoUnits = {};
  ctx_.CheckAccuracy = 0;
  ctx_.Counters = {};
  ctx_.Pending.Clear();

  ctx_.WorkDir = workDir;
  ctx_.IniPath = JoinPath(workDir, "TESSEL.ini");
  (void)ReadSettings(ctx_, app_.DbDirectory());

  // Appended to, never truncated: the day's earlier runs keep their lines.
  // A file that cannot be opened keeps a merge from starting (it says why);
  // the other tasks do not need it.
  (void)ctx_.ChartNoFile.Open(ChartNumberPath(workDir, ldate_today()));
}

int TesselWindow::RunTasks() {
  ctx_.Busy = true;
  ctx_.Tasks.Clear();
  ctx_.Facts.Clear();
  TaskOutcome outcome = TaskOutcome::Completed;
  bool ran = false;
  const bool confirmed = ctx_.Op.ChooseTasks(ctx_.Tasks, PracticeTitle(ctx_.FromDb), PracticeTitle(ctx_.IntoDb));
  if (confirmed && PreMergeChecks(ctx_)) {
    ctx_.Facts.started = JournalTimeNow();
    // A task that stopped has found a failed database or output file: the
    // tasks after it would meet the same failure. The merge and the check
    // time their own phases.
    auto run = [&](bool chosen, TaskOutcome (*task)(MergeContext&), const char* phase) {
      if (!chosen || !task || outcome == TaskOutcome::Stopped) return;
      ran = true;
      std::optional<PhaseTimer> timer;
      if (phase) timer.emplace(ctx_.Facts, phase);
      outcome = Worse(outcome, task(ctx_));
    };
    run(ctx_.Tasks.AnyTier(), tasks_.runMerge, nullptr);
    run(ctx_.Tasks.Chosen(Task::CheckDuplicates), tasks_.checkDuplicates, "Duplicate report");
    run(ctx_.Tasks.Chosen(Task::RunFix), tasks_.runFix, "Run Fix");
    run(ctx_.Tasks.Chosen(Task::RunFix2), tasks_.runFix2, "Run Fix 2");
    // Every merge ends with its own check; the box runs it alone.
    run(ctx_.Tasks.Chosen(Task::Verify) && !ctx_.Tasks.AnyTier(), tasks_.verify, nullptr);
  }
  // Also after a stopped task: INTO is handed back whole, as it was found.
  if (!ctx_.IntoDb->dbEndRun()) {
    const std::string problem = EscapeControlChars(ctx_.IntoDb->LastError());
    ctx_.WriteLog("*** INTO : " + problem, nullptr);
    ctx_.Op.Tell("INTO could not be closed as it was found: " + problem);
    outcome = TaskOutcome::Stopped;
  }
  if (ran) outcome = Worse(outcome, ReportRun(ctx_, outcome));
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
