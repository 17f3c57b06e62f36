#pragma once
// The checks made after the Merge Options dialog is confirmed and before any
// task runs: chart numbers the chart mode would give twice, the folders the
// document and photo transfers need, and, for booked appointments, equal
// appointment units and the mapped INTO chairs.

#include <array>

#include "context/merge_context.h"

namespace tessel {

// False when the operator chose not to go on (chart numbers carried twice or
// a missing folder answered No): no task is run then. An appointment question answered No only sets
// ctx.ApptAddBooked to 'N'. Without TIER 2 nothing is checked. A folder is
// shown whole (a relative one from ctx.WorkDir); every question goes to the
// run log with its answer, and kept in ctx.Start.answers; a resumed run
// (ctx.Start.resume) takes the answers there instead of asking again.
[[nodiscard]] bool PreMergeChecks(MergeContext& ctx);

// The appointment unit settings of `db`: [0] vxst_int_field01 of row 1 (0
// when missing), [1] vxst_int_field02 of row 2 (10 when 0 or missing), [2]
// vxst_a51_field10 of row 2 read as a number (0 when not numeric or missing).
std::array<long, 3> ReadUnitSettings(GenDB* db);

}  // namespace tessel
