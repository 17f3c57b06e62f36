#pragma once
// The rows that reach INTO another way than as rows added, each with an
// equation of its own: a matched patient's medical record merged slot by
// slot into the one INTO held, and the policy notes the run writes itself.
//
// A merged record is one INTO held before the run under a matched patient
// (one a patient). Where the run changed it, the journal holds it as it was:
// every code it held stays in its slot, every slot the run filled was free,
// the run filled no more slots than FROM's record has codes, and its note
// begins with the note it held. The run writes one policy note a patient at
// most, and one it wrote is an INS note the run added to the patient.

#include "context/verification_result.h"
#include "merge/check/run_reach.h"
#include "platform/db/gen_db.h"

namespace tessel {

// Adds a problem for every moved patient whose merged medical record or
// policy notes do not hold to the equations above. Without `from` (FROM is
// gone) the slots filled are not held against FROM's codes.
void ReconcileMergedRows(GenDB& into, GenDB* from, const RunReach& reach, Verification* result);

}  // namespace tessel
