#pragma once
// The count per record kind after a merge: the FROM rows of the moved
// patients, counted by grouped queries of their own (not by the transfers),
// against what the transfers say became of them (added, duplicates, not
// written, left out by rule, merged into an INTO row; less the rows the run
// made itself), and the rows INTO holds beyond its start ids against the rows
// the transfers added.

#include "context/merge_context.h"
#include "context/verification_result.h"
#include "merge/check/run_reach.h"

namespace tessel {

// What of a run decides which kinds its transfers copy.
struct RunShape {
  bool tier2 = false;
  bool tier3 = false;
  bool photosMove = false;     // the photo folders are known
  bool documentsMove = false;  // the document folders are known
  int chartMode = 1;
  bool mergeInsurance = false;  // insurance merged per account (MergeInsurance=Y)
  bool everyKind = true;  // its tallies cover every kind (CountsEveryKind)
};
// The shape of the run ctx is making, and that of a run the journal
// recorded with `settings` (its ResultSettings text) and `counters` (its
// counters text).
RunShape ShapeOf(const MergeContext& ctx);
RunShape ShapeFromSettings(const std::string& settings, const std::string& counters, const MergeContext& ctx);

// Fills result->counts (one entry per kind that was counted, has a tally or
// has rows beyond the start ids) and adds a problem for every kind whose
// numbers do not add up, in all and per moved FROM patient. Needs
// result->rowsBeyond (VerifyOwners). Without `from` (FROM is gone) only the
// rows beyond the start ids are held against the rows added
// (result->countsChecked stays false).
void VerifyCounts(GenDB* from, const RunShape& shape, const RunCounters& counters, const RunReach& reach,
                  Verification* result);

}  // namespace tessel
