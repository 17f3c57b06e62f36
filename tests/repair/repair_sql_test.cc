// The statements of the repair passes seek an index: a pass does not read a
// whole table per patient.
#include "repair/repair_sql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/practice_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/query_plan.h"

namespace tessel::test {
namespace {

TEST(RepairSql, EveryStatementSeeksAnIndex) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  TempDir dir;
  const std::unique_ptr<GenDB> db = MakePractice(dir, "into.db");
  for (const char* sql : repair_sql::kAll) {
    const std::string text = db->Prefixed(sql);
    const SqlParams params(static_cast<size_t>(std::count(text.begin(), text.end(), '?')), std::string("1"));
    const std::string plan = QueryPlan(*db, text, params);
    EXPECT_NE(plan.find("SEARCH "), std::string::npos) << text << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN "), std::string::npos) << text << "\n" << plan;
  }
}

}  // namespace
}  // namespace tessel::test
