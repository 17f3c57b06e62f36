/*
 * Takes figures such as the largest id from the practice tables through one SELECT of subqueries,
 * and converts them to and from "TABLE=value;..." text. Both readers go through one template that
 * builds the statement, fetches its single row and lets a callback pick out each table's columns
 * while the cursor is still open. Decoding splits the text at semicolons and finds tables by name,
 * so the order of the items does not matter.
 */
#include "context/start_ids.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/db/cursors.h"

namespace tessel {

namespace {

// Reads `values` (each a "SELECT <value> FROM <table>" with {id} for the
// table's id column) of every practice table of `db` in one statement, one
// column per table and value, and hands `take` each table with the column of
// its first value. False with *error when a table cannot be read.
template <typename Take>
bool ForEachPracticeTable(GenDB& db, std::initializer_list<const char*> values, std::string* error, Take take) {
  std::string sql = "SELECT ";
  std::vector<std::pair<const TableDesc*, int>> columns;
  int column = 1;
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;
    // Remembers where the table's values begin: with two values per table the first table has
    // columns 1 and 2, the second starts at 3.
    columns.emplace_back(&table, column);
    for (const char* value : values) {
      std::string select = value;
      for (size_t at = select.find("{id}"); at != std::string::npos; at = select.find("{id}")) {
        select.replace(at, 4, table.IdColumn());
      }
      if (column > 1) sql += ", ";
      sql += "(SELECT " + select + " FROM " + db.dbTablePrefix() + table.name + ")";
      ++column;
    }
  }
  // A SELECT made only of scalar subqueries yields one row even when the tables are empty, so a
  // fetch without a row counts as a failure.
  if (!db.dbOpenQuery(sql, cursor::kRows) || db.dbFetch(Fetch::First, cursor::kRows) != 0) {
    *error = "Cannot read " + db.Location() + ": " + db.LastError();
    db.dbCloseQuery(cursor::kRows);
    return false;
  }
  for (const auto& [table, first] : columns) take(*table, first);
  db.dbCloseQuery(cursor::kRows);
  return true;
}

}  // namespace

bool ReadStartIds(GenDB& db, StartIds* ids, std::string* error) {
  // Cleared first and filled only after a successful fetch, so a failed read leaves the map empty.
  ids->clear();
  // MAX over an empty table is NULL, which COALESCE turns into 0.
  return ForEachPracticeTable(db, {"COALESCE(MAX({id}), 0)"}, error, [&](const TableDesc& table, int column) {
    (*ids)[table.kind] = db.dbGetLong(column, cursor::kRows);
  });
}

bool ReadTableState(GenDB& db, std::string* state, std::string* error) {
  state->clear();
  return ForEachPracticeTable(db, {"COALESCE(MAX({id}), 0)", "COUNT(*)"}, error,
                              [&](const TableDesc& table, int column) {
                                if (!state->empty()) *state += ';';
                                *state += std::string(table.name) + "=" +
                                          std::to_string(db.dbGetLong(column, cursor::kRows)) + "/" +
                                          std::to_string(db.dbGetLong(column + 1, cursor::kRows));
                              });
}

std::string EncodeStartIds(const StartIds& ids) {
  std::string text;
  for (const auto& [kind, id] : ids) {
    if (!text.empty()) text += ';';
    text += std::string(Describe(kind).name) + "=" + std::to_string(id);
  }
  return text;
}

void ForEachTableItem(const std::string& text, const std::function<void(Kind kind, const std::string& value)>& take) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    // The last item has no semicolon after it. Without this, adding 1 to npos below would wrap to
    // 0 and the loop would start over.
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t equals = item.find('=');
    // Empty items, as from a trailing semicolon, have no equals sign and are skipped.
    if (equals != std::string::npos) {
      const std::string name = item.substr(0, equals);
      for (const TableDesc& table : AllTables()) {
        if (name == table.name) take(table.kind, item.substr(equals + 1));
      }
    }
    start = end + 1;
  }
}

StartIds DecodeStartIds(const std::string& text) {
  StartIds ids;
  // Parsing stops at the first character that is no digit, so "120/118" gives 120. If a table is
  // named twice, the later item wins.
  ForEachTableItem(text, [&](Kind kind, const std::string& value) { ids[kind] = std::atoll(value.c_str()); });
  return ids;
}

}  // namespace tessel
