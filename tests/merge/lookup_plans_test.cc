// Every INTO lookup of the claim, plan, office-charge, chart and perio
// transfers seeks an index: none reads a table that grows with INTO.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/practice_fixture.h"
#include "tests/support/query_plan.h"
#include "transfer/lookups.h"

namespace tessel::test {
namespace {

TEST(LookupPlansTest, EveryIntoLookupSeeksAnIndexAndScansNoTable) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  TempDir dir;
  std::unique_ptr<GenDB> db = MakePractice(dir, "into.db");
  for (const lookup::Named& named : lookup::All()) {
    const std::string sql = db->Prefixed(named.sql);
    const SqlParams params(static_cast<size_t>(std::count(sql.begin(), sql.end(), '?')), SqlValue{int64_t{1}});
    const std::string plan = QueryPlan(*db, sql, params);
    // Each table is sought through an index or its key ("SEARCH ... USING"),
    // none read whole ("SCAN"); a sort of the few rows found is fine.
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << named.name << ":\n" << plan;
    EXPECT_NE(plan.find("SEARCH"), std::string::npos) << named.name << ":\n" << plan;
    for (size_t at = plan.find("SEARCH"); at != std::string::npos; at = plan.find("SEARCH", at + 1)) {
      const std::string line = plan.substr(at, plan.find('\n', at) - at);
      EXPECT_NE(line.find(" USING "), std::string::npos) << named.name << ":\n" << plan;
    }
  }
}

}  // namespace
}  // namespace tessel::test
