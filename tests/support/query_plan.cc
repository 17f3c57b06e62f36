/*
 * Asks the database engine how it would run a query and returns the plan as text. SQLite plans
 * come from EXPLAIN QUERY PLAN, PostgreSQL ones from EXPLAIN, for given values or, through a
 * prepared statement, for none in particular. Errors become test failures.
 */
#include "tests/support/query_plan.h"

#include <gtest/gtest.h>

#include "platform/db/postgres_sql_text.h"

namespace tessel::test {

namespace {
constexpr int kCursor = 901;
}  // namespace

std::vector<std::string> QueryPlanLines(GenDB& db, const std::string& sql, const SqlParams& params) {
  std::vector<std::string> plan;
  EXPECT_TRUE(db.dbOpenQuery("EXPLAIN QUERY PLAN " + sql, kCursor, params)) << sql << ": " << db.LastError();
  for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
    std::string detail;
    // SQLite's plan rows hold id, parent, an unused column and the readable detail, fourth
    // counting from 1.
    EXPECT_TRUE(db.dbGetField(4, detail, kCursor));
    plan.push_back(detail);
  }
  db.dbCloseQuery(kCursor);
  return plan;
}

std::string QueryPlan(GenDB& db, const std::string& sql, const SqlParams& params) {
  std::string plan;
  for (const std::string& line : QueryPlanLines(db, sql, params)) plan += line + "\n";
  return plan;
}

std::string ServerQueryPlan(GenDB& db, const std::string& sql, const SqlParams& params) {
  std::string plan;
  EXPECT_TRUE(db.dbOpenQuery("EXPLAIN " + sql, kCursor, params)) << sql << ": " << db.LastError();
  for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
    std::string line;
    EXPECT_TRUE(db.dbGetField(1, line, kCursor));
    plan += line + "\n";
  }
  db.dbCloseQuery(kCursor);
  return plan;
}

std::string ServerGenericPlan(GenDB& db, const std::string& sql) {
  std::string plan;
#ifdef TESSEL_HAVE_LIBPQ
  int count = 0;
  const std::string text = PostgresSqlText(sql, &count);
  std::string values;
  // Two parameters give "(NULL, NULL)"; none leaves no parentheses, as EXECUTE rejects an empty
  // pair.
  for (int i = 0; i < count; ++i) values += i ? ", NULL" : "(NULL";
  if (count) values += ")";
  // Unless forced to be generic, the plan could be made for the NULLs themselves, which match
  // nothing in a comparison.
  if (!db.dbExecute("SET plan_cache_mode = force_generic_plan") ||
      !db.dbExecute("PREPARE tessel_plan_check AS " + text)) {
    ADD_FAILURE() << sql << ": " << db.LastError();
    return plan;
  }
  plan = ServerQueryPlan(db, "EXECUTE tessel_plan_check" + values);
  // Both last as long as the session: a name still prepared would fail the next PREPARE.
  EXPECT_TRUE(db.dbExecute("DEALLOCATE tessel_plan_check") && db.dbExecute("RESET plan_cache_mode")) << db.LastError();
#else
  ADD_FAILURE() << "built without the server engine: " << sql;
#endif
  return plan;
}

}  // namespace tessel::test
