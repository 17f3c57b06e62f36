#pragma once
// The producers that the producer map names, made sure of in INTO before the
// first patient is merged.

#include "context/merge_context.h"

namespace tessel {

// For every [PRODMAP] entry whose INTO code INTO does not have yet: copies the
// FROM producer of the entry's FROM code under the INTO code, gives a new
// dentist a billing number for every INTO insurance carrier, and under TIER 3
// adds the chart provider (PROVIDE2) of the new code, from the FROM chart
// provider when there is one. Entries whose FROM producer is unknown add
// nothing. Writes INTO: call inside a transaction.
void TransferProducers(MergeContext& ctx);

}  // namespace tessel
