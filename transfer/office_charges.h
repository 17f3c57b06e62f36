#pragma once
// Office charges (PATOCH) of a moved patient.

#include "context/merge_context.h"

namespace tessel {

// Copies the office charges of the FROM patient current in FromPersInfo to
// the INTO patient current in IntoPersInfo, with their producer code mapped
// (MapCode without type letter) and POCH_FLAG cleared. For a matched patient
// (`matched`) a charge that INTO has already on the same date with the same
// description, compared as written, is logged ("*** DUP POCH") and not
// copied. Does nothing when either patient list has no current record.
void TransferOfficeCharges(MergeContext& ctx, bool matched);

}  // namespace tessel
