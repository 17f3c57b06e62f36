#pragma once
// Small practice databases for tests: real SQLite files in a temporary folder.

#include <memory>
#include <string>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// Creates an empty practice database file `name` in `dir` with every table.
// Aborts the test program when that fails (nothing else can run then).
std::unique_ptr<GenDB> MakePractice(const TempDir& dir, const std::string& name, const std::string& prefix = "");

// Inserts `rec` as a new row and returns its id (0 on failure).
int64_t Insert(GenDB& db, Record rec);

// Number of rows of a table (prefix applied), -1 on failure.
long CountRows(GenDB& db, const std::string& table, const std::string& where = "");

}  // namespace tessel::test
