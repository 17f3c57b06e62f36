// The coverage order of a patient: the order the links store, else by family
// (own coverages, the preferred employer, spouses, a child's parents by
// birthday), and the dependent links that are no coverage.
#include "merge/insurance/coverage_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "merge/insurance/insurance_queries.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "tests/merge/insurance_fixture.h"

namespace tessel::test {
namespace {

// Each test starts with one FROM account, made in the constructor. Tests add members to it, link
// coverages with CoverBy and then compare the holders that Ordered returns with the order
// expected.
class CoverageListTest : public InsuranceTest {
 protected:
  CoverageListTest() { account = AddFromAccount(); }

  // A coverage of `patient` held by `holder` through a plan of its own.
  int64_t CoverBy(int64_t patient, int64_t holder, char order = '\0', int64_t employer = 0) {
    // The counter gives each plan a group number of its own (G1, G2 and so on), so two coverages
    // of one patient never lead to the same plan. The id returned is the link's, not the
    // insurance's or the plan's. Without an order digit the link stores '\0', which leaves the
    // place to the family rules.
    PlanFields plan;
    plan.groupNo = "G" + std::to_string(++plans);
    return Cover(from(), patient, AddInsurance(from(), holder, AddPlan(from(), plan, employer)), {.order = order});
  }

  // The holders of the patient's coverages in coverage order, with the
  // order numbers.
  std::vector<std::pair<int64_t, int>> Ordered(int64_t patient) {
    // A new list is read on each call, so the result reflects the rows inserted up to then.
    CoverageList list(from());
    list.Reload(patient);
    std::vector<std::pair<int64_t, int>> holders;
    for (size_t i = 0; i < list.Count(); ++i) holders.emplace_back(list.At(i).holder.Id(), list.At(i).order);
    return holders;
  }

  int64_t account = 0;
  int plans = 0;
};

using Holders = std::vector<std::pair<int64_t, int>>;

TEST_F(CoverageListTest, StoredOrderDigitsSortTheCoveragesAndTheFirstThreeAreNumbered) {
  const int64_t anna = AddMember(from(), account, {});
  const int64_t h[4] = {AddMember(from(), account, {.fname = "A"}), AddMember(from(), account, {.fname = "B"}),
                        AddMember(from(), account, {.fname = "C"}), AddMember(from(), account, {.fname = "D"})};
  // The digits run 3, 1, 4, 2 against the insertion order, so a list in insertion order would
  // fail. Sorted, they give h[1], h[3], h[0], h[2]. The fourth coverage stays in the list but gets
  // -1 instead of a number.
  CoverBy(anna, h[0], '3');
  CoverBy(anna, h[1], '1');
  CoverBy(anna, h[2], '4');
  CoverBy(anna, h[3], '2');
  EXPECT_EQ(Ordered(anna), (Holders{{h[1], 1}, {h[3], 2}, {h[0], 3}, {h[2], -1}}));

  CoverageList list(from());
  list.Reload(anna);
  ASSERT_NE(list.ByOrder(2), nullptr);
  EXPECT_EQ(list.ByOrder(2)->holder.Id(), h[3]);
  // Four coverages are listed, yet none has the number 4. The unnumbered one must not be found
  // under its -1 either.
  EXPECT_EQ(list.ByOrder(4), nullptr);
  EXPECT_EQ(list.ByOrder(0), nullptr);
  EXPECT_EQ(list.ByOrder(-1), nullptr);
  // The same list is loaded again on purpose: anna's four coverages must be gone, not kept beside
  // the new patient's none.
  list.Reload(h[0]);  // a patient without coverages
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CoverageListTest, OnTheServerTheOwnersOfEveryLinkComeInTwoRoundTrips) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "only the server reads ahead";
  const int64_t anna = AddMember(from(), account, {});
  // Each holder's first name is its link's digit, so the loop below can tell that every link got
  // its own owner and not a neighbour's.
  for (char order : {'1', '2', '3', '4'}) CoverBy(anna, AddMember(from(), account, {.fname = {order}}), order);
  CoverageList list(from());
  // The counter keeps running, so only the difference around a call tells what that call cost.
  const long before = from().RoundTripCount();
  list.Reload(anna);
  // The patient, its links, then the owners' ids and the owners.
  EXPECT_EQ(from().RoundTripCount() - before, 4);
  ASSERT_EQ(list.Count(), 4u);
  for (size_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.At(i).holder.Text(col::PAT_FNAME), std::string(1, static_cast<char>('1' + i)));
    EXPECT_NE(list.At(i).employer.Id(), 0);
  }

  // Read with the patient, as a moved patient's first reads are, the
  // owners' ids leave only the owners to read.
  std::optional<SqlQuery> links = ctx().FromPersInfo.MemberQuery(Link::PatientDependentLinks, anna);
  ASSERT_TRUE(links);
  // The patient, its links and the owners' ids are asked for together here. That leaves Reload one
  // of its four round trips, the one for the owners themselves. The counter is read after this
  // call so that the read-ahead itself is not counted.
  from().dbReadAhead({RecordByIdQuery(from(), Kind::Patient, anna), *links, CoverageOwnersQuery(from(), anna)});
  const long ahead = from().RoundTripCount();
  CoverageList again(from());
  again.Reload(anna);
  EXPECT_EQ(from().RoundTripCount() - ahead, 1);
  ASSERT_EQ(again.Count(), 4u);
  for (size_t i = 0; i < again.Count(); ++i) EXPECT_EQ(again.At(i).policy.Id(), list.At(i).policy.Id());
  // What each coverage is read for next came with its owners.
  const long owners = from().RoundTripCount();
  // These are the policy's ranges, the insurance's dependents and the persons it covers. All of
  // them use one cursor, so each query is closed before the next one is opened.
  for (size_t i = 0; i < again.Count(); ++i) {
    for (const SqlQuery& next : {*ctx().FromPolicyInfo.MemberQuery(Link::PolicyRanges, again.At(i).policy.Id()),
                                 *ctx().FromInsuranceInfo.MemberQuery(Link::FamilyInsuranceDependents,
                                                                      again.At(i).insurance.Id()),
                                 CoveredPersonsQuery(from(), again.At(i).insurance.Id())}) {
      ASSERT_TRUE(from().dbOpenQuery(next.sql, cursor::kCoverage, next.params)) << from().LastError();
      from().dbCloseQuery(cursor::kCoverage);
    }
  }
  // Zero means that every query above was answered from rows already fetched; a single one sent to
  // the server would show here.
  EXPECT_EQ(from().RoundTripCount() - owners, 0);
}

TEST_F(CoverageListTest, OwnCoveragesComeFirstThroughThePreferredEmployerThenTheSpouses) {
  const int64_t john = AddMember(from(), account, {.fname = "JOHN", .sex = 'M'});
  const int64_t mary = AddMember(from(), account, {.fname = "MARY", .sex = 'F'});
  const int64_t job1 = AddEmployer(from(), "FIRST JOB", "1 ROAD");
  const int64_t job2 = AddEmployer(from(), "SECOND JOB", "2 ROAD");
  // The links are inserted in the exact reverse of the expected order: the spouse's, the one
  // through the first job, the one through the preferred job. Neither insertion order nor
  // ascending ids can pass by chance.
  const int64_t spouses = CoverBy(john, mary);
  const int64_t first = CoverBy(john, john, '\0', job1);
  const int64_t second = CoverBy(john, john, 'x', job2);  // not a digit: ordered by family
  // Two employer links, the one flagged 'Y' names the preferred employer.
  for (const auto& [flag, employer] : {std::pair{'N', job1}, std::pair{'Y', job2}}) {
    Record link(Kind::PatientEmployer);
    link.Set(col::PEMP_FLAG, flag);
    link.Set(col::PEMP_EMPID, employer);
    link.Set(col::PEMP_PATID, john);
    Insert(from(), link);
  }
  CoverageList list(from());
  list.Reload(john);
  ASSERT_EQ(list.Count(), 3u);
  // The second link goes through job2, whose employer link carries the 'Y', so it comes before the
  // other own coverage although it was added later.
  EXPECT_EQ(list.At(0).link.Id(), second);
  EXPECT_EQ(list.At(1).link.Id(), first);
  EXPECT_EQ(list.At(2).link.Id(), spouses);
}

TEST_F(CoverageListTest, ADependentChildsParentsComeByTheirBirthdaysInTheYear) {
  // The father is older, but his birthday is 15 September and the mother's is 10 March. Comparing
  // month and day puts her first (0310 before 0915); comparing whole dates would put him first
  // (1980 before 1982).
  const int64_t father = AddMember(from(), account, {.fname = "JOHN", .birthdate = 19800915, .sex = 'M'});
  const int64_t mother = AddMember(from(), account, {.fname = "MARY", .birthdate = 19820310, .sex = 'F'});
  struct Case {
    const char* what;
    long birthdate;
    char dependent;
    Holders expected;
  } cases[] = {
      {"a child by age", 20150101, 'N', {{mother, 1}, {father, 2}}},
      {"a grown child flagged dependent", 19990101, 'Y', {{mother, 1}, {father, 2}}},
      // Not a child: a single patient takes the spouse's coverage first, the
      // first married member of the other sex.
      {"a grown child", 19990101, 'N', {{father, 1}, {mother, 2}}},
      {"an unknown birth date", 0, 'N', {{father, 1}, {mother, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t child = AddMember(from(), account, {.fname = "KIM", .birthdate = c.birthdate}, 'S', c.dependent);
    // The father's coverage is added first each time, so the mother can only lead through the
    // birthday rule.
    CoverBy(child, father);
    CoverBy(child, mother);
    EXPECT_EQ(Ordered(child), c.expected);
  }
}

TEST_F(CoverageListTest, ADivorcedPatientTakesTheFormerSpousesCoverageBeforeTheSpouses) {
  const int64_t anna = AddMember(from(), account, {.fname = "ANNA", .sex = 'F'}, 'D');
  const int64_t spouse = AddMember(from(), account, {.fname = "BOB", .sex = 'M'}, 'M');
  const int64_t former = AddMember(from(), account, {.fname = "CARL", .sex = 'M'}, 'D');
  const int64_t sister = AddMember(from(), account, {.fname = "DORA", .sex = 'F'}, 'M');
  // Again the reverse of the expected order. Expected are the patient's own coverage, the divorced
  // man's, the married man's, and last the married woman's, which is the fourth and so gets no
  // number.
  CoverBy(anna, sister);
  CoverBy(anna, spouse);
  CoverBy(anna, former);
  CoverBy(anna, anna);
  EXPECT_EQ(Ordered(anna), (Holders{{anna, 1}, {former, 2}, {spouse, 3}, {sister, -1}}));
}

TEST_F(CoverageListTest, ALinkWhoseInsuranceHolderPolicyOrEmployerIsMissingIsDropped) {
  const int64_t anna = AddMember(from(), account, {});
  const int64_t kept = CoverBy(anna, anna, '1');
  // The ids 996 to 999 belong to no row. Each link breaks at a different step of the chain: no
  // insurance, an insurance without its holder, one without its policy, and a policy whose
  // employer is gone.
  const int64_t noInsurance = Cover(from(), anna, 999, {.order = '2'});
  const int64_t noHolder = Cover(from(), anna, AddInsurance(from(), 998, AddPlan(from(), {})), {.order = '3'});
  const int64_t noPolicy = Cover(from(), anna, AddInsurance(from(), anna, 997), {.order = '4'});
  PlanFields plan;
  const int64_t orphan = AddPlan(from(), plan, 996);
  const int64_t noEmployer = Cover(from(), anna, AddInsurance(from(), anna, orphan), {.order = '5'});

  CoverageList list(from());
  list.Reload(anna);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.At(0).link.Id(), kept);
  EXPECT_EQ(list.At(0).order, 1);
  // A dropped link is reported, not just skipped: each entry gives the link's id and the table
  // where the row was not found, in the order of the stored digits 2 to 5.
  ASSERT_EQ(list.Dropped().size(), 4u);
  const std::pair<int64_t, std::string> dropped[] = {
      {noInsurance, "FAMINS"}, {noHolder, "PATIENT"}, {noPolicy, "EMPPOL"}, {noEmployer, "employr"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Dropped()[i].linkId, dropped[i].first);
    EXPECT_EQ(list.Dropped()[i].missing, dropped[i].second);
  }
}

// The day is an argument, so the ages don't shift with the calendar. Someone born on 20070601
// turns 19 on 20260601 and is no longer a child by age, but any flag other than 'N' still makes a
// single patient one. Marriage outweighs the flag. A missing, impossible or future birth date
// gives no age to go by, so with 'N' the answer is no.
TEST(DependentChildTest, SingleAndUnderNineteenOrFlaggedDependent) {
  struct Case {
    char marital;
    long birthdate;
    char dependent;
    bool child;
  } cases[] = {
      {'S', 20080602, 'N', true},    // 18 on 2026-06-01
      {'S', 20070601, 'N', false},   // 19 that day
      {'S', 20070601, 'Y', true},    // flagged
      {'S', 20070601, '\0', true},   // only 'N' says no
      {'M', 20100101, 'Y', false},   // married
      {'S', 0, 'N', false},          // no birth date: no age
      {'S', 19901301, 'N', false},   // not a date
      {'S', 20260602, 'N', false},   // born after the day
  };
  for (const Case& c : cases) {
    Record patient(Kind::Patient);
    patient.Set(col::PAT_MARITAL, c.marital);
    patient.Set(col::PAT_BIRTHDATE, c.birthdate);
    patient.Set(col::PAT_DEPENDENT, c.dependent);
    EXPECT_EQ(IsDependentChild(patient, 20260601), c.child) << c.marital << " " << c.birthdate << " " << c.dependent;
  }
}

}  // namespace
}  // namespace tessel::test
