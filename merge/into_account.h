#pragma once
// Adding the FROM account being merged to INTO.

#include "context/merge_context.h"

namespace tessel {

// Sets the 15 amounts of an account record to 0, all but the tenth, which an
// account keeps when it moves.
void ClearAccountAmounts(Record& account);

// Clears the amounts of ctx.CurAccount and adds it to INTO; the new account
// becomes the current record of IntoAccountInfo. False when the add fails
// (logged); there is then no current INTO account.
[[nodiscard]] bool AddIntoAccount(MergeContext& ctx);

}  // namespace tessel
