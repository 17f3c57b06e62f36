#pragma once
// What a merge run prepares before its first account.

#include "merge/merge_run.h"

namespace tessel {

// Adds the mapped producers to INTO (in one transaction), loads the recall
// code, alert and document tab lists of both sides, finds ctx.DefaultTabId
// and, under TIER 3, reads the two provider lists that MapProvider walks.
// False when a database failed (run.failure says why): the run must stop.
[[nodiscard]] bool PrepareMerge(MergeRun& run);

}  // namespace tessel
