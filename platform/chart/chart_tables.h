#pragma once
// The charting side of INTO: insert helpers for the chart tables, and the
// chart database object with its own cursors and id counter.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel {

// One chart table of the INTO database (PATIENT2, NOTES2, ALERTP2, TREATME2,
// GRAPHP2, PERIOP2, PROCEDU2, PROVIDE2, DETAIL2).
class ChartTable {
 public:
  ChartTable(GenDB& db, Kind kind) : db_(&db), kind_(kind) {}

  Kind kind() const { return kind_; }
  // Inserts `rec` as a new row. The row always gets a fresh number (whatever
  // the first column held, so a number copied from another database never
  // collides), which is written into the record's first column.
  // Returns 0 on success, non-zero on failure (the record's number is then 0).
  [[nodiscard]] int InsertRecord(Record& rec);

 private:
  GenDB* db_;
  Kind kind_;
};

// True when InsertRecord answered `rc` 0 and gave `rec` a number: the row is
// in the table under that number.
inline bool InsertedWithId(int rc, const Record& rec) { return rc == 0 && rec.Id() != 0; }

// The INTO chart database object: the INTO connection seen through the chart
// library's names.
class BaseDb {
 public:
  explicit BaseDb(GenDB& db) : db_(&db) {}

  [[nodiscard]] bool baseOpenQuery(std::string_view sql, int cursor, const SqlParams& params = {}) {
    return db_->dbOpenQuery(sql, cursor, params);
  }
  int baseFetch(Fetch mode, int cursor) { return db_->dbFetch(mode, cursor); }
  int64_t baseGetLong(int column, int cursor) { return db_->dbGetLong(column, cursor); }
  std::string baseGetString(int column, size_t size, int cursor) { return db_->dbGetString(column, size, cursor); }
  void baseCloseQuery(int cursor) { db_->dbCloseQuery(cursor); }
  // The next free number of `idColumn` in `table` (largest + 1, 1 for an
  // empty table); 0 when the query fails. Names come from the program's own
  // table definition, never from data.
  int64_t baseNextId(std::string_view table, std::string_view idColumn);

  GenDB& db() const { return *db_; }

 private:
  GenDB* db_;
};

}  // namespace tessel
