#pragma once
// Patient notes of a moved patient, with their chart notes (NOTES2).

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Copies the notes of the FROM patient current in FromPersInfo to the INTO
// patient current in IntoPersInfo. Empty notes are not copied. For a matched
// patient (`matched`) a note that INTO already has (same date, type, due
// date, display type and text ignoring case) is not copied again. Under
// TIER 3 a note with a FROM chart note gets a new INTO chart note under
// ctx.IntoChartPatId, and the two point at each other (PNOT_N2AUTODEC,
// NOTES2_VnxId). Does nothing when either patient list has no current record.
void TransferNotes(MergeContext& ctx, bool matched);

// What TransferNotes reads first under TIER 3: the notes and the chart notes
// of those that will be copied.
void AppendNoteReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
