#pragma once
// What a merge run prepares before its first account.

#include "merge/merge_run.h"

namespace tessel {

// Adds the mapped producers to INTO (in one transaction), loads the recall
// code, alert and document tab lists of both sides, finds ctx.DefaultTabId
// and, under TIER 3, reads the two provider lists that MapProvider walks.
// False when a database failed (run.failure says why): the run must stop.
// Before that, it removes the copies a killed run left without their record
// and finishes the document moves committed runs left half done.
[[nodiscard]] bool PrepareMerge(MergeRun& run);

// Loads the document tab lists of both sides and finds ctx.DefaultTabId.
// False when a database failed.
[[nodiscard]] bool LoadDocumentTabs(MergeContext& ctx);

}  // namespace tessel
