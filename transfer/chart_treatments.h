#pragma once
// Chart treatments (TREATME2) of a moved patient, with their chart marks
// (GRAPHP2): the patient's charted treatments (status 3) here, and the chart
// copies of claim and plan treatments for those transfers.

#include "context/merge_context.h"

namespace tessel {

// The INTO copy of FROM chart treatment `from`: under ctx.IntoChartPatId,
// with its procedure (MapProcedure) and provider (MapProvider) mapped,
// TREATME2_VnxId `vnxId` (the INTO claim or plan treatment it charts, 0 for
// none), TREATME2_FIELD06 0, and no number yet.
Record IntoChartTreatment(MergeContext& ctx, const Record& from, int64_t vnxId);

// Inserts `chart`, made by IntoChartTreatment from `from`, as a new INTO chart
// treatment and copies the chart marks of `from` (those of its own chart
// patient) under it. True when the treatment is in; its number is then
// chart.Id(). A failure is logged and copies no mark.
bool AddChartTreatment(MergeContext& ctx, Record& chart, const Record& from);

// FROM chart treatment `treatment` of ctx.FromChartPatId, linked from a
// claim or plan treatment that is not copied, goes with it: it and its chart
// marks are counted as left out.
void LeaveOutChartTreatment(MergeContext& ctx, int64_t treatment);

// Copies the charted treatments (status 3) of FROM chart patient
// ctx.FromChartPatId to INTO chart patient ctx.IntoChartPatId, each with its
// chart marks. For a matched patient (`matched`) a treatment that the INTO
// chart patient has already (status 3, same days, procedure, site, surface
// and deleted flag) is logged ("*** DUP PRE") and copied neither with nor
// without its marks (counted as left out). Reads nothing when either chart id is 0.
void TransferChartTreatments(MergeContext& ctx, bool matched);

}  // namespace tessel
