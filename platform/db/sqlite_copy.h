#pragma once
// Whole-database copies of SQLite practice files with SQLite's online backup
// API: the copy is a consistent picture of the database as of one moment,
// committed pages in a write-ahead log included, taken while other
// connections may read it.

#include <string>

namespace tessel {

// Copies the database `source` into a new file `destination` (which must
// not exist yet). False with *error when the source cannot be read, the
// destination exists or cannot be written; a half-written destination is
// removed.
[[nodiscard]] bool CopySqliteDatabase(const std::string& source, const std::string& destination,
                                      std::string* error);

// Replaces the content of the database `destination` with that of `source`,
// through SQLite, so a reader never sees a mixture and the destination's own
// journal files stay consistent. False with *error; the destination then
// keeps its content.
[[nodiscard]] bool RestoreSqliteDatabase(const std::string& source, const std::string& destination,
                                         std::string* error);

}  // namespace tessel
