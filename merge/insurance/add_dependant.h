#pragma once
// A new member of a kept family joins the family's insurance.

#include "context/merge_context.h"

namespace tessel {

// Links the current INTO patient as a dependant on every family insurance of
// the current INTO account's guarantor that does not cover it yet, working on
// a copy of the INTO chain so that no current record of the run moves.
// Returns the number of links added (counted in ctx.Counters); -1 when there
// is no current patient or account.
int AddDependant(MergeContext& ctx);

}  // namespace tessel
