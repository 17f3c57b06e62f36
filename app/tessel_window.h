#pragma once
// The main window as the run sees it: the object that owns the merge context
// for the program's whole life and runs the tasks once. The Qt window and the
// batch run each hold one; neither the context nor the run knows which.

#include <string>

#include "app/application.h"
#include "app/task_entry_points.h"
#include "context/merge_context.h"

namespace tessel {

class TesselWindow {
 public:
  // Builds the merge context over the application's two databases (after a
  // successful StartCheck), reads the chart-integration switch, sets WorkDir
  // and IniPath from `workDir`, reads every setting and opens the day's
  // chart-number file chartno-<date>.csv in `workDir` for appending.
  TesselWindow(Application& app, Operator& op, std::string title, const std::string& workDir,
               const TaskEntryPoints& tasks = BuiltTasks());
  TesselWindow(const TesselWindow&) = delete;
  TesselWindow& operator=(const TesselWindow&) = delete;

  MergeContext& Context() { return ctx_; }
  const MergeContext& Context() const { return ctx_; }
  const std::string& Title() const { return title_; }

  // One run: the Merge Options dialog, the pre-merge checks, then the chosen
  // tasks in their fixed order (the possible-matches review when no tier is
  // chosen, merge, duplicate report, Run Fix, Run Fix 2).
  // Afterwards the window is to close, whatever happened. Returns 1.
  int RunTasks();

  // A timer message: re-reads the settings and, when INTO answers (after one
  // reconnect attempt) and no run is going on, runs the tasks.
  void OnTimer();

  // True once a run has ended: the window closes then.
  bool CloseRequested() const { return closeRequested_; }

 private:
  Application& app_;
  std::string title_;
  TaskEntryPoints tasks_;
  MergeContext ctx_;
  bool closeRequested_ = false;
};

// The day's chart-number file in `workDir`: chartno-<date>.csv.
std::string ChartNumberPath(const std::string& workDir, long date);

}  // namespace tessel
