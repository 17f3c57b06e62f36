#pragma once
// The FROM chart note (NOTES2) behind a patient note or a treatment note.

#include <cstdint>
#include <optional>

#include "context/merge_context.h"

namespace tessel {

// Reads into *chart the FROM chart note that the note `ownerId` links to
// through `link`: the chart note numbered `link`, else the first that points
// back at the note (NOTES2_VnxId = `ownerId`), of `chartPatient` only when it
// is given. The two columns the copy does not carry (NOTES2_FIELD10 and 11)
// are 0. False when there is none.
bool ReadFromChartNote(MergeContext& ctx, int64_t link, int64_t ownerId, std::optional<int64_t> chartPatient,
                       Record* chart);

}  // namespace tessel
