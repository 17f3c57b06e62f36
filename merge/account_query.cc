/*
 * Opens a cursor over the ids of the FROM accounts and drives a callback over them, one loaded
 * account at a time. An ini setting can narrow the run to one account. The cursor stays open
 * during the callbacks, so a visitor must not reuse cursor::kAccounts.
 */
#include "merge/account_query.h"

#include <string>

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

}  // namespace

bool OpenAccountQuery(MergeContext& ctx, long* total) {
  *total = 0;
  GenDB& from = *ctx.FromDb;
  const long accId = ReadAccId(ctx.IniPath);
  // A negative AccId also means all accounts. A single account still has to be undeleted, or the
  // walk gets no rows.
  const bool opened =
      accId > 0 ? from.dbOpenQuery(from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 AND ACC_ID = ? "
                                                 "ORDER BY acc_id"),
                                   cursor::kAccounts, {int64_t{accId}})
                : from.dbOpenQuery(from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 ORDER BY acc_id"),
                                   cursor::kAccounts);
  if (!opened) return false;
  // The count only feeds the meter, so the walk goes on without it.
  if (!from.dbRowCount(total, cursor::kAccounts)) *total = 0;
  return true;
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
  AccountWalk outcome = AccountWalk::Done;
  for (int row = from.dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from.dbFetch(Fetch::Next, cursor::kAccounts)) {
    const Record* account = ctx.FromAccountInfo.DBFindRecById(from.dbGetLong(1, cursor::kAccounts));
    // Advances before the skip tests, so accounts that are passed over count towards the total
    // too.
    meter.Increment();
    if (meter.Cancelled()) {
      ctx.WriteLog("Merge Cancelled", nullptr);
      outcome = AccountWalk::Cancelled;
      break;
    }
    if (!account) {
      // Leaves the outcome at Done; the check after the loop turns it into Failed. An account that
      // is merely not found is passed over.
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
  // A fetch ends the loop alike at the last row and on an error, so Broken() tells them apart.
  // Testing only Done keeps a cancellation, or the visitor's own failure text, from being
  // overwritten.
  if (outcome == AccountWalk::Done && from.Broken()) {
    *failure = CannotRead(from);
    outcome = AccountWalk::Failed;
  }
  return outcome;
}

}  // namespace tessel
