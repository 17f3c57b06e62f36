#include "merge/into_account.h"

#include "context/record_failure.h"

namespace tessel {

void ClearAccountAmounts(Record& account) {
  for (size_t i = static_cast<size_t>(col::ACC_AMT01); i <= static_cast<size_t>(col::ACC_AMT15); ++i) {
    if (i != static_cast<size_t>(col::ACC_AMT10)) account.SetAt(i, int64_t{0});
  }
}

bool AddIntoAccount(MergeContext& ctx) {
  ClearAccountAmounts(ctx.CurAccount);
  ctx.IntoAccountInfo.InitRec();
  ctx.IntoAccountInfo.SetBuffer(ctx.CurAccount);
  if (!ctx.IntoAccountInfo.AddRec() || !ctx.IntoAccountInfo.GetItem(Item::Current)) {
    LogRecordFailure(ctx, "ACCOUNT " + std::to_string(ctx.CurAccount.Id()));
    return false;
  }
  return true;
}

}  // namespace tessel
