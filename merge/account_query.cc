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

bool OpenAccountQuery(MergeContext& ctx, long* total) {
  *total = 0;
  GenDB& from = *ctx.FromDb;
  const long accId = ReadAccId(ctx.IniPath);
  const bool opened =
      accId > 0 ? from.dbOpenQuery(from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 AND ACC_ID = ? "
                                                 "ORDER BY acc_id"),
                                   cursor::kAccounts, {int64_t{accId}})
                : from.dbOpenQuery(from.Prefixed("SELECT acc_id FROM %sACCOUNT WHERE acc_delete_date = 0 ORDER BY acc_id"),
                                   cursor::kAccounts);
  if (!opened) return false;
  if (!from.dbRowCount(total, cursor::kAccounts)) *total = 0;
  return true;
}

}  // namespace tessel
