/*
 * Makes, reopens and queries test practices on SQLite or PostgreSQL, as the environment variable
 * decides. PracticeConfig turns a folder and a name into a configuration, and making, reopening
 * and describing a practice all go through it, so they agree on the database. On PostgreSQL each
 * practice gets a schema, which is recorded when made and dropped at program exit. ScratchDatabase
 * instead owns a whole database for its own lifetime.
 */
#include "tests/support/practice_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "schema/schema.h"
#ifdef TESSEL_HAVE_LIBPQ
#include "platform/db/postgres_engine.h"
#endif

namespace tessel::test {

namespace {

// Being noreturn, it lets callers use a pointer right after their null check without a return of
// their own.
[[noreturn]] void Fail(const std::string& error) {
  std::fprintf(stderr, "cannot make test practice: %s\n", error.c_str());
  std::abort();
}

// The server schema that holds the practice `name` of `dir`: the same name
// each time, so the practice can be opened again.
std::string SchemaName(const TempDir& dir, const std::string& name) {
  // Hashing keeps the name short and plain whatever the path holds: "tt_" and 16 lower-case hex
  // digits make 19 characters, within PostgreSQL's identifier limit and needing no quotes.
  const size_t hash = std::hash<std::string>{}(dir.path().string() + "/" + name);
  char text[32];
  std::snprintf(text, sizeof text, "tt_%016zx", hash);
  return text;
}

#ifdef TESSEL_HAVE_LIBPQ
// The schemas this test program made; dropped when it ends, so a long test
// run does not fill the server.
class MadeSchemas {
 public:
  ~MadeSchemas() {
    // On SQLite no name is added, so no connection is tried at exit.
    if (names_.empty()) return;
    std::string error;
    auto db = PostgresDb::Open(TestPostgresConnInfo(), "", false, &error);
    if (!db) return;
    // A schema that cannot be dropped is reported and the rest are still tried.
    for (const std::string& name : names_) {
      if (!db->dbExecute("DROP SCHEMA IF EXISTS " + name + " CASCADE")) {
        std::fprintf(stderr, "cannot drop test schema %s: %s\n", name.c_str(), db->LastError().c_str());
      }
    }
  }
  void Add(const std::string& name) { names_.push_back(name); }

 private:
  std::vector<std::string> names_;
};

MadeSchemas& Schemas() {
  // Built on first use and destroyed at normal program exit, which is when the drops run.
  static MadeSchemas schemas;
  return schemas;
}

// A fresh, empty schema (one left by an earlier folder of the same path goes).
void MakeSchema(const std::string& schema) {
  std::string error;
  auto admin = PostgresDb::Open(TestPostgresConnInfo(), "", false, &error);
  if (!admin) Fail(error);
  // CREATE runs only if DROP succeeded, so LastError() belongs to the statement that failed.
  if (!admin->dbExecute("DROP SCHEMA IF EXISTS " + schema + " CASCADE") ||
      !admin->dbExecute("CREATE SCHEMA " + schema)) {
    Fail(admin->LastError());
  }
  // Making the same practice twice lists its schema twice; IF EXISTS lets the second drop pass.
  Schemas().Add(schema);
}
#endif

}  // namespace

std::string TestPostgresConnInfo() {
  const char* value = std::getenv("TESSEL_TEST_PG_CONNINFO");
  // Unset and set to nothing both give "", which selects SQLite.
  return value ? value : "";
}

bool PracticesOnPostgres() { return !TestPostgresConnInfo().empty(); }

PracticeDbConfig PracticeConfig(const TempDir& dir, const std::string& name, const std::string& prefix) {
  PracticeDbConfig config;
  config.settingsPath = dir.File("clinora.ini");
  config.prefix = prefix;
  if (PracticesOnPostgres()) {
    config.engine = "postgresql";
    // The search path is set as the connection starts, so unqualified table names resolve in this
    // practice's schema. The setting is appended after a space, so the variable must hold the
    // keyword=value form.
    config.connInfo = TestPostgresConnInfo() + " options=-csearch_path=" + SchemaName(dir, name);
  } else {
    config.engine = "sqlite";
    config.path = name;
  }
  return config;
}

std::string PracticeDatabaseSection(const TempDir& dir, const std::string& name, const std::string& prefix) {
  const PracticeDbConfig config = PracticeConfig(dir, name, prefix);
  std::string section = "[DATABASE]\nEngine=" + config.engine + "\n";
  section += config.engine == "sqlite" ? "Path=" + config.path + "\n" : "ConnInfo=" + config.connInfo + "\n";
  section += "TablePrefix=" + prefix + "\n";
  return section;
}

std::unique_ptr<GenDB> MakePractice(const TempDir& dir, const std::string& name, const std::string& prefix) {
  const PracticeDbConfig config = PracticeConfig(dir, name, prefix);
  if (config.engine == "postgresql") {
#ifdef TESSEL_HAVE_LIBPQ
    // The schema has to exist before CreatePracticeDb runs, because the configuration only names
    // it in the search path.
    MakeSchema(SchemaName(dir, name));
#else
    Fail("TESSEL_TEST_PG_CONNINFO is set but this build has no PostgreSQL engine");
#endif
  }
  std::string error;
  if (!CreatePracticeDb(config, &error)) Fail(error);
  // Opened again as the program opens it, with the settings of an opened
  // practice (a made one may lack some).
  auto db = OpenPracticeDb(config, false, &error);
  if (!db) Fail(error);
  return db;
}

std::unique_ptr<GenDB> OpenPractice(const TempDir& dir, const std::string& name, const std::string& prefix,
                                    bool readOnly, std::string* error) {
  return OpenPracticeDb(PracticeConfig(dir, name, prefix), readOnly, error);
}

ScratchDatabase::ScratchDatabase(const std::string& options, const ScratchDatabase* copyOf) {
  // Unique among the live objects of all test programs running at once.
  char name[64];
  // The process id separates programs and the object's address separates objects within one:
  // process 4321 and address 0x7ffc10 give ts_4321_7ffc10.
  std::snprintf(name, sizeof name, "ts_%ld_%zx", static_cast<long>(::getpid()), reinterpret_cast<size_t>(this));
  name_ = name;
#ifdef TESSEL_HAVE_LIBPQ
  auto admin = PostgresDb::Open(TestPostgresConnInfo(), "", false, &error_);
  if (!admin) return;
  // PostgreSQL lets a copy of template0 take another encoding or locale than the template has,
  // which `options` may ask for.
  const std::string from = copyOf ? copyOf->name_ : std::string("template0");
  made_ = admin->dbExecute("CREATE DATABASE " + name_ + " TEMPLATE " + from + " " + options);
  if (!made_) error_ = admin->LastError();
#else
  (void)options;
  (void)copyOf;
  error_ = "this build has no PostgreSQL engine";
#endif
}

ScratchDatabase::~ScratchDatabase() {
#ifdef TESSEL_HAVE_LIBPQ
  // A database that was never made is not dropped.
  if (!made_) return;
  std::string error;
  auto admin = PostgresDb::Open(TestPostgresConnInfo(), "", false, &error);
  // FORCE ends sessions still connected, which would otherwise block the drop.
  if (!admin || !admin->dbExecute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)")) {
    std::fprintf(stderr, "cannot drop test database %s\n", name_.c_str());
  }
#endif
}

// Coming last, this dbname replaces one given earlier in the string.
std::string ScratchDatabase::ConnInfo() const { return TestPostgresConnInfo() + " dbname=" + name_; }

// Works on a copy of the record, so the caller learns the new id only from the return value.
int64_t Insert(GenDB& db, Record rec) { return InsertRecordNew(db, rec) ? rec.Id() : 0; }

long CountRows(GenDB& db, const std::string& table, const std::string& where) {
  const std::string sql = "SELECT COUNT(*) FROM " + db.dbTablePrefix() + table + (where.empty() ? "" : " WHERE " + where);
  constexpr int kCursor = 999;
  if (!db.dbOpenQuery(sql, kCursor)) return -1;
  // A failed fetch also gives -1, but still goes on to close the cursor.
  const long count = db.dbFetch(Fetch::First, kCursor) == 0 ? static_cast<long>(db.dbGetLong(1, kCursor)) : -1;
  db.dbCloseQuery(kCursor);
  return count;
}

}  // namespace tessel::test
