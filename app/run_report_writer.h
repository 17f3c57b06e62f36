#pragma once
// The run report of one run of the tasks, written beside the run log:
//   <working directory>/TesselLogs/Tessel-<date>-<hhmmss>.html
// It gathers what the run's tasks left in the merge context (the settings,
// the counters, ctx.Facts) into one self-contained page.

#include <string>

#include "context/merge_context.h"
#include "context/run_report.h"
#include "context/task_outcome.h"

namespace tessel {

// The page's content for the tasks that just ran and ended with `outcome`;
// `ended` is the time they ended ("YYYY-MM-DD HH:MM:SS"), `reportFolder` the
// folder the page goes into (its links point at the run's files from there).
RunReportData CollectRunReport(const MergeContext& ctx, TaskOutcome outcome, const std::string& ended,
                               const std::string& reportFolder);

// A name for the report of a run started at `started` ("YYYY-MM-DD
// HH:MM:SS") in `folder` that no file holds yet: Tessel-<date>-<hhmmss>.html
// (a preview's Tessel-<date>-<hhmmss>-PREVIEW.html), or with "-2", "-3"...
// before ".html" when that is taken.
std::string FreeRunReportPath(const std::string& folder, const std::string& started, bool preview = false);

// Writes the report of the run into ctx.WorkDir/TesselLogs (made when
// missing). Returns its path; "" with *error when it could not be written.
std::string WriteRunReportFile(const MergeContext& ctx, TaskOutcome outcome, std::string* error);

}  // namespace tessel
