/*
 * Adds chart rows to INTO and works out next free ids, reporting failure through return values: a
 * non-zero code or an id of 0.
 */
#include "platform/chart/chart_tables.h"

#include "platform/db/cursors.h"
#include "platform/records/record_io.h"

namespace tessel {

int ChartTable::InsertRecord(Record& rec) {
  if (rec.kind() != kind_) return 1;
  if (!InsertRecordNew(*db_, rec)) {
    rec.SetId(0);
    return 1;
  }
  return 0;
}

int64_t BaseDb::baseNextId(std::string_view table, std::string_view idColumn) {
  const std::string sql = "SELECT COALESCE(MAX(" + std::string(idColumn) + "), 0) + 1 FROM " +
                          db_->dbTablePrefix() + std::string(table);
  // MAX gives NULL on an empty table; COALESCE makes that 0, so the result is 1.
  if (!db_->dbOpenQuery(sql, cursor::kNextId)) return 0;
  const int64_t next = db_->dbFetch(Fetch::First, cursor::kNextId) == 0 ? db_->dbGetLong(1, cursor::kNextId) : 0;
  db_->dbCloseQuery(cursor::kNextId);
  return next;
}

}  // namespace tessel
