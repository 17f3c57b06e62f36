// The family loop: members found in INTO are merged into their INTO patient,
// the others join the guarantor's INTO family (KEEP) or a new account (SPLIT).
#include <gtest/gtest.h>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// John carries the guarantor flag in the constant itself, so inserting him unchanged makes him the
// guarantor on either side. Mary and Tom keep the default of TestPatient unless a test sets the
// flag on a copy.
const TestPatient kJohn{.fname = "JOHN", .birthdate = 19700101, .sex = 'M', .guarantor = 'Y'};
const TestPatient kMary{.fname = "MARY", .birthdate = 19720202, .sex = 'F'};
const TestPatient kTom{.fname = "TOM", .birthdate = 20000303, .sex = 'M'};

// Takes the patient by value, so the shared constants stay as they are and the same person can be
// filed under one chart number in FROM and another in INTO.
TestPatient WithChart(TestPatient given, const std::string& chart) {
  given.chartno = chart;
  return given;
}

class FamilyTest : public MergeTest {
 protected:
  // The account is inserted before its patients because they store its id. Tom is left out of INTO
  // on purpose: that is what makes him the new member, while John and Mary can be found. With 100
  // as the last chart number, the next one given out is 000101.
  FamilyTest() {
    ctx().MergePatients = 'Y';
    SetLastChart("100");
    intoAccount = AddIntoAccount();
    intoJohn = AddIntoPatient(intoAccount, WithChart(kJohn, "000010"));
    intoMary = AddIntoPatient(intoAccount, WithChart(kMary, "000011"));
    fromAccount = AddFromAccount();
  }

  // FROM John (found, guarantor unless told), Mary (found) and Tom (new).
  void FromFamilyOfThree(char johnGuarantor = 'Y', char tomGuarantor = 'Y') {
    // Works on copies, since the flags vary by test. Tom is a guarantor by default too, which lets
    // the KEEP test show that his flag is dropped and the SPLIT test that it survives.
    TestPatient john = WithChart(kJohn, "J1");
    john.guarantor = johnGuarantor;
    TestPatient tom = WithChart(kTom, "T1");
    tom.guarantor = tomGuarantor;
    fromJohn = AddFromPatient(fromAccount, john);
    fromMary = AddFromPatient(fromAccount, WithChart(kMary, "M1"));
    fromTom = AddFromPatient(fromAccount, tom);
  }

  // Tom's INTO id is assigned during the run, so he is looked up by first name. This needs a
  // single TOM in INTO, which holds because the constructor adds none.
  Record IntoTom() { return OneRow(into(), Kind::Patient, "PAT_FNAME = 'TOM'"); }

  int64_t intoAccount = 0, intoJohn = 0, intoMary = 0;
  int64_t fromAccount = 0, fromJohn = 0, fromMary = 0, fromTom = 0;
};

TEST_F(FamilyTest, KeepAddsTheNewMemberToTheGuarantorsIntoFamilyWithoutItsGuarantorFlag) {
  ctx().KeepFamily = 'Y';
  FromFamilyOfThree();
  Run();

  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  const Record tom = IntoTom();
  EXPECT_EQ(tom.Long(col::PAT_ACCID), intoAccount);
  EXPECT_EQ(tom.Char(col::PAT_GUARANTOR), 'N');
  // Only Tom draws a chart number: the last one was 100, so he gets 101, padded to six digits.
  EXPECT_EQ(tom.Text(col::PAT_CHARTNO), "000101");
  // An added patient keeps its FROM id as text in this column. John, who was found, must still
  // have it empty, which shows that his record was not written as a new one.
  EXPECT_EQ(tom.Text(col::PAT_OLDHSCNUM), std::to_string(fromTom));
  // The found members keep their INTO records.
  EXPECT_EQ(OneRow(into(), Kind::Patient, "PAT_ID = ?", {intoJohn}).Text(col::PAT_CHARTNO), "000010");
  EXPECT_EQ(OneRow(into(), Kind::Patient, "PAT_ID = ?", {intoJohn}).Text(col::PAT_OLDHSCNUM), "");
  // A line pairs the FROM chart number with the INTO one. John and Mary map to the numbers they
  // already had, Tom to his new one.
  EXPECT_EQ(ChartFileLines(), (std::vector<std::string>{"J1,000010", "M1,000011", "T1,000101"}));
  EXPECT_TRUE(Logged(" *** KEEP FAMILY 1 : JOHN SMITH MEMBERS: 3  MATCHED: 2"));
  EXPECT_TRUE(Logged(" PATIENT COUNT: ADDED: 1, MERGED: 2, KEEP FAMILIES: 1, POLICIES ADDED: 0"));
  EXPECT_EQ(ctx().Counters.FamilyCount, 1);
  EXPECT_EQ(ctx().Counters.KeptFamilies, 1);
  EXPECT_EQ(ctx().Counters.SplitFamilies, 0);
  EXPECT_EQ(LastChart(), "000101");
}

// Two found members are flagged guarantor, their INTO patients in two
// accounts: the new member joins the INTO family of the first.
TEST_F(FamilyTest, OfTwoFoundGuarantorsTheFirstOnesIntoFamilyTakesTheNewMember) {
  ctx().KeepFamily = 'Y';
  // The constructor put John and Mary in one account, where either choice of guarantor would give
  // the same result. Moving Mary to a second account makes the choice visible in Tom's PAT_ACCID.
  const int64_t marysAccount = AddIntoAccount("SMITH", "MARY");
  ASSERT_TRUE(into().dbExecute(into().Prefixed("UPDATE %sPATIENT SET PAT_ACCID = ? WHERE PAT_ID = ?"),
                               {marysAccount, intoMary}));
  TestPatient mary = WithChart(kMary, "M1");
  mary.guarantor = 'Y';
  // Insertion order matters here: John goes in before Mary, which makes him the first of the two
  // guarantors.
  fromJohn = AddFromPatient(fromAccount, WithChart(kJohn, "J1"));
  fromMary = AddFromPatient(fromAccount, mary);
  fromTom = AddFromPatient(fromAccount, WithChart(kTom, "T1"));
  Run();
  EXPECT_EQ(IntoTom().Long(col::PAT_ACCID), intoAccount);
}

TEST_F(FamilyTest, AFoundMembersChartIsReadUnderItsFromChartPatientAndFiledUnderTheIntoOne) {
  Choose({Task::Tier1, Task::Tier3});
  // The INTO link is fixed at 7 for all rounds, so a FROM id of 3, 12 or 0 can't be mistaken for
  // it.
  ASSERT_TRUE(into().dbExecute(into().Prefixed("UPDATE %sPATIENT SET PAT_P2AUTODEC = 7 WHERE PAT_ID = ?"), {intoJohn}));
  struct Case {
    long fromLink;          // the FROM patient's PAT_P2AUTODEC
    const char* fromChart;  // a FROM chart patient carries this chart number
    long fromChartRow;
    long expectedFrom;
  } cases[] = {{3, "", 0, 3}, {0, "J1", 12, 12}, {0, "", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromLink);
    TestPatient john = WithChart(kJohn, "J1");
    john.p2autodec = c.fromLink;
    // FROM is emptied before each round, so that John is there once and no chart patient of an
    // earlier case can be found by his chart number.
    ASSERT_TRUE(from().dbExecute(from().Prefixed("DELETE FROM %sPATIENT")));
    ASSERT_TRUE(from().dbExecute(from().Prefixed("DELETE FROM %sPATIENT2")));
    AddFromPatient(fromAccount, john);
    if (c.fromChartRow) {
      Record chart(Kind::ChartPatient);
      chart.Set(col::PATIENT2_ChartId, c.fromChart);
      // Reaches a chosen row id by inserting that many rows and deleting the lower ones. For 12,
      // rows 1 to 12 go in and the strict comparison leaves row 12 alone. This relies on ids
      // counting up from 1, so a second case with a chart row would need its own reckoning.
      for (long id = 1; id <= c.fromChartRow; ++id) ASSERT_NE(Insert(from(), chart), 0);
      ASSERT_TRUE(from().dbExecute(from().Prefixed("DELETE FROM %sPATIENT2 WHERE PATIENT2_AutoDec < ?"),
                                   {int64_t{c.fromChartRow}}));
    }
    Run();
    // One number for both sides would have read FROM chart patient 7, which
    // belongs to somebody else.
    EXPECT_EQ(ctx().FromChartPatId, c.expectedFrom);
    EXPECT_EQ(ctx().IntoChartPatId, 7);
  }
}

TEST_F(FamilyTest, SplitAddsANewAccountForTheMembersNotFound) {
  ctx().KeepFamily = 'N';
  FromFamilyOfThree();
  Run();

  // One account is the family's existing one, the other was added for Tom. He keeps his guarantor
  // flag there, unlike in a kept family.
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 2);
  const Record tom = IntoTom();
  EXPECT_NE(tom.Long(col::PAT_ACCID), intoAccount);
  EXPECT_EQ(tom.Char(col::PAT_GUARANTOR), 'Y');
  EXPECT_TRUE(Logged(" *** SPLIT FAMILY 1 : JOHN SMITH MEMBERS: 3  MATCHED: 2"));
  EXPECT_TRUE(Logged("PATIENT COUNT: ADDED: 1, MERGED: 2, SPLIT FAMILIES: 1"));
  EXPECT_EQ(ctx().Counters.KeptFamilies, 0);
  EXPECT_EQ(ctx().Counters.SplitFamilies, 1);
}

TEST_F(FamilyTest, KeepNeedsTheGuarantorAmongTheMatchesElseTheFamilySplits) {
  ctx().KeepFamily = 'Y';
  // John and Mary are still matched, but the guarantor flag now sits with Tom, who has no INTO
  // patient. There is no guarantor's INTO family to join, so the family splits although KeepFamily
  // is 'Y'.
  FromFamilyOfThree('N', 'Y');
  Run();
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 2);
  EXPECT_EQ(IntoTom().Char(col::PAT_GUARANTOR), 'Y');
  EXPECT_TRUE(Logged("*** SPLIT FAMILY 1 : JOHN SMITH MEMBERS: 3  MATCHED: 2"));
  EXPECT_FALSE(Logged("KEEP FAMILY"));
  EXPECT_EQ(ctx().Counters.KeptFamilies, 0);
  EXPECT_EQ(ctx().Counters.SplitFamilies, 1);
}

TEST_F(FamilyTest, AllMembersFoundAddsNoAccountAndMergesEveryoneAsMatched) {
  ctx().KeepFamily = 'Y';
  AddFromPatient(fromAccount, WithChart(kJohn, "J1"));
  const int64_t mary = AddFromPatient(fromAccount, WithChart(kMary, "M1"));
  // The note hangs on Mary's FROM id, so finding it under intoMary afterwards proves that the
  // matched patient's id was translated for her dependent records.
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, mary);
  note.Set(col::PNOT_DATE, 20240101);
  note.Set(col::PNOT_COMMENT, "from mary");
  Insert(from(), note);
  Run();

  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 2);
  // With nobody left over there is nothing to keep or split, so no family line is logged and the
  // last chart number stays at 100.
  EXPECT_FALSE(Logged("FAMILY 1"));
  EXPECT_EQ(OneRow(into(), Kind::PatientNote, "1 = 1").Long(col::PNOT_PATID), intoMary);
  EXPECT_TRUE(Logged("PATIENT COUNT: ADDED: 0, MERGED: 2, KEEP FAMILIES: 0"));
  EXPECT_EQ(LastChart(), "000100");
}

TEST_F(FamilyTest, NoMemberFoundAddsANewAccountWithoutAFamilyLine) {
  AddFromPatient(fromAccount, WithChart(kTom, "T1"));
  Run();
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 2);
  EXPECT_EQ(IntoTom().Text(col::PAT_CHARTNO), "000101");
  EXPECT_FALSE(Logged("FAMILY 1"));
  // A family counts only when some of its members are found and others are not. Here nobody is
  // found, so the new account leaves the counter at 0.
  EXPECT_EQ(ctx().Counters.FamilyCount, 0);
}

TEST_F(FamilyTest, AnAccountWithOnlyDeletedMembersIsSkippedEntirely) {
  TestPatient gone = kTom;
  gone.deleteDate = 20200101;
  AddFromPatient(fromAccount, gone);
  // A second account that does move, so the run is seen at work.
  AddFromPatient(AddFromAccount("JONES", "ZED"), {.lname = "JONES", .fname = "ZED"});
  Run();
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 2);
  // The three are John and Mary from the constructor and Zed. Tom's deleted record adds neither a
  // patient nor an account.
  EXPECT_EQ(CountRows(into(), "PATIENT"), 3);
  EXPECT_NE(OneRow(into(), Kind::Patient, "PAT_FNAME = 'ZED'").Long(col::PAT_ACCID), intoAccount);
  EXPECT_EQ(CountRows(into(), "PATIENT", "PAT_FNAME = 'TOM'"), 0);
}

TEST_F(FamilyTest, ANewMemberOfAKeptFamilyJoinsTheGuarantorsInsuranceWhenInsuranceIsMerged) {
  ctx().KeepFamily = 'Y';
  ctx().MergeInsurance = 'Y';
  Choose({Task::Tier1, Task::Tier2});
  Record insurance(Kind::FamilyInsurance);
  // The insurance exists in INTO alone, held by John. FROM has none, so a dependent link found
  // after the run can't be a copied one and must come from Tom joining the family.
  insurance.Set(col::FINS_HOLDERID, intoJohn);
  const int64_t insuranceId = Insert(into(), insurance);
  FromFamilyOfThree();
  Run();

  // The condition matches any row, which is enough because the table starts without links. The
  // validity check comes first, so a missing link stops the test before its fields are read.
  const Record link = OneRow(into(), Kind::Dependent, "1 = 1");
  ASSERT_TRUE(link.valid());
  EXPECT_EQ(link.Long(col::PDEP_PATID), IntoTom().Id());
  EXPECT_EQ(link.Long(col::PDEP_FINSID), insuranceId);
}

TEST_F(FamilyTest, WithoutMergedInsuranceNoDependantLinkIsMade) {
  // Same data as the test before, but MergeInsurance is left unset. The check on Tom's account
  // keeps the zero link count from passing just because he was never added.
  ctx().KeepFamily = 'Y';
  Choose({Task::Tier1, Task::Tier2});
  Record insurance(Kind::FamilyInsurance);
  insurance.Set(col::FINS_HOLDERID, intoJohn);
  Insert(into(), insurance);
  FromFamilyOfThree();
  Run();
  EXPECT_EQ(IntoTom().Long(col::PAT_ACCID), intoAccount);  // Tom did join the kept family
  EXPECT_EQ(CountRows(into(), "PATDEP"), 0);
}

TEST_F(FamilyTest, AFamilyWhoseGuarantorAloneIsFoundIsKeptWithItsNewMember) {
  ctx().KeepFamily = 'Y';
  // Mary is in INTO but not in FROM, and the member count covers the FROM side: two members, one
  // matched.
  AddFromPatient(fromAccount, WithChart(kJohn, "J1"));
  const int64_t tom = AddFromPatient(fromAccount, WithChart(kTom, "T1"));
  Run();

  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  EXPECT_EQ(IntoTom().Long(col::PAT_ACCID), intoAccount);
  EXPECT_EQ(IntoTom().Text(col::PAT_OLDHSCNUM), std::to_string(tom));
  EXPECT_TRUE(Logged(" *** KEEP FAMILY 1 : JOHN SMITH MEMBERS: 2  MATCHED: 1"));
  EXPECT_TRUE(Logged(" PATIENT COUNT: ADDED: 1, MERGED: 1, KEEP FAMILIES: 1, POLICIES ADDED: 0"));
  EXPECT_EQ(ChartFileLines(), (std::vector<std::string>{"J1,000010", "T1,000101"}));
}

}  // namespace
}  // namespace tessel::test
