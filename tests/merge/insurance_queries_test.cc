// Every insurance lookup is served by an index: none reads a whole table.
#include "merge/insurance/insurance_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel::test {
namespace {

// The plan lines SQLite gives for a query, bound as it would run.
std::vector<std::string> PlanOf(GenDB& db, const SqlQuery& query) { return QueryPlanLines(db, query.sql, query.params); }

TEST_F(MergeTest, EveryInsuranceLookupSeeksThroughAnIndex) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  Record policy(Kind::Policy);
  policy.Set(col::EPOL_GROUPNO, "G1");
  policy.Set(col::EPOL_INSURANCE, "SUN");
  policy.Set(col::EPOL_EMPNAME, "A_ME 100%");
  policy.Set(col::EPOL_FREQ_CAL, 'C');
  // Each lookup seeks by the column that picks out few rows: a patient's or
  // a policy's, never an employer's or a plan's, which have thousands.
  struct Case {
    const char* what;
    SqlQuery query;
    const char* seek;
  } cases[] = {
      {"carrier", CarrierEdiQuery(into(), "SUN"), "(INS_CODE=?)"},
      {"plan", IntoPolicyQuery(into(), policy, false), "(EPOL_GROUPNO=?)"},
      {"plan by contained name", IntoPolicyQuery(into(), policy, true), "(EPOL_GROUPNO=?)"},
      {"copy of a plan", PolicyCopyQuery(into(), policy), "(EPOL_GROUPNO=?)"},
      {"moved holder", MovedPatientQuery(into(), "123"), "(PAT_OLDHSCNUM=?)"},
      {"employer", EmployerQuery(into(), "ACME", "1 WORK RD"), "(<expr>>? AND <expr><?)"},
      {"family insurance", FamilyInsuranceQuery(into(), 1, 2, "C"), "(FINS_HOLDERID=?)"},
      {"employer link", EmployerLinkQuery(into(), 1, 2), "(PEMP_PATID=?)"},
      {"dependent link", DependentLinkQuery(into(), 1, 2), "=?)"},
      {"covered persons", CoveredPersonsQuery(into(), 1), "(PDEP_FINSID=?)"},
      {"categories", PolicyCategoriesQuery(into(), 1), "(PRGE_EPOLID=?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> plan = PlanOf(into(), c.query);
    ASSERT_FALSE(plan.empty());
    bool seeks = false;
    for (const std::string& line : plan) {
      EXPECT_NE(line.rfind("SCAN", 0), 0u) << line;
      seeks = seeks || (line.rfind("SEARCH", 0) == 0 && line.find(c.seek) != std::string::npos);
    }
    EXPECT_TRUE(seeks) << c.seek;
  }
}

}  // namespace
}  // namespace tessel::test
