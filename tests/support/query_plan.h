#pragma once
// The plans SQLite, or the server, makes for the program's queries, for the
// tests that check that no lookup reads a whole table.

#include <string>
#include <vector>

#include "platform/db/gen_db.h"

namespace tessel::test {

// The detail lines of SQLite's plan for `sql` bound with `params` (a test
// failure when it cannot be explained).
std::vector<std::string> QueryPlanLines(GenDB& db, const std::string& sql, const SqlParams& params = {});
// The same lines, each ended by "\n".
std::string QueryPlan(GenDB& db, const std::string& sql, const SqlParams& params = {});

// The server's plan (EXPLAIN) for `sql` bound with `params`, its lines each
// ended by "\n" (a test failure when it cannot be explained).
std::string ServerQueryPlan(GenDB& db, const std::string& sql, const SqlParams& params = {});
// The server's generic plan for `sql` ("?" for each value), the one a
// statement prepared once and run for many values gets, as
// ServerQueryPlan gives it (a test failure when it cannot be explained).
std::string ServerGenericPlan(GenDB& db, const std::string& sql);

}  // namespace tessel::test
