// The check after a merge: rows beyond the start ids whose owner INTO does
// not hold, chart and claim numbers carried twice, FROM patients no active
// account reaches.
#include <gtest/gtest.h>

#include "merge/check/verification.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

class VerificationTest : public MergeTest {
 protected:
  StartIds Start() {
    StartIds ids;
    std::string error;
    EXPECT_TRUE(ReadStartIds(into(), &ids, &error)) << error;
    return ids;
  }
  int64_t AddNote(int64_t patient, int64_t claim = 0) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_PCLMID, claim);
    note.Set(col::PNOT_COMMENT, "x");
    return Insert(into(), note);
  }
  int64_t AddClaim(int64_t patient, const std::string& number) {
    Record claim(Kind::Claim);
    claim.Set(col::PCLM_PATID, patient);
    claim.Set(col::PCLM_CLAIMNO, number);
    return Insert(into(), claim);
  }
};

TEST_F(VerificationTest, RowsOfTheRunWithTheirOwnersAndUniqueNumbersAreSound) {
  // An orphan and a repeated chart number from before the run are not the run's.
  AddNote(999);
  const int64_t account = AddIntoAccount();
  AddIntoPatient(account, {.chartno = "000050"});
  AddIntoPatient(account, {.chartno = "000050"});
  const StartIds start = Start();
  const int64_t patient = AddIntoPatient(account, {.chartno = "000001"});
  AddNote(patient);
  AddNote(patient, AddClaim(patient, "000120"));
  Verification result;
  VerifyOwners(into(), start, &result);
  VerifyUniqueNumbers(into(), start, 1, &result);
  EXPECT_TRUE(result.sound()) << testing::PrintToString(result.problems);
  EXPECT_EQ(result.rowsChecked, 4);  // the patient, its claim and two notes
}

TEST_F(VerificationTest, EachProblemIsNamed) {
  const int64_t account = AddIntoAccount();
  const int64_t before = AddIntoPatient(account, {.chartno = "000007"});
  AddClaim(before, "000120");
  const StartIds start = Start();
  const int64_t twice = AddIntoPatient(account, {.chartno = "000007"});
  const int64_t orphan = AddNote(4242);
  AddNote(twice, 777);  // a claim note whose claim is not there
  AddClaim(twice, "000120");
  Record chartNote(Kind::ChartNote);
  chartNote.Set(col::NOTES2_PId, 55);
  Insert(into(), chartNote);

  Verification result;
  VerifyOwners(into(), start, &result);
  VerifyUniqueNumbers(into(), start, 1, &result);
  const std::string all = testing::PrintToString(result.problems);
  EXPECT_NE(all.find("1 row(s) of PATNOTE name a PATIENT row that INTO does not hold (PNOT_PATID): PATNOTE " +
                     std::to_string(orphan) + " names 4242"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("name a PATCLM row that INTO does not hold (PNOT_PCLMID)"), std::string::npos) << all;
  EXPECT_NE(all.find("name a PATIENT2 row that INTO does not hold (NOTES2_PId)"), std::string::npos) << all;
  EXPECT_NE(all.find("chart number(s) of PATIENT are carried more than once: \\\"000007\\\" 2 times"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("claim number(s) of PATCLM are carried more than once: \\\"000120\\\" 2 times"),
            std::string::npos)
      << all;
  EXPECT_EQ(result.problems.size(), 5u) << all;
}

TEST_F(VerificationTest, FromPatientsThatNoActiveAccountReachesAreNamed) {
  const int64_t active = AddFromAccount("ACTIVE");
  AddFromPatient(active, {.chartno = "A1"});
  Record deleted = MakeAccount("GONE", "X");
  deleted.Set(col::ACC_DELETE_DATE, 20200101);
  const int64_t gone = Insert(from(), deleted);
  const int64_t lost = AddFromPatient(gone, {.fname = "LOST", .chartno = "G1"});
  AddFromPatient(gone, {.chartno = "G2", .deleteDate = 20200101});  // deleted itself: not a loss
  AddFromPatient(9999, {.chartno = "N1"});                          // no account at all
  Verification result;
  FindUnreachedPatients(ctx().FromDb ? *ctx().FromDb : from(), &result);
  EXPECT_EQ(result.unreachedCount, 2);
  ASSERT_EQ(result.unreached.size(), 2u);
  EXPECT_EQ(result.unreached[0], "PAT_ID " + std::to_string(lost) + " chart \"G1\" LOST SMITH (account " +
                                     std::to_string(gone) + ")");
}

}  // namespace
}  // namespace tessel::test
