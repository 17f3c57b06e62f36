/*
 * Tallies a dependent link's first outcome, and later ones only when another copy was tried.
 */
#include "merge/insurance/link_outcomes.h"

#include "context/record_writes.h"

namespace tessel {

void CountLinkOutcome(MergeContext& ctx, int64_t linkId, int64_t patientId, long KindTally::*part) {
  if (ctx.Counters.linksCounted.insert(linkId).second) {
    CountFor(ctx, patientId, Kind::Dependent, part);
    return;
  }
  // Added then duplicate counts one added; added twice counts two added and one made.
  if (part != &KindTally::added && part != &KindTally::notWritten) return;
  CountFor(ctx, patientId, Kind::Dependent, part);
  CountFor(ctx, patientId, Kind::Dependent, &KindTally::made);
}

}  // namespace tessel
