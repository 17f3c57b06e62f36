#pragma once
// Small practice databases for tests, on the engine the test run chooses.
//
// By default a practice is a real SQLite file in the test's temporary folder.
// When the environment variable TESSEL_TEST_PG_CONNINFO holds a libpq
// connection string (scripts/test sets it to a throwaway cluster for its
// second pass), every practice is made on that PostgreSQL server instead, in a
// schema of its own named after the folder and the file name, so tests that
// run at the same time never meet. The test program drops its schemas when it
// ends. Tests that open, describe or reopen a practice use the helpers below
// rather than a file path, so they run on both engines.

#include <memory>
#include <string>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"
#include "schema/practice_db.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// True when this run makes its practices on PostgreSQL.
bool PracticesOnPostgres();
// The connection string of the test server, "" when there is none.
std::string TestPostgresConnInfo();

// Creates an empty practice database `name` in `dir` with every table.
// Aborts the test program when that fails (nothing else can run then).
std::unique_ptr<GenDB> MakePractice(const TempDir& dir, const std::string& name, const std::string& prefix = "");

// The [DATABASE] section of a practice settings file, lying in `dir`, that
// names the practice MakePractice(dir, name, prefix) makes.
std::string PracticeDatabaseSection(const TempDir& dir, const std::string& name, const std::string& prefix = "");
// The same as a configuration, as ReadPracticeDbConfig would give it for a
// settings file `dir`/clinora.ini.
PracticeDbConfig PracticeConfig(const TempDir& dir, const std::string& name, const std::string& prefix = "");
// Opens a practice that MakePractice made. Null with *error on failure.
std::unique_ptr<GenDB> OpenPractice(const TempDir& dir, const std::string& name, const std::string& prefix,
                                    bool readOnly, std::string* error);

// A database of its own on the test server, made with `options` (e.g.
// "ENCODING 'UTF8' LC_COLLATE 'C.utf8' LC_CTYPE 'C.utf8'") as a copy of
// `copyOf` (an empty database unless given; nobody may be connected to it)
// and dropped with this object. Usable only when PracticesOnPostgres().
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& options, const ScratchDatabase* copyOf = nullptr);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  // False (with Error()) when the server would not make it.
  bool Made() const { return made_; }
  const std::string& Error() const { return error_; }
  // The connection string of the database, and its name.
  std::string ConnInfo() const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string error_;
  bool made_ = false;
};

// Inserts `rec` as a new row and returns its id (0 on failure).
int64_t Insert(GenDB& db, Record rec);

// Number of rows of a table (prefix applied), -1 on failure.
long CountRows(GenDB& db, const std::string& table, const std::string& where = "");

}  // namespace tessel::test
