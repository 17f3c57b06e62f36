#pragma once
// The rows a merge run added to INTO, reconciled per moved patient: for each
// kind, the rows INTO holds beyond its start ids under an INTO patient
// (reached through their owners: a claim treatment through its claim, a
// chart row through its chart patient) against the rows the run counted as
// added for the FROM patients moved to it. A row filed under the wrong
// patient, claim or chart patient shows as two differences, one for each
// patient. Needs INTO alone.

#include "context/verification_result.h"
#include "merge/check/run_reach.h"
#include "platform/db/gen_db.h"

namespace tessel {

// Adds a problem for every INTO patient (and chart patient) whose added rows
// of a kind differ from what the run added for it, for every added row that
// reaches no patient, and for every moved patient that is not filed under
// the INTO account the run filed it under.
void ReconcileIntoPatients(GenDB& into, const RunReach& reach, Verification* result);

}  // namespace tessel
