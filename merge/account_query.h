#pragma once
// The FROM accounts a merge run walks.

#include <functional>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "platform/db/cursors.h"

namespace tessel {

// Opens the ids of the active (not deleted) FROM accounts on cursor::kAccounts
// (one per row, in column 1):
// all of them, or only account AccId when [TESSEL] AccId of ctx.IniPath is
// greater than 0. Stores the number of rows in *total. False when the query
// cannot be opened (FROM's last error says why).
[[nodiscard]] bool OpenAccountQuery(MergeContext& ctx, long* total);

// On an engine that reads ahead, the accounts of the walk, each with its
// patients, come back a batch at a time: Start reads the ids the account
// query gives, Before(id) reads the batch from `id` on when it is not read
// yet. Nothing on other engines.
class AccountsAhead {
 public:
  explicit AccountsAhead(MergeContext& ctx);
  void Before(int64_t accountId);

 private:
  MergeContext& ctx_;
  std::vector<int64_t> ids_;  // in walk order (by id)
  size_t readUpTo_ = 0;       // the ids before this place were read ahead
};

// [TESSEL] AccId of `iniPath`; 0 (every account) when the file or the key is
// missing.
long ReadAccId(const std::string& iniPath);

enum class AccountWalk { Done, Cancelled, Failed };

// Walks the accounts of OpenAccountQuery with `meter` (its total set to the
// number of rows): each account is loaded into ctx.FromAccountInfo, then the
// meter advances; once it is cancelled the walk stops at once ("Merge
// Cancelled" logged, that account untouched). An account that loads and whose
// ACC_SKIP is 0 is copied into ctx.CurAccount and handed to `visit`, which
// returns false to stop the walk (Failed; it says why in *failure). Failed
// too when the query cannot be opened or FROM fails (*failure says why).
// FromAccountInfo is emptied at the end.
AccountWalk WalkFromAccounts(MergeContext& ctx, Meter& meter, const std::function<bool()>& visit,
                             std::string* failure);

}  // namespace tessel
