#include "context/start_ids.h"

#include <cstdlib>

#include "platform/db/cursors.h"

namespace tessel {

namespace {

// Runs "SELECT <what> FROM <table>" for every practice table of `db` and
// hands the one row to `take`. False with *error when a table cannot be read.
template <typename Take>
bool ForEachPracticeTable(GenDB& db, const std::string& what, std::string* error, Take take) {
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;
    std::string select = what;
    for (size_t at = select.find("{id}"); at != std::string::npos; at = select.find("{id}")) {
      select.replace(at, 4, table.IdColumn());
    }
    const std::string sql = "SELECT " + select + " FROM " + db.dbTablePrefix() + table.name;
    if (!db.dbOpenQuery(sql, cursor::kRows) || db.dbFetch(Fetch::First, cursor::kRows) != 0) {
      *error = "Cannot read " + db.Location() + ": " + db.LastError();
      db.dbCloseQuery(cursor::kRows);
      return false;
    }
    take(table);
    db.dbCloseQuery(cursor::kRows);
  }
  return true;
}

}  // namespace

bool ReadStartIds(GenDB& db, StartIds* ids, std::string* error) {
  ids->clear();
  return ForEachPracticeTable(db, "COALESCE(MAX({id}), 0)", error,
                              [&](const TableDesc& table) { (*ids)[table.kind] = db.dbGetLong(1, cursor::kRows); });
}

bool ReadTableState(GenDB& db, std::string* state, std::string* error) {
  state->clear();
  return ForEachPracticeTable(db, "COALESCE(MAX({id}), 0), COUNT(*)", error, [&](const TableDesc& table) {
    if (!state->empty()) *state += ';';
    *state += std::string(table.name) + "=" + std::to_string(db.dbGetLong(1, cursor::kRows)) + "/" +
              std::to_string(db.dbGetLong(2, cursor::kRows));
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
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t equals = item.find('=');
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
  ForEachTableItem(text, [&](Kind kind, const std::string& value) { ids[kind] = std::atoll(value.c_str()); });
  return ids;
}

}  // namespace tessel
