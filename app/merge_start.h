#pragma once
// The questions before a merge, answered from the run journal in INTO and
// from the traces earlier merges left there:
//   - the last run of this FROM practice completed: the double-merge guard,
//     "This practice was already merged into INTO on <date> (<n> accounts).
//     Merge it again?" (the window asks; the batch merges again only with
//     --again);
//   - the journal knows no run of it, but most of its active patients are in
//     INTO already (MergeTraces): the same guard, "This practice was already
//     merged into INTO: <n> of <m> of its patients checked were added by
//     <the run the journal names, or an earlier merge>. Merge it again?";
//   - it did not complete (killed, stopped, cancelled): the window offers to
//     resume it, and else to merge again from the first account; the batch
//     needs --resume or --restart. The chart-number file of that run is
//     completed from the journal first, whatever the answer.
// A refusal is told as a start-up failure (the batch exits 1).

#include <string>

#include "context/merge_context.h"
#include "platform/db/gen_db.h"

namespace tessel {

// The batch's switches; the window asks instead.
struct StartAnswers {
  bool fromCommandLine = false;  // true: the switches below decide, nothing is asked
  bool again = false;            // --again: merge a practice merged before
  bool resume = false;           // --resume: finish the interrupted merge
  bool restart = false;          // --restart: merge it again from the first account
};

enum class StartDecision {
  Go,        // ctx.Start says how the merge starts
  Declined,  // the operator answered No: nothing runs
  Refused,   // a start check failed (told to the operator): nothing runs
};

// The FROM practice as the run journal knows it (PracticeIdentity): the
// fingerprint of what it holds, so that a copy or a move of its database is
// known as the same practice, with its title (practice settings row 2, as the
// Merge Options dialog shows it), where it lives (the file's real path, or the
// server's database and schema) and its table prefix.
std::string FromPracticeIdentity(GenDB& from);

// Decides how the merge of ctx.Tasks starts and fills ctx.Start. In a
// preview (ctx.Preview) the chart-number file is left as it is.
StartDecision DecideMergeStart(MergeContext& ctx, const StartAnswers& answers);

}  // namespace tessel
