#pragma once
// The possible-matches review: the FROM patients that the matching rules
// leave unmatched, and the INTO patients who may be them
// (identity/possible_matches.h), in possible-matches-<date>.csv. It runs
// after a merge with patient matching, over the patients the merge left
// unmatched, or alone before a merge (the review task), walking the FROM
// accounts as the merge would. Either way it writes nothing to INTO, and a
// merge decides exactly as it would without it.

#include <cstdint>
#include <string>
#include <vector>

#include "context/task_outcome.h"
#include "merge/merge_run.h"

namespace tessel {

// Called by the family loop for a member that MatchPatient did not find:
// when the review is chosen, its FROM PAT_ID joins run.unmatched once its
// account has committed.
void NoteUnmatched(MergeRun& run, int64_t fromId);

// Called when the merge moves FROM patient `fromId` to INTO as a patient
// of its own with chart number `chart`: when the review is chosen, the list
// shows it once its account has committed.
void NoteMoved(MergeRun& run, int64_t fromId, const std::string& chart);

// After the merge's walk: the list of run.unmatched, written and logged,
// with *problem saying how it went. False when it could not be made or
// written, or was cancelled; true (and no list) when the merge had no
// patient matching (MergePatients) to leave anybody unmatched.
[[nodiscard]] bool ReviewAfterMerge(MergeRun& run, std::string* problem);

// The review task alone: every active member of every FROM account the merge
// would walk (AccId, the skip marker) is matched by MatchPatient, as the
// merge would match it, and those not found are reviewed. Tells the operator
// the outcome.
TaskOutcome RunReview(MergeContext& ctx);

}  // namespace tessel
