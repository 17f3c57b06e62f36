#pragma once
// The merge run: every active FROM account with its patients into INTO.

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

// Runs the merge of the tasks chosen in ctx.Tasks (TIER 1, 2, 3) and tells
// the operator how it ended: "Merge Completed!" only when every account was
// merged, logged and listed in the chart-number file. Stopped (with a
// two-line message: why, and what INTO holds) when a database, the run log
// or the chart-number file failed; INTO then holds whole accounts only.
TaskOutcome RunMerge(MergeContext& ctx);

}  // namespace tessel
