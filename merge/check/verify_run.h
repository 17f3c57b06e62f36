#pragma once
// The check after every merge, and the verify task that makes it alone.
//
// After a merge it looks at the rows the run added to INTO (those beyond the
// ids INTO held when the run started): every owner column names a row INTO
// holds, chart and claim numbers are unique, every added document names a
// file that exists, and per record kind the FROM rows of the moved patients
// equal the rows added plus the duplicates, the records not written and
// those left out by rule. FROM patients that no active account reaches are
// counted and named. Everything goes to the run log ("VERIFY : ..." lines,
// a "*** VERIFY : " line per problem) and into ctx.Facts for the run report.

#include <string>

#include "context/merge_context.h"
#include "context/task_outcome.h"
#include "merge/merge_run.h"

namespace tessel {

// At the start of a merge, once the run journal has recorded the run: the
// ids INTO held when the run first started (a resumed run's from its first
// part). A failure is logged; the check at the end then says it could not
// run.
void TakeRunStartIds(MergeRun& run);

// The check at the end of the merge (skipped, and said so in ctx.Facts, when
// a database has failed). False when it found a problem.
bool VerifyMerge(MergeRun& run);

// The verify task alone (no merge in this run): the rows of the newest run
// in INTO's run journal, or every row of INTO when the journal has none, with
// the owner, number and document checks and the unreached FROM patients (the
// count per kind needs the merge's own tallies). Tells the operator what it
// found. Unsound when it found a problem, Stopped when a database or the run
// log failed.
TaskOutcome RunVerification(MergeContext& ctx);

// The sentence that tells the operator what the check found: "" when INTO
// is sound.
std::string VerificationFinding(const Verification& result);

}  // namespace tessel
