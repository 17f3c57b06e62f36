#pragma once
// The records that follow a moved patient, in their fixed order.

#include "merge/merge_run.h"

namespace tessel {

// Transfers the records of the FROM patient current in FromPersInfo (copied in
// ctx.CurPatient) to the INTO patient current in IntoPersInfo: under TIER 3
// the chart patient of a patient just added, then recalls and notes, then the
// TIER 2 records, then under TIER 3 the perio chart. `matched`: the patient
// was merged into an existing INTO patient rather than added.
void TransferPatient(MergeRun& run, bool matched);

// On an engine that reads ahead, what TransferPatient reads first for the
// current patient comes back in one round trip: its FROM chart patient and
// that chart patient's rows (for a patient just added, the one it links to),
// the rows of its book and visits whose numbers do not fit, its documents,
// its recalls' notes.
void ReadAheadPatientRows(MergeContext& ctx, bool matched);

}  // namespace tessel
