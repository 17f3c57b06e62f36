#include "tests/support/practice_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/records/record_io.h"

namespace tessel::test {

namespace {

// DumpPractice uses the same cursor number through a constant of its own, so neither of the two
// may be called from inside the other's fetch loop.
constexpr int kRowsCursor = 998;

}  // namespace

std::vector<Record> Rows(GenDB& db, Kind kind, const std::string& where, const SqlParams& params) {
  std::vector<Record> rows;
  // `where` is pasted into the statement as it stands, so values belong in `params`. Sorting by
  // the id column gives a fixed order that tests can index into.
  const std::string sql = SelectSql(db, kind) + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " +
                          Describe(kind).IdColumn();
  // ADD_FAILURE does not stop the test: the caller gets an empty vector and goes on, with the
  // failure already recorded.
  if (!db.dbOpenQuery(sql, kRowsCursor, params)) {
    ADD_FAILURE() << db.LastError();
    return rows;
  }
  for (int rc = db.dbFetch(Fetch::First, kRowsCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kRowsCursor)) {
    // The record is built in place and filled through this reference, which must not be kept past
    // the pass, since the next emplace_back may move the vector's storage.
    Record& rec = rows.emplace_back(kind);
    ReadRecord(db, kRowsCursor, rec);
  }
  db.dbCloseQuery(kRowsCursor);
  return rows;
}

Record OneRow(GenDB& db, Kind kind, const std::string& where, const SqlParams& params) {
  std::vector<Record> rows = Rows(db, kind, where, params);
  // No row and several rows fail alike, and the message gives the count, so the two can be told
  // apart.
  if (rows.size() != 1) {
    ADD_FAILURE() << rows.size() << " rows of " << Describe(kind).name << " WHERE " << where;
    return Record();
  }
  return rows[0];
}

// `when` and `message` go into the SQL unescaped: an apostrophe in `message` must arrive doubled,
// and PostgreSQL's RAISE reads a % in it as a placeholder. The trigger name comes from the table
// alone, so a second call for the same table in one database fails on the duplicate name. The
// ASSERTs leave only this function, not the calling test.
void RefuseInserts(GenDB& db, const std::string& table, const std::string& when, const std::string& message) {
  const std::string name = "refuse_" + table;
  if (db.Engine() == "postgresql") {
    // A PostgreSQL trigger can only call a function, so the function has to exist first. RETURN
    // NEW lets the rows that don't match `when` through; returning NULL would drop them silently.
    ASSERT_TRUE(db.dbExecute("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + when +
                             " THEN RAISE EXCEPTION '" + message + "'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
        << db.LastError();
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + name + "()"))
        << db.LastError();
  } else {
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open, so the caller
    // still decides whether to roll back.
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table +
                             " WHEN " + when + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END"))
        << db.LastError();
  }
}

void BreakInserts(GenDB& db, const std::string& table, const std::string& when) {
  const std::string name = "break_" + table;
  if (db.Engine() == "postgresql") {
    // The ERRCODE gives the exception the SQLSTATE of a server that is really out of space, where
    // a plain RAISE would report a general one.
    ASSERT_TRUE(db.dbExecute("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + when +
                             " THEN RAISE EXCEPTION 'disk full (test)' USING ERRCODE = 'disk_full'; END IF; "
                             "RETURN NEW; END $$ LANGUAGE plpgsql"))
        << db.LastError();
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + name + "()"))
        << db.LastError();
    return;
  }
  // SQLite: the trigger writes more than the file may grow by.
  ASSERT_TRUE(db.dbExecute("CREATE TABLE " + name + "_filler (x BLOB)")) << db.LastError();
  // The blob of 20,000,000 bytes needs about 4,900 pages of 4096 bytes, and still over 300 of
  // SQLite's largest size, 65536. Both are more than the 200 spare pages granted below, so a
  // matching insert hits the limit while other inserts have room.
  ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table + " WHEN " +
                           when + " BEGIN INSERT INTO " + name + "_filler VALUES (zeroblob(20000000)); END"))
      << db.LastError();
  constexpr int kCursor = 997;
  // Counted after the filler table and the trigger exist, so that their pages don't use up the
  // spare ones.
  ASSERT_TRUE(db.dbOpenQuery("PRAGMA page_count", kCursor)) << db.LastError();
  ASSERT_EQ(db.dbFetch(Fetch::First, kCursor), 0);
  const int64_t pages = db.dbGetLong(1, kCursor);
  db.dbCloseQuery(kCursor);
  // With 50 pages in use the limit becomes 250. SQLite keeps this limit per connection and not in
  // the file, so it works only on inserts made through `db` itself.
  ASSERT_TRUE(db.dbExecute("PRAGMA max_page_count = " + std::to_string(pages + 200))) << db.LastError();
}

void WidenColumn(GenDB& db, const std::string& table, const std::string& column, const std::string& postgresType) {
  if (db.Engine() != "postgresql") return;
  ASSERT_TRUE(db.dbExecute("ALTER TABLE " + db.dbTablePrefix() + table + " ALTER COLUMN " + column + " TYPE " +
                           postgresType))
      << db.LastError();
}

// Every row of every table of `db` (the run journal's included), in id
// order, one line each, without the columns that say when a run happened or
// how often it was resumed, and without the clock time an "INS" policy note
// is written at: what two runs that should give the same INTO are compared
// by. Each text of `names` is replaced by its placeholder (a folder,
// a database name), so that practices in different places compare equal.
std::string DumpPractice(GenDB& db, const std::vector<std::pair<std::string, std::string>>& names) {
  const std::vector<std::string> leftOut = {"TRUN_STARTED", "TRUN_ENDED", "TRUN_RESUMES", "TRUN_BACKUP", "TBAK_NAME",
                                            "PNOT_SHORT"};
  constexpr int kCursor = 998;
  std::string dump;
  for (const TableDesc& table : AllTables()) {
    // How a run was cut into transactions, with hashes of what the dump leaves out.
    if (table.kind == Kind::JournalCommit) continue;
    std::string columns;
    for (const ColumnDesc& column : table.columns) {
      if (std::find(leftOut.begin(), leftOut.end(), column.name) != leftOut.end()) continue;
      columns += (columns.empty() ? "" : ", ") + std::string(column.name);
    }
    const int count = static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
    const std::string sql = "SELECT " + columns + " FROM " + db.dbTablePrefix() + table.name + " ORDER BY " +
                            table.IdColumn();
    if (!db.dbOpenQuery(sql, kCursor)) {
      ADD_FAILURE() << db.LastError();
      continue;
    }
    for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
      std::string line = table.name;
      for (int column = 1; column <= count; ++column) {
        std::string value;
        db.dbGetField(column, value, kCursor);
        line += "|" + value;
      }
      for (const auto& [text, placeholder] : names) {
        for (size_t at = line.find(text); !text.empty() && at != std::string::npos; at = line.find(text, at)) {
          line.replace(at, text.size(), placeholder);
          at += placeholder.size();
        }
      }
      dump += line + "\n";
    }
    db.dbCloseQuery(kCursor);
  }
  return dump;
}

// The first line where two dumps differ, for a failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  // When no newline follows, find returns npos and the resulting huge length takes the rest of the
  // text.
  auto line = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
  return "first difference:\n  " + line(a) + "\n  " + line(b);
}

}  // namespace tessel::test
