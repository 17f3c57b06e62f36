#pragma once
// The merge run: every active FROM account with its patients into INTO.

#include "context/merge_context.h"

namespace tessel {

// Runs the merge of the tasks chosen in ctx.Tasks (TIER 1, 2, 3).
void RunMerge(MergeContext& ctx);

}  // namespace tessel
