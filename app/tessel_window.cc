#include "app/tessel_window.h"

#include "app/practice_title.h"
#include "app/pre_merge_checks.h"
#include "app/settings_reader.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"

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
  // A file that cannot be opened only loses the chart-number lines.
  (void)ctx_.ChartNoFile.Open(ChartNumberPath(workDir, ldate_today()));
}

int TesselWindow::RunTasks() {
  ctx_.Busy = true;
  ctx_.Tasks.Clear();
  const bool confirmed = ctx_.Op.ChooseTasks(ctx_.Tasks, PracticeTitle(ctx_.FromDb), PracticeTitle(ctx_.IntoDb));
  if (confirmed && PreMergeChecks(ctx_)) {
    // The review alone; with a tier the merge makes the list itself.
    if (ctx_.Tasks.review && !ctx_.Tasks.AnyTier() && tasks_.review) tasks_.review(ctx_);
    if (ctx_.Tasks.AnyTier() && tasks_.runMerge) tasks_.runMerge(ctx_);
    if (ctx_.Tasks.Chosen(Task::CheckDuplicates) && tasks_.checkDuplicates) tasks_.checkDuplicates(ctx_);
    if (ctx_.Tasks.Chosen(Task::RunFix) && tasks_.runFix) tasks_.runFix(ctx_);
    if (ctx_.Tasks.Chosen(Task::RunFix2) && tasks_.runFix2) tasks_.runFix2(ctx_);
  }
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
