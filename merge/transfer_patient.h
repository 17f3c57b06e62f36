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

// On an engine that reads ahead, what the transfers TransferPatient will run
// read first for the current patient comes back in one round trip (each
// transfer names its own queries: its FROM chart patient and that chart
// patient's rows, its recalls, notes, claims and plans with their members,
// the rows of its book, its medical codes, documents and own insurance).
void ReadAheadPatientRows(MergeContext& ctx, bool matched);

}  // namespace tessel
