#pragma once
// The count per record kind after a merge: the FROM rows of the moved
// patients, counted by grouped queries of their own (not by the transfers),
// against what the transfers say became of them (added, duplicates, not
// written, left out by rule), and the rows INTO holds beyond its start ids
// against the rows the transfers added.

#include "context/merge_context.h"
#include "context/verification_result.h"
#include "merge/check/run_reach.h"

namespace tessel {

// Fills result->counts (one entry per kind that was counted, has a tally or
// has rows beyond the start ids) and adds a problem for every kind whose
// numbers do not add up. Needs result->rowsBeyond (VerifyOwners). Without
// `fromRows` only the rows beyond the start ids are held against the rows
// added (result->countsChecked stays false).
void VerifyCounts(MergeContext& ctx, const RunReach& reach, bool fromRows, Verification* result);

}  // namespace tessel
