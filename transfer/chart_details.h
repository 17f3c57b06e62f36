#pragma once
// Chart details (DETAIL2) of a patient added to INTO.

#include "context/merge_context.h"

namespace tessel {

// For a patient added as new (`matched` false): copies the detail rows of
// FROM chart patient ctx.FromChartPatId to INTO chart patient
// ctx.IntoChartPatId, each under a new INTO number. A matched patient's
// details are not copied. Reads nothing when either chart id is 0.
void CopyDetail2(MergeContext& ctx, bool matched);

}  // namespace tessel
