#pragma once
// Chart numbers of moved patients: the INTO counter SYSPARM.SYS_LAST_CHART,
// the three chart modes, and the PAT_OLDHSCNUM trace of the FROM patient.
//
//   ChartMode 1  the next number of the counter, six digits ("000042")
//   ChartMode 0  the first 9 characters of the old number and ChartSuffix
//   otherwise    the old number is kept
//
// Only ChartMode 1 reads beyond the record: it advances the counter and skips
// numbers that an INTO patient already carries, so no chart number is handed
// out twice.

#include <string>

#include "merge/merge_run.h"

namespace tessel {

// Reads SYS_LAST_CHART of SYSPARM row 1 (its leading number, as atol reads
// it) into run.chartCounter; 0 when there is no row. False when the query
// fails (run.failure says why).
[[nodiscard]] bool ReadChartCounter(MergeRun& run);

// Writes run.chartCounter as six digits into SYS_LAST_CHART of row 1, adding
// the row when INTO has none. Must run inside the transaction of the accounts
// whose numbers it covers. False when the statement fails.
[[nodiscard]] bool WriteChartCounter(MergeRun& run);

// The new chart number of a patient whose FROM chart number is `oldChart`,
// by ctx.ChartMode (advancing the counter in mode 1).
std::string NewChartNumber(MergeRun& run, const std::string& oldChart);

// The number ChartMode 0 or 2 makes of `oldChart` (mode 0: its first nine
// characters and ChartSuffix; mode 2: itself).
std::string CarriedChartNumber(const MergeContext& ctx, const std::string& oldChart);

// The PAT_OLDHSCNUM of the INTO copy of FROM patient `fromId`: the id, with
// ChartSuffix after it in ChartMode 0.
std::string OldHscNumber(const MergeContext& ctx, long fromId);

}  // namespace tessel
