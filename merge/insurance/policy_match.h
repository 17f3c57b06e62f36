#pragma once
// Finding the INTO employer policy that is the same plan as a FROM one.

#include <cstdint>

#include "context/merge_context.h"
#include "merge/insurance/coverage_list.h"

namespace tessel {

// The INTO policy that `coverage`'s FROM policy can be merged into, or 0:
//  - the oldest INTO policy with the same group and division number,
//    frequency and four amounts, if its carrier has the same EDI code as the
//    FROM carrier (both may have none), its ranges agree (SameRanges) and its
//    employer name passes the CheckAccuracy rule: with 0 or 3 it contains the
//    FROM employer name (a-z ignoring case), with 1 it differs by at most 4
//    edits, otherwise by at most 3;
//  - else an INTO policy that is a copy of the FROM policy as a merge adds it
//    (same carrier code, employer name and the fields above) with ranges that
//    agree, so that a plan added once is not added again.
int64_t FindIntoPolicy(MergeContext& ctx, const CoverageEntry& coverage);

}  // namespace tessel
