#include "context/start_ids.h"

#include <cstdlib>

#include "platform/db/cursors.h"

namespace tessel {

bool ReadStartIds(GenDB& db, StartIds* ids, std::string* error) {
  ids->clear();
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;
    const std::string sql = std::string("SELECT COALESCE(MAX(") + table.IdColumn() + "), 0) FROM " +
                            db.dbTablePrefix() + table.name;
    if (!db.dbOpenQuery(sql, cursor::kRows) || db.dbFetch(Fetch::First, cursor::kRows) != 0) {
      *error = "Cannot read " + db.Location() + ": " + db.LastError();
      db.dbCloseQuery(cursor::kRows);
      return false;
    }
    (*ids)[table.kind] = db.dbGetLong(1, cursor::kRows);
    db.dbCloseQuery(cursor::kRows);
  }
  return true;
}

std::string EncodeStartIds(const StartIds& ids) {
  std::string text;
  for (const auto& [kind, id] : ids) {
    if (!text.empty()) text += ';';
    text += std::string(Describe(kind).name) + "=" + std::to_string(id);
  }
  return text;
}

StartIds DecodeStartIds(const std::string& text) {
  StartIds ids;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
      const std::string name = item.substr(0, equals);
      for (const TableDesc& table : AllTables()) {
        if (name == table.name) ids[table.kind] = std::atoll(item.c_str() + equals + 1);
      }
    }
    start = end + 1;
  }
  return ids;
}

}  // namespace tessel
