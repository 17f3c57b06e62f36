#include "app/into_write_check.h"

#include "platform/records/kinds.h"

namespace tessel {

bool IntoTakesWrites(MergeContext& ctx, std::string* reason) {
  GenDB& into = *ctx.IntoDb;
  const TableDesc& accounts = Describe(Kind::Account);
  const std::string id = accounts.IdColumn();
  // A write statement asks for the write lock and the write right even when
  // it changes no row.
  const std::string probe = "UPDATE %s" + std::string(accounts.name) + " SET " + id + " = " + id + " WHERE 1 = 0";
  const bool written = into.Begin() && into.dbExecute(into.Prefixed(probe));
  if (!written) *reason = into.Location() + ": " + into.LastError();
  into.Rollback();
  return written;
}

}  // namespace tessel
