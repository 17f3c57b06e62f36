#pragma once
// The FROM accounts a merge run walks.

#include "context/merge_context.h"
#include "platform/db/cursors.h"

namespace tessel {

// Opens the ids of the active (not deleted) FROM accounts on cursor::kAccounts
// (one per row, in column 1):
// all of them, or only account AccId when [TESSEL] AccId of ctx.IniPath is
// greater than 0. Stores the number of rows in *total. False when the query
// cannot be opened (FROM's last error says why).
[[nodiscard]] bool OpenAccountQuery(MergeContext& ctx, long* total);

// [TESSEL] AccId of `iniPath`; 0 (every account) when the file or the key is
// missing.
long ReadAccId(const std::string& iniPath);

}  // namespace tessel
