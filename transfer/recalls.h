#pragma once
// Recalls of a moved patient, with the notes of each recall.

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Copies the recalls of the FROM patient current in FromPersInfo to the INTO
// patient current in IntoPersInfo, with their notes. Recall codes become the
// INTO code of the same kind; a code without one is kept with the note text
// "CHECK CODE", or becomes "CHK" with the FROM code added to the note. For a
// matched patient (`matched`) a recall that INTO already has on the same date
// for the same producer is not copied again, but its notes go to the INTO
// recall. Does nothing when either patient list has no current record.
void TransferRecalls(MergeContext& ctx, bool matched);

// What TransferRecalls reads first: the recalls and their notes.
void AppendRecallReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
