#pragma once
// Finding the INTO patient that is the same person as a FROM patient.

#include <span>
#include <vector>

#include "context/merge_context.h"
#include "platform/records/record.h"

namespace tessel {

// The INTO PAT_ID of the first INTO patient that passes the name/birth date/
// sex query, the name distance (below ctx.Threshold) and an equal address
// line or phone; 0 when none does. Counts ctx.Counters.MergedCount and logs the match.
// A CheckAccuracy other than 1 or 2 becomes 3 in ctx.
long MatchPatient(MergeContext& ctx, const Record& fromPatient);

// MatchPatient for each of `fromPatients` in turn (the i-th id for
// fromPatients[i]), with nothing written between: their queries, and then
// their candidates' records, are read together where the engine can.
std::vector<long> MatchPatients(MergeContext& ctx, std::span<const Record> fromPatients);

}  // namespace tessel
