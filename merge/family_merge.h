#pragma once
// The merge of one FROM account with patient matching: each active member is
// looked up in INTO; found members are merged into their INTO patient, the
// others are added, under the INTO account of the guarantor's match (KEEP,
// with KeepFamily) or under a new INTO account (SPLIT).

#include "merge/merge_run.h"

namespace tessel {

// Merges ctx.CurAccount (loaded as the current record of FromAccountInfo).
// An account without active members is skipped; one whose members are all
// found adds no account. Logs the KEEP and SPLIT decisions and counts them in
// ctx.Counters.FamilyCount. Stops early when a database fails. Leaves the INTO account
// and patient lists empty.
void MergeFamily(MergeRun& run);

}  // namespace tessel
