#pragma once
// The log line for one record that could not be written to INTO. A single
// record never stops a run: it is logged with the database's reason and the
// run goes on without it.

#include <string>
#include <string_view>

#include "context/merge_context.h"

namespace tessel {

// Logs "*** NOT WRITTEN : <what> : <INTO's last error>" with the current
// patient's chart number as prefix, and keeps the line for the run report
// (ctx.Counters). Logs nothing when INTO is Broken(): the write was refused
// for a reason that is not the record's, and the run stops.
void LogRecordFailure(MergeContext& ctx, std::string_view what);
// The same with a reason of the caller's ("" for none).
void LogRecordFailure(MergeContext& ctx, std::string_view what, std::string_view reason);

// Keeps `message`, a line of a record left behind, with the current
// patient's chart number for the run report (ctx.Counters).
void KeepForReport(MergeContext& ctx, const std::string& message);

}  // namespace tessel
