// FROM numbers at and beyond the limits of their fields (16 and 32 bits,
// both signs): a number that fits arrives as it stands; one that does not is
// logged and its record left out, never wrapped into another number, and the
// run goes on with the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <string>

#include "tests/merge/chart_fixture.h"

namespace tessel::test {
namespace {

// The limits are held in 64 bits so that kIntMax + 1 and kShortMin - 1 in the case table are real
// out-of-range values and do not overflow while being computed.
constexpr int64_t kIntMax = 2147483647;
constexpr int64_t kIntMin = -2147483648LL;
constexpr int64_t kShortMax = 32767;
constexpr int64_t kShortMin = -32768;

class FieldLimitsTest : public ChartMergeTest {
 protected:
  // All records of the test belong to one FROM patient, so the patient must exist before the
  // builders below store its id. Booked appointments are switched on so that the PATAPT cases have
  // something to move.
  FieldLimitsTest() {
    Choose({Task::Tier1, Task::Tier2});
    ctx().ApptAddBooked = 'Y';
    NewPatient();
  }

  // The builders fill their records with values that fit. A case then overwrites a single column,
  // so a refusal can be traced to that column.
  int64_t AddClaim() {
    Record claim(Kind::Claim);
    claim.Set(col::PCLM_PATID, fromPatient);
    claim.Set(col::PCLM_TYPE, 'P');
    claim.Set(col::PCLM_DATE, 20240301);
    claim.Set(col::PCLM_PRODUCER, "01");
    claim.Set(col::PCLM_AMOUNT, 100);
    return Insert(from(), claim);
  }
  // The parent id decides the outcome as well: a treatment under a refused claim stays behind even
  // though its own numbers fit.
  int64_t AddClaimTreatment(int64_t claim) {
    Record treatment(Kind::ClaimTreatment);
    treatment.Set(col::CTRT_PCLMID, claim);
    treatment.Set(col::CTRT_PRODUCER, "01");
    treatment.Set(col::CTRT_DATE, 20240301);
    treatment.Set(col::CTRT_STATUS, "P");
    treatment.Set(col::CTRT_CODE, "01202");
    treatment.Set(col::CTRT_FEE, 5000);
    return Insert(from(), treatment);
  }
  int64_t AddPlan() {
    Record plan(Kind::TreatmentPlan);
    plan.Set(col::PTXP_PATID, fromPatient);
    plan.Set(col::PTXP_TEXT, "TP1");
    plan.Set(col::PTXP_KIND, 'T');
    plan.Set(col::PTXP_DATE, 20240601);
    plan.Set(col::PTXP_PRODUCER, "01");
    plan.Set(col::PTXP_AMOUNT, 100);
    return Insert(from(), plan);
  }
  int64_t AddPlanTreatment(int64_t plan) {
    Record treatment(Kind::PlanTreatment);
    treatment.Set(col::TTRT_TXPID, plan);
    treatment.Set(col::TTRT_PRODUCER, "01");
    treatment.Set(col::TTRT_DATE, 20240601);
    treatment.Set(col::TTRT_STATUS, "P");
    treatment.Set(col::TTRT_CODE, "01202");
    treatment.Set(col::TTRT_FEE, 5000);
    return Insert(from(), treatment);
  }
  // Chair and units are the 16-bit fields of the test. The 2 units set here are also what 65538
  // would become if it were cut to 16 bits.
  int64_t AddAppointment() {
    Record appt(Kind::Appointment);
    appt.Set(col::PAPT_PATID, fromPatient);
    appt.Set(col::PAPT_DATE, 20250301);
    appt.Set(col::PAPT_TIME, "0900");
    appt.Set(col::PAPT_STATUS, 'C');
    appt.Set(col::PAPT_PRODUCER, "D01");
    appt.Set(col::PAPT_CHAIR, 3);
    appt.Set(col::PAPT_UNITS, 2);
    return Insert(from(), appt);
  }
};

TEST_F(FieldLimitsTest, NumbersAtTheirLimitsArriveAndNumbersBeyondAreRefusedAndLogged) {
  struct Case {
    const char* table;
    const char* column;
    int64_t value;
    bool fits;
  };
  // The values are picked for what wrapping would turn them into: 4294967296 becomes 0 and
  // -4294967297 becomes -1 in 32 bits, while 32768 becomes -32768 in 16. Such results look like
  // ordinary numbers, so the test has to look for the log line and the row counts too.
  const Case cases[] = {
      {"PATCLM", "PCLM_AMOUNT", kIntMax, true},
      {"PATCLM", "PCLM_AMOUNT", kIntMin, true},
      {"PATCLM", "PCLM_AMOUNT", kIntMax + 1, false},
      {"PATCLM", "PCLM_DATE", kIntMin - 1, false},
      {"CLMTRT", "CTRT_FEE", 4294967296LL, false},
      {"CLMTRT", "CTRT_FIELD1", kIntMin, true},
      {"CLMTRT", "CTRT_FEE", -4294967297LL, false},
      {"PATTXP", "PTXP_AMOUNT", kIntMax + 1, false},
      {"PATTXP", "PTXP_AMOUNT", kIntMin, true},
      {"TXPTRT", "TTRT_FEE", kIntMax, true},
      {"TXPTRT", "TTRT_FEE", kIntMin - 1, false},
      {"PATAPT", "PAPT_UNITS", kShortMax, true},
      {"PATAPT", "PAPT_UNITS", kShortMin, true},
      {"PATAPT", "PAPT_UNITS", kShortMax + 1, false},
      {"PATAPT", "PAPT_CHAIR", kShortMin - 1, false},
      {"PATAPT", "PAPT_UNITS", 65538, false},
  };
  // Every case in a row of its own; treatments under a claim and a plan that
  // themselves fit.
  const int64_t claim = AddClaim();
  const int64_t plan = AddPlan();
  std::vector<int64_t> ids;
  for (const Case& c : cases) {
    const std::string table = c.table;
    int64_t id = 0;
    std::string idColumn;
    if (table == "PATCLM") {
      id = AddClaim();
      // Gives the claim a treatment of its own, so the totals at the end show whether the children
      // follow their parent in or stay out with it. The plan cases do the same.
      AddClaimTreatment(id);
      idColumn = "PCLM_ID";
    } else if (table == "CLMTRT") {
      id = AddClaimTreatment(claim);
      idColumn = "CTRT_ID";
    } else if (table == "PATTXP") {
      id = AddPlan();
      AddPlanTreatment(id);
      idColumn = "PTXP_ID";
    } else if (table == "TXPTRT") {
      id = AddPlanTreatment(plan);
      idColumn = "TTRT_ID";
    } else {
      id = AddAppointment();
      idColumn = "PAPT_ID";
    }
    // The column must be widened before the update, or the FROM database could refuse the value or
    // change it. The value is written by plain SQL after a normal insert, which keeps the rest of
    // the row valid.
    WidenColumn(from(), c.table, c.column, "BIGINT");
    ASSERT_TRUE(from().dbExecute(std::string("UPDATE ") + c.table + " SET " + c.column + " = ? WHERE " + idColumn +
                                     " = ?",
                                 {c.value, id}))
        << from().LastError();
    // Kept in step with the cases, one id per case, because the check loop pairs them by index to
    // build the expected log line.
    ids.push_back(id);
  }
  Run();

  EXPECT_EQ(outcome, TaskOutcome::Completed);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.table) + " " + c.column + " " + std::to_string(c.value));
    const std::string line =
        "000001 *** NOT READ : " + std::string(c.table) + " " + std::to_string(ids[i]) + " : " + c.column + " OUT OF RANGE";
    // Works both ways: a value out of range must be logged, and one that fits must not be.
    EXPECT_EQ(Logged(line), !c.fits);
    if (c.fits) {
      EXPECT_EQ(CountRows(into(), c.table, std::string(c.column) + " = " + std::to_string(c.value)), 1);
    }
  }
  // Each row that fits arrives, with the treatments of the claims and plans
  // that fit; a wrapped number would have made one more.
  EXPECT_EQ(CountRows(into(), "PATCLM"), 3);
  // Two treatments come with the claims at kIntMax and kIntMin, and one is the CTRT_FIELD1 case
  // under the first claim. The first claim itself makes the claim total three.
  EXPECT_EQ(CountRows(into(), "CLMTRT"), 3);
  // The first plan and the one at kIntMin. Their treatments are the one added with the kIntMin
  // plan and the TTRT_FEE case at kIntMax.
  EXPECT_EQ(CountRows(into(), "PATTXP"), 2);
  EXPECT_EQ(CountRows(into(), "TXPTRT"), 2);
  EXPECT_EQ(CountRows(into(), "PATAPT"), 2);
  EXPECT_EQ(ctx().Counters.Of(Kind::Claim).notWritten, 2);
  // The three are 32768 and 65538 units and chair -32769.
  EXPECT_EQ(ctx().Counters.Of(Kind::Appointment).notWritten, 3);
}

}  // namespace
}  // namespace tessel::test
