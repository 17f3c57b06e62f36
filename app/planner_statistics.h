#pragma once
// The statistics the server plans each statement from, brought up to date
// before a run writes INTO. A practice just restored, migrated or written
// has none, and the server then reads whole tables where an index serves.

#include "context/merge_context.h"

namespace tessel {

// True when the chosen tasks of `ctx` may write INTO: a merge, the files
// task, or a repair that does not only report; never a preview. (An undo
// writes INTO too and gathers them itself.)
bool RunMayWriteInto(const MergeContext& ctx);

// Gathers the missing or stale statistics of INTO's and FROM's tables (FROM
// is only read, but its lookups are planned from them too). A table this
// login may not analyze, and a failure to read or gather them, are logged
// with the command that mends it; the run goes on either way (only slower).
// Nothing is logged when every table is up to date or was brought up to date.
void BringStatisticsUpToDate(MergeContext& ctx);

}  // namespace tessel
