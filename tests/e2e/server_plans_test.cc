// On a server practice written afresh (restored, migrated), no lookup of the
// merge or the repairs reads a table that grows with the practice: INTO's statistics are gathered as every run that writes it
// gathers them first; FROM keeps none, as for a login that may not gather
// them, and its reads (the members of every link) must seek an index all the
// same. Runs in the server pass only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/records/links.h"
#include "platform/records/record_list.h"
#include "repair/repair_sql.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/query_plan.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "transfer/lookups.h"

namespace tessel {
namespace {

// The tables of `db` larger than the server takes a table it knows nothing
// of to be (10 pages): read whole, they cost more than a seek, and they are
// the ones that grow with the practice. A smaller one the planner may read
// whole while it is that small.
std::set<std::string> LargeTables(GenDB& db) {
  const std::vector<std::string> names = test::Column(
      db, "SELECT c.relname FROM pg_class c WHERE c.relkind = 'r' AND c.relnamespace = current_schema()::regnamespace "
          "AND pg_relation_size(c.oid) > 10 * current_setting('block_size')::int");
  return {names.begin(), names.end()};
}

// The large tables `plan` reads whole.
std::vector<std::string> LargeTablesScanned(const std::string& plan, const std::set<std::string>& large) {
  std::vector<std::string> scanned;
  static const std::regex kScan("Seq Scan on ([a-z0-9_]+)");
  for (std::sregex_iterator at(plan.begin(), plan.end(), kScan), end; at != end; ++at) {
    if (large.contains((*at)[1].str())) scanned.push_back((*at)[1].str());
  }
  return scanned;
}

// The generic plan of `sql` reads no large table whole.
void ExpectSeeks(GenDB& db, const std::set<std::string>& large, const std::string& what, const std::string& sql) {
  const std::string plan = test::ServerGenericPlan(db, sql);
  EXPECT_EQ(LargeTablesScanned(plan, large), std::vector<std::string>{}) << what << ": " << sql << "\n" << plan;
}

TEST(ServerPlans, NoLookupReadsAGrowingTableOfAPracticeWrittenAfresh) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "needs the test server";
  test::ScratchDatabase fromDatabase("ENCODING 'UTF8'");
  test::ScratchDatabase intoDatabase("ENCODING 'UTF8'");
  ASSERT_TRUE(fromDatabase.Made()) << fromDatabase.Error();
  ASSERT_TRUE(intoDatabase.Made()) << intoDatabase.Error();
  test::TempDir dir;
  const std::string folder = (dir.path() / "sample").string();
  const std::string command = "'" + test::SampleProgram() + "' '" + folder +
                              "' --patients 300 --seed 3 --engine postgresql --conninfo-from '" +
                              fromDatabase.ConnInfo() + "' --conninfo-into '" + intoDatabase.ConnInfo() +
                              "' >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  auto into = test::OpenSide(folder, "clinora.ini", false);
  auto from = test::OpenSide(folder, "clinora2.ini", true);
  ASSERT_TRUE(into && from);

  std::vector<std::string> tables;
  for (const TableDesc& table : AllTables()) tables.emplace_back(table.name);
  GenDB::StaleStatistics stale;
  ASSERT_TRUE(into->FindStaleStatistics(tables, &stale)) << into->LastError();
  ASSERT_FALSE(stale.analyzable.empty()) << "a practice written afresh has no statistics";
  ASSERT_TRUE(into->AnalyzeTables(stale.analyzable)) << into->LastError();

  const std::set<std::string> intoLarge = LargeTables(*into);
  const std::set<std::string> fromLarge = LargeTables(*from);
  ASSERT_TRUE(intoLarge.contains("clmtrt") && fromLarge.contains("clmtrt"));
  for (const lookup::Named& named : lookup::All()) {
    ExpectSeeks(*into, intoLarge, named.name, into->Prefixed(named.sql));
  }
  for (const char* sql : repair_sql::kAll) ExpectSeeks(*into, intoLarge, "repair", into->Prefixed(sql));
  RecordChain chain(from.get());
  for (const LinkDesc& link : AllLinks()) {
    const std::optional<SqlQuery> query = chain.List(link.owner).MemberQuery(link.link, 1);
    ASSERT_TRUE(query) << static_cast<int>(link.link);
    ExpectSeeks(*from, fromLarge, "members of link " + std::to_string(static_cast<int>(link.link)), query->sql);
  }
}

}  // namespace
}  // namespace tessel
