/*
 * Decides which FROM accounts a run visits and drives the visit of each. The same query is opened
 * twice on engines that read ahead: once to collect the ids in AccountsAhead, once as the cursor
 * the walk follows. Before each load the walk gives AccountsAhead the chance to request the next
 * batch, then loads the account, checks for cancelling and hands a copy to the visitor.
 */
#include "merge/account_query.h"

#include <algorithm>
#include <string>

#include "platform/records/record_io.h"
#include "platform/util/settings_file.h"

namespace tessel {

long ReadAccId(const std::string& iniPath) {
  SettingsFile ini;
  std::string error;
  if (!ini.Load(iniPath, &error)) return 0;
  return ini.ReadLong("TESSEL", "AccId", 0);
}

namespace {

std::string CannotRead(const GenDB& from) {
  return "Cannot read the accounts of " + from.Location() + ": " + from.LastError();
}

// Batches of the accounts read ahead.
constexpr size_t kAccountsAhead = 32;

SqlQuery AccountQuery(MergeContext& ctx) {
  const GenDB& from = *ctx.FromDb;
  const long accId = ReadAccId(ctx.IniPath);
  // Zero and negative values both mean every account.
  if (accId > 0) {
    return {from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 AND ACC_ID = ? ORDER BY acc_id"),
            {int64_t{accId}}};
  }
  return {from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 ORDER BY acc_id"), {}};
}

}  // namespace

bool OpenAccountQuery(MergeContext& ctx, long* total) {
  *total = 0;
  GenDB& from = *ctx.FromDb;
  const SqlQuery query = AccountQuery(ctx);
  if (!from.dbOpenQuery(query.sql, cursor::kAccounts, query.params)) return false;
  // The count serves the meter only, so a failed count becomes 0 and the walk goes on.
  if (!from.dbRowCount(total, cursor::kAccounts)) *total = 0;
  return true;
}

AccountsAhead::AccountsAhead(MergeContext& ctx) : ctx_(ctx) {
  GenDB& from = *ctx.FromDb;
  if (!from.ReadsAhead()) return;
  const SqlQuery query = AccountQuery(ctx);
  if (from.dbOpenQuery(query.sql, cursor::kAccountIds, query.params)) {
    for (int rc = from.dbFetch(Fetch::First, cursor::kAccountIds); rc == 0;
         rc = from.dbFetch(Fetch::Next, cursor::kAccountIds)) {
      ids_.push_back(from.dbGetLong(1, cursor::kAccountIds));
    }
  }
  from.dbCloseQuery(cursor::kAccountIds);
}

void AccountsAhead::Before(int64_t accountId) {
  // The binary search relies on the query's ORDER BY acc_id. An id that is not in the list, or
  // whose batch was already requested, needs nothing here.
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), accountId);
  const size_t place = static_cast<size_t>(at - ids_.begin());
  if (at == ids_.end() || *at != accountId || place < readUpTo_) return;
  GenDB& from = *ctx_.FromDb;
  std::vector<SqlQuery> queries;
  // With 40 ids the call for place 0 requests places 0 to 31 and sets readUpTo_ to 32; the next 31
  // calls return early, and place 32 requests the last eight.
  readUpTo_ = std::min(ids_.size(), place + kAccountsAhead);
  for (size_t i = place; i < readUpTo_; ++i) {
    queries.push_back(RecordByIdQuery(from, Kind::Account, ids_[i]));
    if (auto patients = ctx_.FromAccountInfo.MemberQuery(Link::AccountPatients, ids_[i])) {
      queries.push_back(std::move(*patients));
    }
  }
  from.dbReadAhead(queries);
}


AccountWalk WalkFromAccounts(MergeContext& ctx, Meter& meter, const std::function<bool()>& visit,
                             std::string* failure) {
  GenDB& from = *ctx.FromDb;
  long total = 0;
  if (!OpenAccountQuery(ctx, &total)) {
    *failure = CannotRead(from);
    return AccountWalk::Failed;
  }
  meter.SetTotal(total);
  meter.SetItems("accounts");
  AccountWalk outcome = AccountWalk::Done;
  AccountsAhead ahead(ctx);
  for (int row = from.dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from.dbFetch(Fetch::Next, cursor::kAccounts)) {
    const int64_t accountId = from.dbGetLong(1, cursor::kAccounts);
    ahead.Before(accountId);
    const Record* account = ctx.FromAccountInfo.DBFindRecById(accountId);
    meter.Increment();
    if (meter.Cancelled()) {
      ctx.WriteLog("Merge Cancelled", nullptr);
      outcome = AccountWalk::Cancelled;
      break;
    }
    if (!account) {
      // A record that is merely gone is passed over; a broken database ends the loop and is
      // reported below.
      if (from.Broken()) break;
      continue;
    }
    ctx.CurAccount = *account;
    if (ctx.CurAccount.Long(col::ACC_SKIP) != 0) continue;
    if (!visit()) {
      outcome = AccountWalk::Failed;
      break;
    }
  }
  from.dbCloseQuery(cursor::kAccounts);
  ctx.FromAccountInfo.DeleteList();
  // The fetch loop ends the same way after the last row and after a failure, so Broken tells them
  // apart. A walk that was cancelled or stopped by the visitor keeps its outcome and message.
  if (outcome == AccountWalk::Done && from.Broken()) {
    *failure = CannotRead(from);
    outcome = AccountWalk::Failed;
  }
  return outcome;
}

}  // namespace tessel
