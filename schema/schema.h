#pragma once
// The practice database schema: DDL for both engines from the one table
// definition, creating an empty practice, and checking that an existing
// database has every table and column the program uses.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/gen_db.h"

namespace tessel {

enum class Dialect { Sqlite, Postgres };

// Dialect of a connection's engine.
Dialect DialectOf(const GenDB& db);

// CREATE TABLE and CREATE INDEX statements for every table, the program's
// own included, with `prefix` before each table name.
std::vector<std::string> SchemaStatements(Dialect dialect, std::string_view prefix);

// CREATE TEMPORARY TABLE and CREATE INDEX statements for the program's own
// tables (a preview's scratch copy of a practice that has none yet).
std::vector<std::string> TemporaryProgramTableStatements(Dialect dialect, std::string_view prefix);

// Creates every table and index in `db` in one transaction. False (with
// *error) when a statement fails; nothing is then left behind.
[[nodiscard]] bool CreatePracticeSchema(GenDB& db, std::string* error);

// Makes the program's own tables (the run journal) and their indexes where
// they are missing, in one transaction. False with *error when that fails.
[[nodiscard]] bool EnsureProgramTables(GenDB& db, std::string* error);

// True when every practice table and every column of the definition is there
// (the program's own tables are not asked for). Else
// false with *error naming the database, the table and what is missing.
[[nodiscard]] bool VerifyPracticeSchema(GenDB& db, std::string* error);

}  // namespace tessel
