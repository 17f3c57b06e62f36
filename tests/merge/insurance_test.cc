// The insurance of moved patients: coverages merged into INTO's policies or
// added with their employers and ranges, family insurances and the covered
// persons' links, and the policy note for whatever does not go as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/merge/insurance_fixture.h"

namespace tessel::test {
namespace {

// Runs whole merges over small FROM and INTO practices and checks where each patient's insurance
// ends up: as FAMINS and PATDEP rows on a reused or added plan, or as text in a patient note. A
// test builds FROM families through the helpers, sets options in ctx(), calls Run() and then reads
// INTO, the counters and the log. PolicyMergeTest covers the routing of coverages, while
// PlanMatchTest sends pairs of plans through Check to see when two count as the same. Options and
// rows must be in place before Run(), and IntoIdOf is asked for a moved patient's INTO id after
// it.
const TestPatient kJohn{.fname = "JOHN", .birthdate = 19700101, .sex = 'M', .guarantor = 'Y'};
const TestPatient kMary{.fname = "MARY", .birthdate = 19720202, .sex = 'F'};
const TestPatient kKim{.fname = "KIM", .birthdate = 20150303, .sex = 'F'};
const TestPatient kGrandpa{.fname = "OTTO", .birthdate = 19400404, .sex = 'M'};

// The carrier is a parameter because the two practices write the same carrier differently: FROM's
// plan keeps SUN, the fixture gives INTO's plan SUNL, and the tests expect these two to match.
PlanFields Acme(const std::string& carrier = "SUN") {
  PlanFields plan;
  plan.carrier = carrier;
  return plan;
}

// Employer, street, group, carrier and ranges all differ from the plan the fixture puts into INTO.
// Tests start from it when a plan has to be added, or when a coverage has to be turned away
// because adding is off.
PlanFields Newco() {
  PlanFields plan;
  plan.employer = "NEWCO";
  plan.street = "5 NEW RD";
  plan.groupNo = "G200";
  plan.carrier = "MAN";
  // Category and percent pairs. A merge that adds this plan must write a POLRGE row for each,
  // which is where the count of 3 in the first test comes from.
  plan.ranges = {{"01", 90}, {"03", 50}, {"04", 50}};
  return plan;
}

// Both tiers are chosen so that one run can show table copies as well as policy notes. INTO starts
// with a single ACME plan and no family insurance, so a count of EMPPOL rows includes that plan.
class PolicyMergeTest : public InsuranceTest {
 protected:
  PolicyMergeTest() {
    Choose({Task::Tier1, Task::Tier2});
    intoAcme = AddPlan(into(), Acme("SUNL"));
  }

  // FROM John holds ACME's plan and Mary NEWCO's, each covering the three of
  // them; every link puts NEWCO's plan (which INTO lacks) first.
  void FamilyWithTwoPlans() {
    const int64_t account = AddFromAccount();
    john = AddMember(from(), account, kJohn);
    mary = AddMember(from(), account, kMary);
    kim = AddMember(from(), account, kKim, 'S');
    // ACME's plan is stored before NEWCO's although its coverage order is 2. Row order and
    // coverage order therefore disagree, and a test can tell which one the merge follows: NEWCO's
    // insurance, second in FROM, is expected first in INTO.
    acmeInsurance = AddInsurance(from(), john, AddPlan(from(), Acme()), "A-1");
    newcoInsurance = AddInsurance(from(), mary, AddPlan(from(), Newco()), "N-1");
    for (const int64_t member : {john, mary, kim}) {
      Cover(from(), member, acmeInsurance, {.order = '2'});
      Cover(from(), member, newcoInsurance, {.order = '1'});
    }
  }

  // An INTO id, unlike the ids below it, which belong to FROM rows and stay 0 until a test or
  // FamilyWithTwoPlans stores them.
  int64_t intoAcme = 0;
  int64_t john = 0, mary = 0, kim = 0, acmeInsurance = 0, newcoInsurance = 0;
};

TEST_F(PolicyMergeTest, WithAddPolicyTheMatchingPlanIsReusedAndTheNewOneAddedWithEmployerAndRanges) {
  FamilyWithTwoPlans();
  Record job(Kind::PatientEmployer);
  job.Set(col::PEMP_FLAG, 'Y');
  // The number depends on FamilyWithTwoPlans adding ACME's plan before any other in FROM; swapping
  // the two AddPlan calls there would make this link name another employer.
  job.Set(col::PEMP_EMPID, 1);  // ACME, John's employer
  job.Set(col::PEMP_PATID, john);
  job.Set(col::PEMP_OCCUPATION, "WELDER");
  Insert(from(), job);
  Run();

  // NEWCO's plan comes first and finds none, yet ACME's is still matched.
  const std::vector<Record> policies = Rows(into(), Kind::Policy);
  // A fatal check, because policies[1] is read next. Index 0 is the fixture's ACME plan and index
  // 1 the plan the run added.
  ASSERT_EQ(policies.size(), 2u);
  const Record& added = policies[1];
  EXPECT_EQ(added.Text(col::EPOL_GROUPNO), "G200");
  EXPECT_EQ(added.Text(col::EPOL_INSURANCE), "MAN");
  const Record employer = OneRow(into(), Kind::Employer, "EMP_ID = ?", {added.Long(col::EPOL_EMPID)});
  EXPECT_EQ(employer.Text(col::EMP_NAME), "NEWCO");
  EXPECT_EQ(employer.Text(col::EMP_STREET1), "5 NEW RD");
  EXPECT_EQ(CountRows(into(), "POLRGE", "PRGE_EPOLID = " + std::to_string(added.Id())), 3);
  // The counter tells added plans only: two plans are in use after the run, but ACME's was already
  // in INTO and does not count.
  EXPECT_EQ(ctx().Counters.PolicyCount, 1);
  EXPECT_TRUE(Logged("000001 *** EMPPOL ADD 1: G200 MAN NEWCO"));

  // The ids can be asked for now because the run has moved all three patients.
  const int64_t intoJohn = IntoIdOf(john), intoMary = IntoIdOf(mary), intoKim = IntoIdOf(kim);
  const std::vector<Record> insurances = Rows(into(), Kind::FamilyInsurance);
  ASSERT_EQ(insurances.size(), 2u);
  // The first insurance is NEWCO's, as its links have order 1, and its holder must be Mary's INTO
  // id, not the FROM id stored in the source row.
  EXPECT_EQ(insurances[0].Long(col::FINS_EPOLID), added.Id());
  EXPECT_EQ(insurances[0].Long(col::FINS_HOLDERID), intoMary);
  EXPECT_EQ(insurances[0].Text(col::FINS_CERTNO), "N-1");
  EXPECT_EQ(insurances[1].Long(col::FINS_EPOLID), intoAcme);
  EXPECT_EQ(insurances[1].Long(col::FINS_HOLDERID), intoJohn);
  // The EMPPOL part shows the plan lookup: "2->0" says FROM plan 2 found no plan in INTO and was
  // then added, while the ACME line below ends in the id of the plan that was reused.
  EXPECT_TRUE(Logged("000001 *** POLICY MERGE: FAMINS:" + std::to_string(newcoInsurance) + "->" +
                     std::to_string(insurances[0].Id()) + " PHOLDER:" + std::to_string(mary) + "->" +
                     std::to_string(intoMary) + " EMPPOL:2->0"));
  EXPECT_TRUE(Logged("000001 *** POLICY MERGE: FAMINS:" + std::to_string(acmeInsurance) + "->" +
                     std::to_string(insurances[1].Id()) + " PHOLDER:" + std::to_string(john) + "->" +
                     std::to_string(intoJohn) + " EMPPOL:1->" + std::to_string(intoAcme)));
  // Every coverage once: three persons on each insurance.
  for (const Record& insurance : insurances) {
    std::vector<int64_t> covered;
    for (const Record& link : Rows(into(), Kind::Dependent, "PDEP_FINSID = ?", {insurance.Id()})) {
      covered.push_back(link.Long(col::PDEP_PATID));
      // The order of each link must survive the copy: 1 on NEWCO's insurance, 2 on ACME's.
      EXPECT_EQ(link.Char(col::PDEP_ORDER), insurance.Id() == insurances[0].Id() ? '1' : '2');
    }
    // Comparing whole vectors catches a doubled link as well as a lost one, and also a change in
    // the order John, Mary, Kim.
    EXPECT_EQ(covered, (std::vector<int64_t>{intoJohn, intoMary, intoKim}));
  }
  // Three persons times two insurances. The total also rules out links that hang on neither
  // insurance and would escape the loop above.
  EXPECT_EQ(CountRows(into(), "PATDEP"), 6);
  // The holders' employer links: John's copied with his occupation.
  const Record johnsJob = OneRow(into(), Kind::PatientEmployer, "PEMP_PATID = ?", {intoJohn});
  EXPECT_EQ(johnsJob.Text(col::PEMP_OCCUPATION), "WELDER");
  EXPECT_EQ(johnsJob.Long(col::PEMP_EMPID), 1);
  // The test itself inserts an employer link for John alone; Mary's must name the employer row the
  // run added for NEWCO.
  EXPECT_EQ(OneRow(into(), Kind::PatientEmployer, "PEMP_PATID = ?", {intoMary}).Long(col::PEMP_EMPID), employer.Id());
  EXPECT_EQ(CountRows(into(), "PATNOTE", "PNOT_TYPE = 'INS'"), 0);
}

// One plan that cannot be placed decides for the whole family. ACME's plan does match INTO's, yet
// its coverages go to the notes together with NEWCO's, so no FAMINS or PATDEP row may appear.
TEST_F(PolicyMergeTest, WithoutAddPolicyAPlanIntoLacksSendsEveryCoverageToTheNotes) {
  ctx().AddPolicy = 'N';
  FamilyWithTwoPlans();
  Run();
  // The one policy left is the plan the fixture added.
  EXPECT_EQ(CountRows(into(), "EMPPOL"), 1);
  EXPECT_EQ(CountRows(into(), "FAMINS"), 0);
  EXPECT_EQ(CountRows(into(), "PATDEP"), 0);
  EXPECT_EQ(ctx().Counters.PolicyCount, 0);
  // Each member's note holds both coverages, in coverage order.
  for (const int64_t member : {john, mary, kim}) {
    const std::vector<std::string> notes = Notes(IntoIdOf(member));
    ASSERT_EQ(notes.size(), 1u) << member;
    // NEWCO is POLICY 1 because its link has order 1, and the name under the heading is the
    // holder's: Mary stands first even in John's and Kim's notes.
    EXPECT_TRUE(notes[0].starts_with("POLICY 1 : \r\nMARY SMITH\r\nNEWCO (MAN)\r\n")) << notes[0];
    // The second policy is searched for, not compared at a fixed place, so the lines that follow
    // the first policy's heading may change without breaking this test.
    EXPECT_NE(notes[0].find("POLICY 2 : \r\nJOHN SMITH\r\nACME LTD (SUN)\r\n"), std::string::npos);
    EXPECT_TRUE(Logged(" *** POLICY NOTE: " + std::to_string(IntoIdOf(member))));
  }
}

TEST_F(PolicyMergeTest, TheCoveragesOfEveryMemberMoveAlsoWhenTheLastMemberHasNone) {
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  kim = AddMember(from(), account, kKim, 'S');
  // Otto is added last and gets no Cover call. He would expose a merge that judged the family's
  // coverages by its last member.
  const int64_t otto = AddMember(from(), account, kGrandpa, 'S');
  acmeInsurance = AddInsurance(from(), john, AddPlan(from(), Acme()));
  Cover(from(), john, acmeInsurance);
  Cover(from(), kim, acmeInsurance, {.relation = 'C'});
  Run();
  const Record insurance = OneRow(into(), Kind::FamilyInsurance, "1 = 1");
  ASSERT_TRUE(insurance.valid());
  EXPECT_EQ(insurance.Long(col::FINS_EPOLID), intoAcme);
  EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(IntoIdOf(john))), 1);
  EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(IntoIdOf(kim))), 1);
  // Otto must not be linked just because his family has an insurance; the PATNOTE check below
  // shows that the others' coverages did not fall back to notes either.
  EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(IntoIdOf(otto))), 0);
  EXPECT_EQ(CountRows(into(), "PATNOTE", "PNOT_TYPE = 'INS'"), 0);
}

TEST_F(PolicyMergeTest, ACoverageBeyondTheThirdIsCopiedToo) {
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  for (int i = 1; i <= 4; ++i) {
    PlanFields plan = Newco();
    // Group numbers G201 to G204 keep the four plans apart, so each has to be added. With a shared
    // number the later ones could reuse the first, and PolicyCount would not reach 4.
    plan.groupNo = "G20" + std::to_string(i);
    // Adding i to '0' gives the order characters '1' to '4', one for each coverage.
    Cover(from(), john, AddInsurance(from(), john, AddPlan(from(), plan)), {.order = static_cast<char>('0' + i)});
  }
  Run();
  EXPECT_EQ(CountRows(into(), "FAMINS"), 4);
  EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(IntoIdOf(john))), 4);
  EXPECT_EQ(ctx().Counters.PolicyCount, 4);
}

// The covered person's own account came first: its coverage went to its
// note then, and the holder's account links it all the same.
TEST_F(PolicyMergeTest, ACoveredPersonOfAnEarlierAccountIsLinked) {
  // Otto's account is created before John's, so the run reaches him while John, the holder of his
  // insurance, has not been moved yet.
  const int64_t otto = AddMember(from(), AddFromAccount("OLDER"), {.lname = "OLDER", .fname = "OTTO"}, 'S');
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  acmeInsurance = AddInsurance(from(), john, AddPlan(from(), Acme()));
  Cover(from(), john, acmeInsurance);
  Cover(from(), otto, acmeInsurance, {.relation = 'O'});
  Run();
  const Record insurance = OneRow(into(), Kind::FamilyInsurance, "1 = 1");
  ASSERT_TRUE(insurance.valid());
  // Both links must hang on the one insurance copied with John's account, including Otto's, whose
  // account was finished earlier.
  for (const int64_t member : {john, otto}) {
    EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(IntoIdOf(member)) +
                                              " AND PDEP_FINSID = " + std::to_string(insurance.Id())),
              1);
  }
}

// Coverage rows at and beyond the limits of their fields.
TEST_F(PolicyMergeTest, ACoverageWhoseNumberDoesNotFitItsFieldIsRefusedAndLogged) {
  // One row tells which PATDEP column is set, to what value, and whether the merge should accept
  // it.
  struct Case {
    const char* column;
    int64_t value;
    bool fits;
  };
  // Each column is tried at its limits and one step beyond them: the range-line columns hold 16
  // bits (-32768 to 32767), the amount columns 32 bits (-2147483648 to 2147483647).
  const Case cases[] = {
      {"PDEP_RGELINE01", 32767, true},       {"PDEP_RGELINE01", -32768, true},
      {"PDEP_RGELINE01", 32768, false},      {"PDEP_RGELINE02", -32769, false},
      {"PDEP_PATLIMIT", 2147483647, true},   {"PDEP_PATLIMIT", -2147483648LL, true},
      {"PDEP_PATLIMIT", 2147483648LL, false}, {"PDEP_PATDEDUCT", -2147483649LL, false},
  };
  // FROM's columns are widened first, as they must be able to hold values such as 32768 that do
  // not fit the merge's own field.
  for (const Case& c : cases) WidenColumn(from(), "PATDEP", c.column, "BIGINT");
  std::vector<int64_t> links;
  for (const Case& c : cases) {
    // The count of links so far gives the families the names FAM0, FAM1 and so on. Each case has
    // its own account, so a refused coverage cannot affect another case.
    const std::string name = "FAM" + std::to_string(links.size());
    const int64_t holder = AddMember(from(), AddFromAccount(name), {.lname = name});
    links.push_back(Cover(from(), holder, AddInsurance(from(), holder, AddPlan(from(), Acme()))));
    ASSERT_TRUE(from().dbExecute(std::string("UPDATE PATDEP SET ") + c.column + " = ? WHERE PDEP_ID = ?",
                                 {c.value, links.back()}))
        << from().LastError();
  }
  Run();
  // An unreadable coverage costs that row, not the run.
  EXPECT_EQ(outcome, TaskOutcome::Completed);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.value));
    const std::string line = "*** NOT READ : PATDEP " + std::to_string(links[i]) + " : " + c.column + " OUT OF RANGE";
    // Comparing with !c.fits checks both directions: a value beyond its field must be logged, and
    // one that just fits must not be.
    EXPECT_EQ(Logged(line), !c.fits);
    EXPECT_EQ(CountRows(into(), "PATDEP", std::string(c.column) + " = " + std::to_string(c.value)), c.fits ? 1 : 0);
  }
}

// A coverage beyond its field is left out of the policy note too, never
// shown with a wrapped amount.
TEST_F(PolicyMergeTest, ACoverageBeyondItsFieldIsLeftOutOfThePolicyNote) {
  // With insurance merging off, coverages are written as note text, the path this test is about.
  ctx().MergeInsurance = 'N';
  WidenColumn(from(), "PATDEP", "PDEP_PATDEDUCT", "BIGINT");
  john = AddMember(from(), AddFromAccount(), kJohn);
  const int64_t link = Cover(from(), john, AddInsurance(from(), john, AddPlan(from(), Acme())));
  // 4294967396 is 2^32 + 100. Cut to 32 bits it would become 100, an amount that looks quite
  // ordinary in a note.
  ASSERT_TRUE(from().dbExecute("UPDATE PATDEP SET PDEP_PATDEDUCT = 4294967396 WHERE PDEP_ID = ?", {link}));
  Run();
  EXPECT_TRUE(Logged("000001 *** NOT READ : PATDEP " + std::to_string(link) + " : PDEP_PATDEDUCT OUT OF RANGE"));
  // No note may mention the patient deductible. The loop also passes when John has no policy note
  // at all, since his only coverage was refused.
  for (const std::string& note : Notes(IntoIdOf(john))) EXPECT_EQ(note.find("PAT DED"), std::string::npos) << note;
}

// AddPlan runs once per family, so FROM holds two separate rows with the same contents. The first
// is added to INTO, and the second must find that new row: one policy and one employer, but two
// insurances.
TEST_F(PolicyMergeTest, APlanAddedOnceIsReusedByTheNextFamily) {
  for (const char* lname : {"SMITH", "JONES"}) {
    const int64_t account = AddFromAccount(lname);
    const int64_t holder = AddMember(from(), account, {.lname = lname});
    Cover(from(), holder, AddInsurance(from(), holder, AddPlan(from(), Newco())));
  }
  Run();
  EXPECT_EQ(CountRows(into(), "EMPPOL", "EPOL_GROUPNO = 'G200'"), 1);
  EXPECT_EQ(CountRows(into(), "employr", "EMP_NAME = 'NEWCO'"), 1);
  EXPECT_EQ(CountRows(into(), "FAMINS"), 2);
  EXPECT_EQ(ctx().Counters.PolicyCount, 1);
}

TEST_F(PolicyMergeTest, AMatchedPatientGetsOnlyTheNote) {
  ctx().MergePatients = 'Y';
  // Name, birth date, sex and guarantor agree with kJohn, so the merge takes FROM's John for this
  // patient and adds nobody.
  AddIntoPatient(AddIntoAccount(), {.fname = "JOHN", .birthdate = 19700101, .sex = 'M', .guarantor = 'Y',
                                    .chartno = "000500"});
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  Cover(from(), john, AddInsurance(from(), john, AddPlan(from(), Acme())));
  Run();
  EXPECT_EQ(CountRows(into(), "FAMINS"), 0);
  EXPECT_EQ(CountRows(into(), "PATDEP"), 0);
  const Record note = OneRow(into(), Kind::PatientNote, "PNOT_TYPE = 'INS'");
  ASSERT_TRUE(note.valid());
  // Patient 1 is the John INTO already had. The note goes to him, as his INTO insurance is left
  // alone when he is matched.
  EXPECT_EQ(note.Long(col::PNOT_PATID), 1);
  EXPECT_TRUE(note.Text(col::PNOT_COMMENT).starts_with("POLICY 1 : \r\nJOHN SMITH\r\nACME LTD (SUN)\r\n"));
}

TEST_F(PolicyMergeTest, AMemberMergedIntoAnIntoPatientHasTheFamilysCoverageInItsNote) {
  ctx().MergePatients = 'Y';
  // With the family not kept together, John is merged into INTO's John while Mary is added as a
  // new patient. One account thus takes both routes in a single run.
  ctx().KeepFamily = 'N';
  const int64_t intoJohn = AddIntoPatient(
      AddIntoAccount(), {.fname = "JOHN", .birthdate = 19700101, .sex = 'M', .guarantor = 'Y', .chartno = "000500"});
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  mary = AddMember(from(), account, kMary);
  newcoInsurance = AddInsurance(from(), mary, AddPlan(from(), Newco()));
  Cover(from(), mary, newcoInsurance);
  Cover(from(), john, newcoInsurance, {.relation = 'P'});
  Run();
  // Mary, added, holds the copy; John, merged, is not linked to it but has it in his note.
  const Record insurance = OneRow(into(), Kind::FamilyInsurance, "1 = 1");
  ASSERT_TRUE(insurance.valid());
  EXPECT_EQ(insurance.Long(col::FINS_HOLDERID), IntoIdOf(mary));
  EXPECT_EQ(CountRows(into(), "PATDEP"), 1);
  EXPECT_EQ(CountRows(into(), "PATDEP", "PDEP_PATID = " + std::to_string(intoJohn)), 0);
  const std::vector<std::string> notes = Notes(intoJohn);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("POLICY 1 : \r\nMARY SMITH\r\nNEWCO (MAN)\r\n")) << notes[0];
  // Mary's coverage went over as tables, so repeating it in a note would show the same insurance
  // twice.
  EXPECT_TRUE(Notes(IntoIdOf(mary)).empty());
}

TEST_F(PolicyMergeTest, AKeptFamilysCoveragesGoToItsMembersNotes) {
  ctx().MergePatients = 'Y';
  // The difference from the test before: here the family joins INTO's account as a whole. Kim is
  // new to INTO, yet her coverage becomes a note and no insurance is copied, whereas Mary above
  // got hers as tables.
  ctx().KeepFamily = 'Y';
  const int64_t intoAccount = AddIntoAccount();
  AddIntoPatient(intoAccount, {.fname = "JOHN", .birthdate = 19700101, .sex = 'M', .guarantor = 'Y', .chartno = "1"});
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  kim = AddMember(from(), account, kKim, 'S');
  acmeInsurance = AddInsurance(from(), john, AddPlan(from(), Acme()));
  Cover(from(), john, acmeInsurance);
  Cover(from(), kim, acmeInsurance, {.relation = 'C'});
  Run();
  EXPECT_TRUE(Logged("*** KEEP FAMILY 1"));
  EXPECT_EQ(CountRows(into(), "FAMINS"), 0);
  EXPECT_EQ(CountRows(into(), "PATNOTE", "PNOT_TYPE = 'INS'"), 2);
  EXPECT_EQ(Notes(IntoIdOf(kim)).size(), 1u);
}

TEST_F(PolicyMergeTest, WithoutMergedInsuranceAnInsuredPatientsCoveragesGoToTheNoteUnderTierTwo) {
  ctx().MergeInsurance = 'N';
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  TestPatient uninsured = kKim;
  // Kim's record is built by hand because AddMember would not leave her uninsured, and the
  // uninsured flag is what this test needs.
  Record kimRecord = MakePatient(uninsured, account);
  kimRecord.Set(col::PAT_MARITAL, 'S');
  kim = Insert(from(), kimRecord);  // PAT_INSURED 'N'
  acmeInsurance = AddInsurance(from(), john, AddPlan(from(), Acme()));
  Cover(from(), john, acmeInsurance);
  const int64_t kimsLink = Cover(from(), kim, acmeInsurance, {.relation = 'C'});
  Run();
  EXPECT_EQ(CountRows(into(), "FAMINS"), 0);
  EXPECT_EQ(Notes(IntoIdOf(john)).size(), 1u);
  EXPECT_TRUE(Notes(IntoIdOf(kim)).empty());
  // Log lines about a patient begin with the new chart number; Kim is the second patient moved,
  // hence 000002.
  EXPECT_TRUE(Logged("000002 *** COVERAGE LEFT OUT : PATDEP " + std::to_string(kimsLink) + " : PATIENT NOT INSURED"));

  // TIER 1 alone writes no note.
  Choose({Task::Tier1});
  // The first run left John's note behind. Without this delete the count after the second run
  // could not show that TIER 1 alone writes none.
  ASSERT_TRUE(into().dbExecute(into().Prefixed("DELETE FROM %sPATNOTE")));
  Run();
  EXPECT_EQ(CountRows(into(), "PATNOTE", "PNOT_TYPE = 'INS'"), 0);
}

TEST_F(PolicyMergeTest, LinksThatAreNoCoverageAreNamedInTheLog) {
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  Cover(from(), john, AddInsurance(from(), john, AddPlan(from(), Acme())));
  // FAMINS 999 does not exist in FROM. The next link fails one step later: its insurance exists,
  // but the holder, patient 998, does not, so the log gives another reason.
  const int64_t dangling = Cover(from(), john, 999);
  const int64_t noHolder = Cover(from(), john, AddInsurance(from(), 998, AddPlan(from(), Newco())));
  Run();
  // The two broken links must not take the good one with them, though all three belong to John.
  EXPECT_EQ(CountRows(into(), "PATDEP"), 1);
  EXPECT_TRUE(Logged("000001 *** COVERAGE LEFT OUT : PATDEP " + std::to_string(dangling) + " : FAMINS NOT FOUND"));
  EXPECT_TRUE(Logged("000001 *** COVERAGE LEFT OUT : PATDEP " + std::to_string(noHolder) + " : PATIENT NOT FOUND"));
}

TEST_F(PolicyMergeTest, ACoverageWhoseHolderWasNotMovedGoesToTheNote) {
  const int64_t holderAccount = AddFromAccount("GONE");
  // The delete date keeps the holder from being moved, so there is no INTO patient who could hold
  // a copied insurance.
  const int64_t gone = AddMember(from(), holderAccount, {.lname = "GONE", .deleteDate = 20200101});
  const int64_t account = AddFromAccount();
  kim = AddMember(from(), account, kKim, 'S');
  const int64_t insurance = AddInsurance(from(), gone, AddPlan(from(), Acme()));
  Cover(from(), gone, insurance);
  Cover(from(), kim, insurance, {.relation = 'C'});
  Run();
  EXPECT_EQ(CountRows(into(), "FAMINS"), 0);
  const std::vector<std::string> notes = Notes(IntoIdOf(kim));
  ASSERT_EQ(notes.size(), 1u);
  // The holder's name is still read from FROM, so Kim's note can say whose policy it was.
  EXPECT_TRUE(notes[0].starts_with("POLICY 1 : \r\nANNA GONE\r\n")) << notes[0];
}

TEST_F(PolicyMergeTest, ANoteThatCannotBeWrittenNamesItsCoverages) {
  // The refusal is limited to notes of type INS, so nothing else the run writes is disturbed.
  RefuseInserts(into(), "PATNOTE", "NEW.PNOT_TYPE = 'INS'", "refused by test");
  ctx().AddPolicy = 'N';
  const int64_t account = AddFromAccount();
  john = AddMember(from(), account, kJohn);
  const int64_t link = Cover(from(), john, AddInsurance(from(), john, AddPlan(from(), Newco())));
  Run();
  // The line ends at the colon because the reason after it is the database's own text. The PATDEP
  // id lets a reader find the lost coverage in FROM.
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATNOTE INS PATDEP " + std::to_string(link) + " : "));
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!\n1 record was not written: the run log names each."});
}

// One FROM policy per case, each with its own INTO candidate under the same
// group number: whether the coverage reuses it.
struct PlanCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* what;
  PlanFields from;
  PlanFields into;
  bool reused;
};

class PlanMatchTest : public InsuranceTest {
 protected:
  PlanMatchTest() { Choose({Task::Tier1}); }

  // Runs all cases in one merge. Each gets a group number, an INTO candidate and a one-person FROM
  // family of its own, and the plan behind that person's copied insurance tells whether the
  // candidate was reused. The vector is taken by value because the group numbers are written into
  // it.
  void Check(std::vector<PlanCase> cases) {
    Clear();
    std::vector<int64_t> candidates;
    std::vector<int64_t> holders;
    int n = 0;
    for (PlanCase& c : cases) {
      const std::string group = "G" + std::to_string(++n);
      // The shared number makes the pair comparable and sets it apart from the others: case 3 has
      // G3 on both sides, so its plan cannot land on the candidate of case 2.
      c.from.groupNo = c.into.groupNo = group;
      candidates.push_back(AddPlan(into(), c.into));
      const int64_t holder = AddMember(from(), AddFromAccount(group), {.lname = group});
      Cover(from(), holder, AddInsurance(from(), holder, AddPlan(from(), c.from)));
      holders.push_back(holder);
    }
    Run();
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      const Record insurance =
          OneRow(into(), Kind::FamilyInsurance, "FINS_HOLDERID = ?", {IntoIdOf(holders[i])});
      ASSERT_TRUE(insurance.valid());
      // Without a match the insurance still exists but points at a policy the run added. A
      // differing id is therefore the sign of "not reused", and the check above must hold in both
      // outcomes.
      EXPECT_EQ(insurance.Long(col::FINS_EPOLID) == candidates[i], cases[i].reused);
    }
  }

  // Both practices without patients and insurance, for the next case.
  void Clear() {
    // Both practices are emptied, as Check may run several times in a test and the group numbers
    // start at G1 each time.
    for (GenDB* db : {&into(), &from()}) {
      for (const char* table : {"ACCOUNT", "PATIENT", "employr", "EMPPOL", "POLRGE", "FAMINS", "PATDEP", "PATEMP"}) {
        ASSERT_TRUE(db->dbExecute(db->Prefixed(std::string("DELETE FROM %s") + table)));
      }
    }
  }

  // The default carrier is the one for INTO's side; callers pass SUN for FROM's plan, so that a
  // difference in names is the only thing tested.
  static PlanFields Named(const std::string& name, const std::string& carrier = "SUNL") {
    PlanFields plan;
    plan.employer = name;
    plan.carrier = carrier;
    return plan;
  }
};

TEST_F(PlanMatchTest, EmployerNamesFollowTheCheckAccuracyRule) {
  struct NameCase {
    const char* from;
    const char* into;
    // As the rows show, 0 and 3 ask whether INTO's name contains FROM's, whatever the case of its
    // letters, while 1 accepts up to 4 edits and 2 up to 3. Edits do count letter case: "the acme
    // ltd" fails under 1 and 2, although ignoring case it is just 4 insertions away.
    bool reused[4];  // CheckAccuracy 0, 1, 2, 3
  } names[] = {
      {"ACME LTD", "ACME LTD", {true, true, true, true}},
      {"ACME LTD", "ACME LTD XY", {true, true, true, true}},      // 3 edits, contains it
      {"ACME LTD", "ACME LTD XYZ", {true, true, false, true}},    // 4 edits
      {"ACME LTD", "ACME LTD WXYZ", {true, false, false, true}},  // 5 edits
      {"ACME LTD", "ACNE LTD", {false, true, true, false}},       // 1 edit, does not contain it
      {"ACME LTD", "the acme ltd", {true, false, false, true}},   // contains it in other letters
      {"A_ME", "ACME", {false, true, true, false}},               // '_' is no wildcard
      {"100%", "100 PERCENT", {false, false, false, false}},      // nor is '%'
  };
  for (const int accuracy : {0, 1, 2, 3}) {
    SCOPED_TRACE(accuracy);
    std::vector<PlanCase> cases;
    for (const NameCase& name : names) {
      // INTO's name doubles as the description of the case. SUN against SUNL keeps the carriers
      // equal for the merge.
      cases.push_back({name.into, Named(name.from, "SUN"), Named(name.into), name.reused[accuracy]});
    }
    // Set before Check, which starts the run that reads it.
    ctx().CheckAccuracy = accuracy;
    Check(cases);
  }
}

TEST_F(PlanMatchTest, APlanIsReusedOnlyWithTheSameCarrierAmountsAndRanges) {
  const auto withRanges = [](std::vector<std::pair<std::string, long>> ranges, const std::string& carrier) {
    PlanFields plan = Named("ACME LTD", carrier);
    plan.ranges = std::move(ranges);
    return plan;
  };
  const std::vector<std::pair<std::string, long>> fromRanges = {{"A1", 100}, {"B2", 80}};
  PlanFields otherAmount = Named("ACME LTD");
  // Just one amount departs from the defaults, so a refused match can be put down to it.
  otherAmount.patLimit = 150001;
  PlanFields topAmounts = Named("ACME LTD", "SUN");
  topAmounts.patLimit = topAmounts.famLimit = 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int, so the lowest 32-bit value
  // has no plain int literal.
  topAmounts.patDeduct = topAmounts.famDeduct = -2147483647 - 1;
  PlanFields topAmountsInto = topAmounts;
  topAmountsInto.carrier = "SUNL";
  // Every FROM category must be in INTO with the same set of percents; order, repeats and extra
  // INTO categories do not matter. A1 with 100 and 50 matches A1 listed as 50, 100, 50, but not A1
  // with 100 alone.
  Check({
      {"the same ranges", withRanges(fromRanges, "SUN"), withRanges(fromRanges, "SUNL"), true},
      {"categories in other letters", withRanges(fromRanges, "SUN"), withRanges({{"a1", 100}, {"b2", 80}}, "SUNL"),
       true},
      {"more categories in INTO", withRanges(fromRanges, "SUN"),
       withRanges({{"A1", 100}, {"B2", 80}, {"C3", 50}}, "SUNL"), true},
      {"one percent differs", withRanges(fromRanges, "SUN"), withRanges({{"A1", 100}, {"B2", 70}}, "SUNL"), false},
      {"fewer categories in INTO", withRanges(fromRanges, "SUN"), withRanges({{"A1", 100}}, "SUNL"), false},
      {"a category missing in INTO", withRanges(fromRanges, "SUN"), withRanges({{"A1", 100}, {"C3", 80}}, "SUNL"),
       false},
      {"the same percents of a category", withRanges({{"A1", 100}, {"A1", 50}, {"B2", 80}}, "SUN"),
       withRanges({{"A1", 50}, {"B2", 80}, {"A1", 100}, {"A1", 50}}, "SUNL"), true},
      {"fewer percents of a category", withRanges({{"A1", 100}, {"A1", 50}}, "SUN"),
       withRanges({{"A1", 100}}, "SUNL"), false},
      {"no ranges at all", withRanges({}, "SUN"), withRanges({}, "SUNL"), true},
      {"another carrier", withRanges(fromRanges, "SUN"), withRanges(fromRanges, "MANU"), false},
      // A carrier INTO does not know: only a copy as a merge adds it is reused.
      {"an exact copy", withRanges(fromRanges, "SUN"), withRanges(fromRanges, "SUN"), true},
      {"an exact copy with other ranges", withRanges(fromRanges, "SUN"), withRanges({{"A1", 90}}, "SUN"), false},
      {"another amount", Named("ACME LTD", "SUN"), otherAmount, false},
      {"amounts at the limits of 32 bits", topAmounts, topAmountsInto, true},
  });
}

TEST_F(PlanMatchTest, ANewPlansEmployerIsFoundByNameAndStreetElseAdded) {
  struct Case {
    const char* what;
    const char* fromName;
    const char* intoName;
    const char* intoStreet;
    bool found;
  } cases[] = {
      {"name and street begin alike in other letters", "NEWCO", "Newco Inc", "5 new rd west", true},
      {"another street", "NEWCO", "NEWCO", "7 OTHER ST", false},
      {"'_' and '%' stand for themselves", "N_W%", "NEWCO", "5 NEW RD", false},
      {"so does '\\'", "N\\W", "N\\WCO", "5 NEW RD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    // INTO gets an employer but no plan, so the policy has to be added and only the choice of its
    // employer is open.
    const int64_t existing = AddEmployer(into(), c.intoName, c.intoStreet);
    PlanFields plan = Newco();
    plan.employer = c.fromName;
    const int64_t holder = AddMember(from(), AddFromAccount(), {});
    Cover(from(), holder, AddInsurance(from(), holder, AddPlan(from(), plan)));
    Run();
    const Record policy = OneRow(into(), Kind::Policy, "1 = 1");
    ASSERT_TRUE(policy.valid());
    EXPECT_EQ(policy.Long(col::EPOL_EMPID) == existing, c.found);
    // One employer if the existing one was found, two if the run added its own.
    EXPECT_EQ(CountRows(into(), "employr"), c.found ? 1 : 2);
  }
}

}  // namespace
}  // namespace tessel::test
