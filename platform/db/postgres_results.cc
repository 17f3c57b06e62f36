// Query results and the cursors that read them: a query opened (or taken
// from what was read ahead), its rows fetched, and its values as the SQLite
// engine gives them.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstdlib>

#include "platform/db/postgres_sql_text.h"

namespace tessel {

namespace {

// The server's text for a boolean is "t" or "f"; the getters test for this type to give 1 or 0
// instead.
constexpr Oid kBoolType = 16;

}  // namespace

// A null result gives Rows without a result, which callers take as failure; a query that found no
// rows still has one, with Count() 0.
PostgresDb::Rows PostgresDb::AllRows(Result result) {
  Rows rows;
  if (!result) return rows;
  rows.end = PQntuples(result.get());
  rows.result = std::shared_ptr<pg_result>(result.release(), ResultDeleter());
  return rows;
}

bool PostgresDb::dbOpenQuery(std::string_view sql, int cursor, const SqlParams& params) {
  // Closed first, so a failed open leaves no cursor under this number and dbFetch then returns 1.
  dbCloseQuery(cursor);
  Rows rows;
  if (!readAhead_.empty()) {
    auto ahead = readAhead_.find(ReadAheadKey(sql, params));
    if (ahead != readAhead_.end()) {
      rows = std::move(ahead->second);
      readAhead_.erase(ahead);
    } else if (!IsReadOnlyStatement(sql)) {
      // The statement may change what the kept rows were read from, so none of them may be opened
      // after it.
      readAhead_.clear();
    }
  }
  // A key that HandOut found no rows for still carries the shared result, so it is not run again
  // here.
  if (!rows.result) rows = AllRows(Run(sql, params));
  if (!rows.result) return false;
  Cursor c;
  c.rows = std::move(rows);
  c.sql = std::string(sql);
  c.params = params;
  c.fresh = true;
  cursors_[cursor] = std::move(c);
  return true;
}

int PostgresDb::dbFetch(Fetch mode, int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return 1;
  Cursor& c = it->second;
  // The first fetch after opening lands here whatever its mode, as row is still -1.
  if (mode == Fetch::First || c.row < 0) {
    if (!c.fresh) {
      // Start over: the query runs again and sees what was written since.
      c.rows = AllRows(Run(c.sql, c.params));
    }
    c.fresh = false;
    c.row = 0;
    // A rerun that failed ends the cursor just as an empty result does; dbRowCount tells them
    // apart by returning false.
    c.done = !c.rows.result || c.rows.Count() == 0;
    return c.done ? 1 : 0;
  }
  if (c.done) return 1;
  ++c.row;
  // With 3 rows, fetches stop at rows 0, 1 and 2; the fourth sets row to 3 and returns 1.
  c.done = c.row >= c.rows.Count();
  return c.done ? 1 : 0;
}

void PostgresDb::dbCloseQuery(int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return;
  cursors_.erase(it);
}

bool PostgresDb::dbRowCount(long* count, int cursor) {
  *count = 0;
  auto it = cursors_.find(cursor);
  if (it == cursors_.end() || !it->second.rows.result) return false;
  *count = it->second.rows.Count();
  return true;
}

const PostgresDb::Cursor* PostgresDb::CurrentRow(int cursor, int column) const {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return nullptr;
  const Cursor& c = it->second;
  if (!c.rows.result || c.done || c.row < 0 || c.row >= c.rows.Count()) return nullptr;
  if (column < 1 || column > PQnfields(c.rows.result.get())) return nullptr;
  return &c;
}

int64_t PostgresDb::dbGetLong(int column, int cursor) {
  const Cursor* c = CurrentRow(cursor, column);
  if (!c) return 0;
  const pg_result* result = c->rows.result.get();
  // The cursor's row counts within its share of the result: with first 5, row 2 is the result's
  // row 7.
  const int row = c->rows.first + c->row;
  if (PQgetisnull(result, row, column - 1)) return 0;
  const char* text = PQgetvalue(result, row, column - 1);
  if (PQftype(result, column - 1) == kBoolType) return text[0] == 't' ? 1 : 0;
  // A number stored as text reads like atol would read it.
  return std::strtoll(text, nullptr, 10);
}

bool PostgresDb::dbGetField(int column, std::string& out, int cursor) {
  out.clear();
  const Cursor* c = CurrentRow(cursor, column);
  if (!c) return false;
  const pg_result* result = c->rows.result.get();
  const int row = c->rows.first + c->row;
  // NULL gives true with `out` empty; false means no current row or no such column.
  if (PQgetisnull(result, row, column - 1)) return true;
  const char* text = PQgetvalue(result, row, column - 1);
  if (PQftype(result, column - 1) == kBoolType) {
    out = text[0] == 't' ? "1" : "0";  // as SQLite gives a truth value
    return true;
  }
  out.assign(text, static_cast<size_t>(PQgetlength(result, row, column - 1)));
  return true;
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
