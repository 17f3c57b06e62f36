#pragma once
// The FROM accounts a merge run walks.

#include "context/merge_context.h"

namespace tessel {

// The FROM cursor the account ids are read from, one per row, in column 1.
constexpr int kAccountCursor = 1;

// Opens the ids of the active (not deleted) FROM accounts on kAccountCursor:
// all of them, or only account AccId when [TESSEL] AccId of ctx.IniPath is
// greater than 0. Stores the number of rows in *total. False when the query
// cannot be opened (FROM's last error says why).
[[nodiscard]] bool OpenAccountQuery(MergeContext& ctx, long* total);

}  // namespace tessel
