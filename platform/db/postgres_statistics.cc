// The planner statistics of the practice's tables on the server: which are
// missing or stale, and gathering them.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

namespace tessel {

namespace {

// Per table (named as the program names it, in the order asked): whether its
// statistics are missing or stale, and whether this login may gather them.
// Never analyzed: reltuples is -1, or rows without column statistics (an
// index built over rows counts them, but gathers nothing). Stale: more rows
// written since the last analysis than the server's own background analysis
// waits for by default (autovacuum_analyze_threshold 50 plus
// autovacuum_analyze_scale_factor 0.1 of the rows). The counters of
// pg_stat_user_tables start at 0 in a database copied from another, whose
// statistics come with it.
constexpr const char* kStatisticsQuery =
    "SELECT t.name, "
    "c.reltuples < 0 OR COALESCE(s.n_mod_since_analyze, 0) > 50 + 0.1 * c.reltuples "
    "OR (c.reltuples > 0 AND NOT EXISTS (SELECT 1 FROM pg_stats p WHERE p.schemaname = n.nspname "
    "AND p.tablename = c.relname)), "
    "pg_has_role(c.relowner, 'USAGE') OR pg_has_role(d.datdba, 'USAGE') "
    "FROM unnest(string_to_array(?, ',')) WITH ORDINALITY AS t(name, at) "
    "JOIN pg_class c ON c.oid = to_regclass(t.name) "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_database d ON d.datname = current_database() "
    "LEFT JOIN pg_stat_user_tables s ON s.relid = c.oid "
    "WHERE c.relkind = 'r' ORDER BY t.at";

}  // namespace

bool PostgresDb::FindStaleStatistics(const std::vector<std::string>& tables, StaleStatistics* stale) {
  *stale = {};
  std::string names;
  for (const std::string& table : tables) {
    const std::string name = dbTablePrefix() + table;
    if (!IsValidTablePrefix(name)) {
      lastError_ = "not a table name: " + name;
      return false;
    }
    names += (names.empty() ? "" : ",") + name;
  }
  if (names.empty()) return true;
  Result result = Run(kStatisticsQuery, {names});
  if (!result) {
    lastError_ = "cannot read the tables' statistics on " + location_ + ": " + lastError_;
    return false;
  }
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    if (PQgetvalue(result.get(), row, 1)[0] != 't') continue;
    const bool mayAnalyze = PQgetvalue(result.get(), row, 2)[0] == 't';
    (mayAnalyze ? stale->analyzable : stale->notAllowed).emplace_back(PQgetvalue(result.get(), row, 0));
  }
  return true;
}

bool PostgresDb::AnalyzeTables(const std::vector<std::string>& tables) {
  if (tables.empty()) return true;
  std::string sql = "ANALYZE ";
  for (size_t i = 0; i < tables.size(); ++i) {
    if (!IsValidTablePrefix(tables[i])) {
      lastError_ = "not a table name: " + tables[i];
      return false;
    }
    sql += (i ? ", " : "") + tables[i];
  }
  // The server plans the statements prepared before anew by itself.
  if (RunPlain(sql.c_str())) return true;
  lastError_ = "cannot analyze the tables of " + location_ + ": " + lastError_;
  return false;
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
