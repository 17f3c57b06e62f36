// A server session made a scratch copy of the practice for a preview:
// temporary copies of its tables that the session finds first.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

namespace tessel {

bool PostgresDb::MakeScratchCopy(const std::vector<std::string>& copies, const std::vector<std::string>& creates) {
  if (readOnly_ || InTransaction()) {
    lastError_ = "a scratch copy needs a writable connection outside a transaction";
    return false;
  }
  // The schema the practice's tables are found in.
  Result found = Run("SELECT current_schema()", {});
  if (!found || PQntuples(found.get()) != 1 || PQgetisnull(found.get(), 0, 0)) {
    if (lastError_.empty()) lastError_ = "no schema of the search path exists";
    lastError_ = "cannot find the practice's schema on " + location_ + ": " + lastError_;
    return false;
  }
  std::string schema = "\"";
  for (const char* c = PQgetvalue(found.get(), 0, 0); *c; ++c) {
    schema += *c;
    if (*c == '"') schema += '"';
  }
  schema += "\".";
  std::string script = "BEGIN";
  for (const std::string& table : copies) {
    if (!IsValidTablePrefix(table)) {
      lastError_ = "not a table name: " + table;
      return false;
    }
    script += "; CREATE TEMPORARY TABLE " + table + " (LIKE " + schema + table + " INCLUDING ALL)";
    script += "; INSERT INTO pg_temp." + table + " SELECT * FROM " + schema + table;
    script += "; ANALYZE pg_temp." + table;
  }
  for (const std::string& create : creates) script += "; " + create;
  script += "; COMMIT";
  if (!RunPlain(script.c_str())) {
    const std::string error = lastError_;
    RunPlain("ROLLBACK");
    lastError_ = "cannot make a scratch copy of " + location_ + ": " + error;
    return false;
  }
  // Every name must now lead to its copy (a search path that puts pg_temp
  // after the practice's schema would not).
  for (const std::string& table : copies) {
    Result shadowed = Run("SELECT (SELECT relnamespace FROM pg_class WHERE oid = to_regclass('" + table +
                              "')) = pg_my_temp_schema()",
                          {});
    if (!shadowed || PQntuples(shadowed.get()) != 1 || PQgetvalue(shadowed.get(), 0, 0)[0] != 't') {
      lastError_ = "the scratch copy of " + table + " on " + location_ + " is not found before the table itself";
      return false;
    }
  }
  // A statement prepared before keeps the tables it found then.
  if (!RunPlain("DEALLOCATE ALL; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")) return false;
  prepared_.clear();
  readAhead_.clear();
  scratch_ = true;
  return true;
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
