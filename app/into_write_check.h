#pragma once
// Before a merge writes anything (its backup of INTO included): can INTO be
// written at all? A read-only INTO, a login that may only read, or a file
// another program holds locked (after the usual wait for it) stop the merge
// here, before a backup is made, with the true reason.

#include <string>

#include "context/merge_context.h"

namespace tessel {

// True when INTO takes writes; nothing is changed (a write that matches no
// row, rolled back). False with *reason (the database's own words) when not.
[[nodiscard]] bool IntoTakesWrites(MergeContext& ctx, std::string* reason);

}  // namespace tessel
