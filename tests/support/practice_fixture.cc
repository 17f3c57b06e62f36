#include "tests/support/practice_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "schema/schema.h"

namespace tessel::test {

std::unique_ptr<GenDB> MakePractice(const TempDir& dir, const std::string& name, const std::string& prefix) {
  std::string error;
  auto db = SqliteDb::Create(dir.File(name), prefix, &error);
  if (!db || !CreatePracticeSchema(*db, &error)) {
    std::fprintf(stderr, "cannot make test practice: %s\n", error.c_str());
    std::abort();
  }
  return db;
}

int64_t Insert(GenDB& db, Record rec) { return InsertRecordNew(db, rec) ? rec.Id() : 0; }

long CountRows(GenDB& db, const std::string& table, const std::string& where) {
  const std::string sql = "SELECT COUNT(*) FROM " + db.dbTablePrefix() + table + (where.empty() ? "" : " WHERE " + where);
  constexpr int kCursor = 999;
  if (!db.dbOpenQuery(sql, kCursor)) return -1;
  const long count = db.dbFetch(Fetch::First, kCursor) == 0 ? static_cast<long>(db.dbGetLong(1, kCursor)) : -1;
  db.dbCloseQuery(kCursor);
  return count;
}

}  // namespace tessel::test
