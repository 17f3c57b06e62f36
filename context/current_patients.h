#pragma once
// The patient a transfer works on: the FROM patient being moved and the INTO
// patient it was added as or merged into, both current in their lists.

#include <cstdint>
#include <optional>

#include "context/merge_context.h"

namespace tessel {

struct MovedPatient {
  int64_t fromId = 0;
  int64_t intoId = 0;
};

// The ids of the current FROM and INTO patients; nothing when either list
// has no current patient (the transfer then has nothing to do).
inline std::optional<MovedPatient> CurrentPatients(const MergeContext& ctx) {
  const int64_t* fromId = ctx.FromPersInfo.GetCurrRecIdPtr();
  const int64_t* intoId = ctx.IntoPersInfo.GetCurrRecIdPtr();
  if (!fromId || !intoId) return std::nullopt;
  return MovedPatient{*fromId, *intoId};
}

}  // namespace tessel
