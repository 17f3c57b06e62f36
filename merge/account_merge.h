#pragma once
// The merge of one FROM account without patient matching.

#include "merge/merge_run.h"

namespace tessel {

// Adds ctx.CurAccount (loaded as the current record of FromAccountInfo) to
// INTO, also when it has no active patient, and adds every active patient of
// it as a new INTO patient with its records. Stops early when a database
// fails. Leaves the INTO account and patient lists empty.
void MergeAccount(MergeRun& run);

}  // namespace tessel
