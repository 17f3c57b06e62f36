/*
 * Builds the SQL for whole records from the table descriptions and moves the values between cursor
 * rows, bound parameters and Record fields. Reading, inserting and updating all rest on the same
 * column order, with the id first, so the SQL text and the values are always walked in step.
 * Lookups by id use the record layer's own cursor and close it before they return, which leaves a
 * caller's open list cursor alone. Failures come back as false.
 */
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

namespace {
// The record layer's own cursor: every use opens, reads and closes it before
// returning, so it never overlaps a caller's cursor.
bool RowExists(GenDB& db, Kind kind, int64_t id) {
  const TableDesc& table = Describe(kind);
  const std::string sql =
      std::string("SELECT 1 FROM ") + db.dbTablePrefix() + table.name + " WHERE " + table.IdColumn() + " = ?";
  if (!db.dbOpenQuery(sql, cursor::kRecordIo, {id})) return false;
  const bool found = db.dbFetch(Fetch::First, cursor::kRecordIo) == 0;
  db.dbCloseQuery(cursor::kRecordIo);
  return found;
}

}  // namespace

void ReadRecord(GenDB& db, int cursor, Record& rec, size_t* outOfRange) {
  const auto& columns = rec.table().columns;
  // The column count serves as "everything fitted", since no column has that index; Refused tests
  // for it in the same way.
  if (outOfRange) *outOfRange = columns.size();
  std::string text;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    switch (columns[i].type) {
      case ColumnType::Int:
      case ColumnType::Short: {
        const int64_t value = db.dbGetLong(column, cursor);
        rec.SetAt(i, value);
        // The field has already cut the value, so a difference means it did not fit: 40000 in a
        // Short column reads back as -25536. Only the first such column is kept.
        if (outOfRange && *outOfRange == columns.size() && rec.LongAt(i) != value) *outOfRange = i;
        break;
      }
      case ColumnType::Char:
      case ColumnType::Text:
        db.dbGetField(column, text, cursor);
        rec.SetAt(i, std::string_view(text));
        break;
    }
  }
}

SqlParams RecordValues(const Record& rec, size_t first) {
  const auto& columns = rec.table().columns;
  SqlParams values;
  // Room for every column, even when the id is skipped, so the id that UpdateRecord appends for
  // its WHERE clause fits without a reallocation.
  values.reserve(columns.size());
  for (size_t i = first; i < columns.size(); ++i) {
    if (columns[i].type == ColumnType::Int || columns[i].type == ColumnType::Short) {
      values.emplace_back(rec.LongAt(i));
    } else {
      values.emplace_back(rec.TextAt(i));
    }
  }
  return values;
}

std::string SelectSql(const GenDB& db, Kind kind) {
  const TableDesc& table = Describe(kind);
  std::string sql = "SELECT ";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i) sql += ',';
    sql += table.columns[i].name;
  }
  sql += " FROM " + db.dbTablePrefix() + table.name;
  return sql;
}

namespace {

std::string RecordByIdSql(const GenDB& db, Kind kind) {
  return SelectSql(db, kind) + " WHERE " + Describe(kind).IdColumn() + " = ?";
}

}  // namespace

SqlQuery RecordByIdQuery(const GenDB& db, Kind kind, int64_t id) {
  SqlQuery query{RecordByIdSql(db, kind), {id}};
  if (db.ReadsBeforeWriting()) {
    auto form = std::make_shared<SqlGroupForm>();
    // The grouped form stops at the id column and leaves the condition on the ids to the engine;
    // the ORDER BY follows it. Other engines get the plain query without a group.
    form->before = SelectSql(db, kind) + " WHERE " + Describe(kind).IdColumn();
    form->groupedAfter = std::string(" ORDER BY ") + Describe(kind).IdColumn();
    query.group = std::move(form);
  }
  return query;
}

void ReadRecordsAhead(GenDB& db, Kind kind, const std::vector<int64_t>& ids) {
  if (!db.ReadsAhead()) return;
  std::vector<SqlQuery> queries;
  queries.reserve(ids.size());
  for (const int64_t id : ids) queries.push_back(RecordByIdQuery(db, kind, id));
  db.dbReadAhead(queries);
}

bool LoadRecordById(GenDB& db, Kind kind, int64_t id, Record* out, size_t* outOfRange) {
  // Uses the same SQL text and parameter as RecordByIdQuery, so a query read ahead and this one
  // match. *out is left untouched when no row is found.
  const SqlQuery query{RecordByIdSql(db, kind), {id}};
  if (!db.dbOpenQuery(query.sql, cursor::kRecordIo, query.params)) return false;
  const bool found = db.dbFetch(Fetch::First, cursor::kRecordIo) == 0;
  if (found) {
    *out = Record(kind);
    ReadRecord(db, cursor::kRecordIo, *out, outOfRange);
  }
  db.dbCloseQuery(cursor::kRecordIo);
  return found;
}

namespace {

// The columns an insert names (all but the id), of every table, made once:
// a merge inserts hundreds of thousands of records.
const std::vector<std::string>& InsertColumns(const TableDesc& table) {
  static const std::map<const TableDesc*, std::vector<std::string>> kColumns = [] {
    std::map<const TableDesc*, std::vector<std::string>> all;
    for (const TableDesc& each : AllTables()) {
      std::vector<std::string>& names = all[&each];
      for (size_t i = 1; i < each.columns.size(); ++i) names.emplace_back(each.columns[i].name);
    }
    return all;
  }();
  // The key is the address of the description, so `table` must be the very object that AllTables()
  // lists; at() throws for a copy.
  return kColumns.at(&table);
}

}  // namespace

bool InsertRecordNew(GenDB& db, Record& rec) {
  const TableDesc& table = rec.table();
  int64_t id = 0;
  // Names and values both start at column 1 and must stay in step. The record takes the new id
  // only after the insert succeeds, so a failure leaves it as it was.
  if (!db.dbInsertNew(table.name, table.IdColumn(), InsertColumns(table), RecordValues(rec, 1), &id)) return false;
  rec.SetId(id);
  return true;
}

bool UpdateRecord(GenDB& db, const Record& rec) {
  const TableDesc& table = rec.table();
  std::string sql = "UPDATE " + db.dbTablePrefix() + table.name + " SET ";
  for (size_t i = 1; i < table.columns.size(); ++i) {
    if (i > 1) sql += ',';
    sql += std::string(table.columns[i].name) + " = ?";
  }
  sql += std::string(" WHERE ") + table.IdColumn() + " = ?";
  SqlParams values = RecordValues(rec, 1);
  // The id is bound last because its placeholder stands in the WHERE clause, after those of the
  // SET list.
  values.emplace_back(rec.Id());
  // An UPDATE that matches no row is no error in SQL, so the row is looked up first to report a
  // missing id as false.
  if (!RowExists(db, rec.kind(), rec.Id())) return false;
  return db.dbExecute(sql, values);
}

}  // namespace tessel
