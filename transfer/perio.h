#pragma once
// The perio chart (PERIOP2) of a moved patient.

#include "context/merge_context.h"

namespace tessel {

// Copies the perio rows (status 0) of FROM chart patient ctx.FromChartPatId
// to INTO chart patient ctx.IntoChartPatId, with their provider mapped; each
// row gets a new INTO number. For a matched patient (`matched`) a row for a
// day and tooth that INTO already holds for the chart patient is logged
// ("*** DUP PERIO") and not copied. With ctx.ReportInfo nothing is written:
// each row that would be copied is listed ("ADDING PERIO ...") instead.
// Reads nothing when either chart id is 0. Needs no current patient record:
// the merge and Run Fix call it with the chart ids set; log lines carry
// ctx.CurPatient's chart number.
void TransferPerio(MergeContext& ctx, bool matched);

// The merge's perio step for a moved patient: TransferPerio when the patient
// has a chart patient on both sides.
void MergePerio(MergeContext& ctx, bool matched);

}  // namespace tessel
