#pragma once
// What became of each FROM dependent link (a coverage), counted for the FROM
// patient it covers once a run: a link is met with its covered person's own
// coverage and again with each member of its family insurance.

#include <cstdint>

#include "context/merge_context.h"

namespace tessel {

// Counts `part` (added, duplicates, not written, left out) for FROM
// dependent link `linkId` of FROM patient `patientId`, the first time the
// run meets the link. Met again, a duplicate or a link left out counts
// nothing; a second copy written (for another INTO patient) counts as added
// or not written and as made by the run.
void CountLinkOutcome(MergeContext& ctx, int64_t linkId, int64_t patientId, long KindTally::*part);

}  // namespace tessel
