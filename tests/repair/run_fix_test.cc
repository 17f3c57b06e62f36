// Run Fix: the perio chart of a patient that an earlier merge added to INTO,
// found by its PAT_OLDHSCNUM trace, copied once more where INTO lacks it.
#include "repair/run_fix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/repair/repair_fixture.h"

namespace tessel::test {
namespace {

int64_t AddProvider(GenDB& db, const std::string& code) {
  Record provider(Kind::ChartProvider);
  provider.Set(col::PROVIDE2_CODE, code);
  return Insert(db, provider);
}

int64_t AddPerio(GenDB& db, int64_t chartPatient, int tooth, int status, int64_t provider) {
  Record row(Kind::Perio);
  row.Set(col::PERIOP2_PID, chartPatient);
  row.Set(col::PERIOP2_Day, 20240101);
  row.Set(col::PERIOP2_Tooth, tooth);
  row.Set(col::PERIOP2_Status, status);
  row.Set(col::PERIOP2_ProvId, provider);
  row.Set(col::PERIOP2_A1, tooth * 10);
  return Insert(db, row);
}

// A FROM patient and the INTO patient an earlier merge added for it.
struct Added {
  int64_t fromAccount = 0, fromPatient = 0, intoPatient = 0;
  int64_t fromChart = 0, intoChart = 0;
  int64_t existing = 0;  // the INTO perio row the earlier merge did copy
};

struct AddedFields {
  std::string fname = "ANNA";
  // The trace the earlier merge left; "" for the FROM id itself.
  std::string trace{};
  bool fromHasChart = true;
  bool intoHasChart = true;
};

class RunFixTest : public RepairTest {
 protected:
  RunFixTest() {
    ctx().ProdMap[0] = {"D01", "D05"};
    fromProvider = AddProvider(from(), "D01");
    AddProvider(into(), "X00");  // INTO numbers its providers apart from FROM
    intoProvider = AddProvider(into(), "D05");
    AddChartPatients(into(), 10);
    Choose({Task::RunFix});
  }

  // The FROM patient has perio rows for teeth 11 and 12 (and 13, not
  // current); INTO has the one for tooth 11 already.
  Added AddAddedPatient(const AddedFields& given = {}) {
    Added a;
    const std::string n = std::to_string(++patients_);
    a.fromChart = given.fromHasChart ? AddChartPatients(from(), 1) : 0;
    a.intoChart = given.intoHasChart ? AddChartPatients(into(), 1) : 0;
    a.fromAccount = AddAccount(from(), "SMITH" + n);
    a.fromPatient = AddPatient(from(), a.fromAccount, {.fname = given.fname, .chartno = "F" + n, .p2autodec = a.fromChart});
    const std::string trace = given.trace.empty() ? std::to_string(a.fromPatient) : given.trace;
    a.intoPatient = AddPatient(into(), AddAccount(into(), "SMITH" + n),
                               {.fname = given.fname, .chartno = "00000" + n, .oldhscnum = trace, .p2autodec = a.intoChart});
    if (a.fromChart != 0) {
      AddPerio(from(), a.fromChart, 11, 0, fromProvider);
      AddPerio(from(), a.fromChart, 12, 0, fromProvider);
      AddPerio(from(), a.fromChart, 13, 1, fromProvider);
    }
    if (a.intoChart != 0) a.existing = AddPerio(into(), a.intoChart, 11, 0, intoProvider);
    return a;
  }

  // The INTO perio rows of the patient's chart patient, by tooth.
  std::vector<int64_t> IntoTeeth(const Added& a) {
    std::vector<int64_t> teeth;
    for (const Record& row : Rows(into(), Kind::Perio, "PERIOP2_PID = ?", {a.intoChart})) {
      teeth.push_back(row.Long(col::PERIOP2_Tooth));
    }
    return teeth;
  }

  void ExpectRepaired(const Added& a, bool repaired) {
    const std::vector<int64_t> teeth = repaired ? std::vector<int64_t>{11, 12} : std::vector<int64_t>{11};
    EXPECT_EQ(IntoTeeth(a), teeth);
  }

  int64_t fromProvider = 0, intoProvider = 0;

 private:
  int patients_ = 0;
};

TEST_F(RunFixTest, CopiesThePerioRowsAnAddedPatientLacksOnceWithTheirProviderMapped) {
  const Added a = AddAddedPatient();
  RunFix(ctx());

  const std::vector<Record> rows = Rows(into(), Kind::Perio, "PERIOP2_PID = ?", {a.intoChart});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Id(), a.existing);
  EXPECT_EQ(rows[1].Long(col::PERIOP2_Tooth), 12);
  EXPECT_EQ(rows[1].Long(col::PERIOP2_A1), 120);
  EXPECT_EQ(rows[1].Long(col::PERIOP2_ProvId), intoProvider);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            " START FIX",
                            "000001 *** DUP PERIO: " + std::to_string(a.existing) + " 20240101 11",
                            " END   FIX",
                        }));
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
  EXPECT_EQ(op.meter.title, "Merging Data...Please wait...");
  EXPECT_EQ(op.meter.total, 1);
  EXPECT_TRUE(op.meter.closed);
  EXPECT_TRUE(ctx().IntoProviders.empty());

  // Run again, it finds every row in INTO.
  RunFix(ctx());
  ExpectRepaired(a, true);
}

TEST_F(RunFixTest, ReportInfoWritesNothingAndNamesTheIntoPatientOfEachRowItWouldAdd) {
  const Added a = AddAddedPatient();
  const int64_t tooth12 = Rows(from(), Kind::Perio, "PERIOP2_Tooth = 12")[0].Id();
  const std::vector<Record> before = Dump(into());
  Choose({Task::RunFix, Task::ReportInfo});
  RunFix(ctx());
  EXPECT_EQ(Dump(into()), before);
  EXPECT_TRUE(Logged("ADDING PERIO " + std::to_string(tooth12) + " SMITH,ANNA " + std::to_string(a.fromPatient) +
                     " 000001 " + std::to_string(a.fromChart) + " " + std::to_string(a.intoChart) + " "));
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});

  // The real run finds the same duplicates and adds what the preview listed.
  const std::vector<std::string> duplicates = LinesStartingWith({"*** DUP PERIO"});
  ASSERT_EQ(duplicates.size(), 1u);
  Choose({Task::RunFix});
  const size_t realRun = LogLines().size();
  RunFix(ctx());
  EXPECT_EQ(LinesStartingWith({"*** DUP PERIO"}, realRun), duplicates);
  ExpectRepaired(a, true);
}

// The trace is the FROM id, followed by ChartSuffix in ChartMode 0: a patient
// is found only under the chart mode and suffix of the merge that added it.
TEST_F(RunFixTest, TheTraceIsFoundUnderItsChartModeAndSuffixOnly) {
  struct Case {
    int chartMode;
    char suffix;
    const char* traceSuffix;
    bool found;
  };
  const Case cases[] = {
      {0, 'B', "B", true}, {0, 'A', "B", false}, {0, 'B', "", false},
      {1, 'B', "", true},  {1, 'B', "B", false}, {2, 'A', "", true},
  };
  for (const Case& c : cases) {
    const int64_t next = Rows(from(), Kind::Patient).size() + 1;  // the id the next FROM patient gets
    const Added a = AddAddedPatient({.trace = std::to_string(next) + c.traceSuffix});
    ASSERT_EQ(a.fromPatient, next);
    ctx().ChartMode = c.chartMode;
    ctx().ChartSuffix = c.suffix;
    WriteIni("[TESSEL]\nAccId=" + std::to_string(a.fromAccount) + "\n");
    RunFix(ctx());
    SCOPED_TRACE(std::to_string(c.chartMode) + c.suffix + c.traceSuffix);
    ExpectRepaired(a, c.found);
  }
}

TEST_F(RunFixTest, PatientsWithoutATraceOrAChartPatientAreLeftAlone) {
  // Matched by the earlier merge: INTO carries no trace of it.
  AddAddedPatient({.fname = "ANNA", .trace = "none"});
  AddAddedPatient({.fname = "BETH", .fromHasChart = false});
  AddAddedPatient({.fname = "CARA", .intoHasChart = false});
  // A deleted FROM patient, and an account the merge skips.
  const Added deleted = AddAddedPatient({.fname = "DORA"});
  ASSERT_TRUE(from().dbExecute("UPDATE PATIENT SET PAT_DELETE_DATE = 20200101 WHERE PAT_ID = ?", {deleted.fromPatient}));
  const Added skipped = AddAddedPatient({.fname = "EMMA"});
  ASSERT_TRUE(from().dbExecute("UPDATE ACCOUNT SET ACC_SKIP = 1 WHERE ACC_ID = ?", {skipped.fromAccount}));
  const std::vector<Record> before = Dump(into());

  RunFix(ctx());
  EXPECT_EQ(Dump(into()), before);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{" START FIX", " END   FIX"}));
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

TEST_F(RunFixTest, AccIdRepairsThatAccountAlone) {
  const Added first = AddAddedPatient({.fname = "ANNA"});
  const Added second = AddAddedPatient({.fname = "BETH"});
  WriteIni("[TESSEL]\nAccId=" + std::to_string(second.fromAccount) + "\n");
  RunFix(ctx());
  ExpectRepaired(first, false);
  ExpectRepaired(second, true);
  EXPECT_EQ(op.meter.total, 1);

  // An account that is not there repairs nothing and still completes.
  WriteIni("[TESSEL]\nAccId=999\n");
  op.told.clear();
  RunFix(ctx());
  ExpectRepaired(first, false);
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

TEST_F(RunFixTest, CancelKeepsTheAccountsDoneAndEndsWithFixCompleted) {
  op.cancelAfter = 2;
  const Added first = AddAddedPatient({.fname = "ANNA"});
  const Added second = AddAddedPatient({.fname = "BETH"});
  RunFix(ctx());
  ExpectRepaired(first, true);
  ExpectRepaired(second, false);
  EXPECT_TRUE(Logged("Merge Cancelled"));
  EXPECT_EQ(LogLines().back(), " END   FIX");
  EXPECT_EQ(op.told, std::vector<std::string>{"Fix Completed!"});
}

TEST_F(RunFixTest, AFailingDatabaseUndoesThePatientItHitAndStopsThePass) {
  const Added first = AddAddedPatient({.fname = "ANNA"});
  const Added second = AddAddedPatient({.fname = "BETH"});
  const Added third = AddAddedPatient({.fname = "CARA"});
  // The second patient's tooth 12 is copied before its tooth 13 (current
  // this time) fails.
  ASSERT_TRUE(from().dbExecute("UPDATE PERIOP2 SET PERIOP2_Status = 0 WHERE PERIOP2_PID = ? AND PERIOP2_Tooth = 13",
                               {second.fromChart}));
  FailStorageOn(into(), "INSERT", "PERIOP2",
                "NEW.PERIOP2_PID = " + std::to_string(second.intoChart) + " AND NEW.PERIOP2_Tooth = 13");
  const long rowsBefore = CountRows(into(), "PERIOP2");
  RunFix(ctx());

  // The counts are those of the first patient alone.
  EXPECT_EQ(ctx().Counters.Of(Kind::Perio).added, CountRows(into(), "PERIOP2") - rowsBefore);
  EXPECT_GT(ctx().Counters.Of(Kind::Perio).added, 0);

  ExpectRepaired(first, true);
  ExpectRepaired(second, false);
  ExpectRepaired(third, false);
  EXPECT_TRUE(Logged("000002 *** PATIENT ROLLED BACK"));
  EXPECT_TRUE(Logged("*** FIX STOPPED : Patient 000002 could not be repaired: "));
  EXPECT_EQ(LogLines().back(), " END   FIX");
  ASSERT_EQ(op.told.size(), 1u);
  EXPECT_EQ(op.told[0].rfind("The fix stopped: ", 0), 0u) << op.told[0];
}

}  // namespace
}  // namespace tessel::test
