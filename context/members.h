#pragma once
// The member records of a loaded owner, for a transfer's loop.

#include "context/merge_context.h"

namespace tessel {

// Loads the records of kind `member` linked through `link` to the current
// record of `owner` into their list of the same chain, and returns them for
// a loop (each is current while the loop body runs):
//   for (Record& recall : Members(ctx, ctx.FromPersInfo, Kind::Recall, Link::PatientRecalls))
// A load that fails is logged ("*** NOT READ : <TABLE> : <reason>") and gives
// no members, as does an owner without a current record; a database that
// broke stops the run through the driver.
LoadedRecords Members(MergeContext& ctx, RecordList& owner, Kind member, Link link);

}  // namespace tessel
