/*
 * Adds the current FROM account to INTO after zeroing its amounts, which also changes
 * ctx.CurAccount itself.
 */
#include "merge/into_account.h"

#include "context/record_writes.h"

namespace tessel {

void ClearAccountAmounts(Record& account) {
  // Walks column positions, so ACC_AMT01 to ACC_AMT15 must stay adjacent and in order.
  for (size_t i = static_cast<size_t>(col::ACC_AMT01); i <= static_cast<size_t>(col::ACC_AMT15); ++i) {
    if (i != static_cast<size_t>(col::ACC_AMT10)) account.SetAt(i, int64_t{0});
  }
}

bool AddIntoAccount(MergeContext& ctx) {
  ClearAccountAmounts(ctx.CurAccount);
  ctx.IntoAccountInfo.InitRec();
  ctx.IntoAccountInfo.SetBuffer(ctx.CurAccount);
  return AddRecord(ctx, ctx.IntoAccountInfo, std::to_string(ctx.CurAccount.Id())) &&
         ctx.IntoAccountInfo.GetItem(Item::Current) != nullptr;
}

}  // namespace tessel
