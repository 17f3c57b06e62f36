// The perio chart of a moved patient: copied under the INTO chart patient,
// duplicates of a matched patient left out, Report Info listing instead of
// writing, and nothing without a chart patient on both sides.
#include <gtest/gtest.h>

#include <string>

#include "tests/merge/chart_fixture.h"
#include "transfer/perio.h"

namespace tessel::test {
namespace {

// A perio row whose ten pairs hold 1000 + their column number.
int64_t AddPerio(GenDB& db, int64_t chartPatient, long day, int tooth, int status, int64_t provider) {
  Record row(Kind::Perio);
  for (size_t i = col::PERIOP2_A1; i <= col::PERIOP2_B10; ++i) row.SetAt(i, int64_t{1000} + static_cast<int64_t>(i));
  row.Set(col::PERIOP2_PID, chartPatient);
  row.Set(col::PERIOP2_Day, day);
  row.Set(col::PERIOP2_Tooth, tooth);
  row.Set(col::PERIOP2_Status, status);
  row.Set(col::PERIOP2_Time, 930);
  row.Set(col::PERIOP2_ProvId, provider);
  return Insert(db, row);
}

class PerioTest : public ChartMergeTest {};

TEST_F(PerioTest, RowsOfStatusZeroAreCopiedUnderTheIntoChartPatientWithTheirProviderMapped) {
  NewPatient();
  Insert(into(), Record(Kind::Perio));  // INTO numbers its rows on from its own
  const int64_t first = AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);
  AddPerio(from(), fromChart, 20240101, 12, 1, fromProvider);  // not a current row
  AddPerio(from(), fromChart + 50, 20240101, 13, 0, fromProvider);  // another patient's
  AddPerio(from(), fromChart, 20240101, 14, 0, 777);  // a provider FROM does not know keeps its number
  Run();

  const auto rows = Rows(into(), Kind::Perio, "PERIOP2_PID <> 0");
  ASSERT_EQ(rows.size(), 2u);
  const Record& row = rows[0];
  EXPECT_NE(row.Id(), first);
  EXPECT_EQ(row.Long(col::PERIOP2_PID), IntoChart());
  EXPECT_NE(IntoChart(), 0);
  EXPECT_EQ(row.Long(col::PERIOP2_Day), 20240101);
  EXPECT_EQ(row.Long(col::PERIOP2_Tooth), 11);
  EXPECT_EQ(row.Long(col::PERIOP2_Time), 930);
  EXPECT_EQ(row.Long(col::PERIOP2_ProvId), intoProvider);
  for (size_t i = col::PERIOP2_A1; i <= col::PERIOP2_B10; ++i) EXPECT_EQ(row.LongAt(i), 1000 + static_cast<int64_t>(i)) << i;
  EXPECT_EQ(rows[1].Long(col::PERIOP2_Tooth), 14);
  EXPECT_EQ(rows[1].Long(col::PERIOP2_ProvId), 777);
  EXPECT_EQ(ctx().Counters.Of(Kind::Perio).added, 2);
}

TEST_F(PerioTest, AMatchedPatientsRowForADayAndToothIntoHasIsADuplicate) {
  MatchedPatient();
  const int64_t existing = AddPerio(into(), intoChart, 20240101, 11, 0, intoProvider);
  AddPerio(into(), intoChart, 20240101, 12, 1, intoProvider);     // not current: no duplicate
  AddPerio(into(), intoChart + 1, 20240101, 13, 0, intoProvider); // another chart patient's
  AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);     // duplicate
  AddPerio(from(), fromChart, 20240102, 11, 0, fromProvider);     // another day
  AddPerio(from(), fromChart, 20240101, 12, 0, fromProvider);
  AddPerio(from(), fromChart, 20240101, 13, 0, fromProvider);
  Run();

  const auto copied = Rows(into(), Kind::Perio, "PERIOP2_PID = ? AND PERIOP2_ProvId = ? AND PERIOP2_Status = 0",
                           {intoChart, intoProvider});
  ASSERT_EQ(copied.size(), 4u);  // the INTO row and three copies
  EXPECT_EQ(copied[1].Long(col::PERIOP2_Day), 20240102);
  EXPECT_TRUE(Logged("F1 *** DUP PERIO: " + std::to_string(existing) + " 20240101 11"));
  EXPECT_EQ(ctx().Counters.Of(Kind::Perio), (KindTally{.added = 3, .duplicates = 1, .notWritten = 0}));
}

// The rows on file are read once for the patient: a row repeating one
// copied before it is a duplicate of the copy, and of two INTO rows of a day
// and tooth the first is named.
TEST_F(PerioTest, AMatchedPatientsRowRepeatingOneCopiedBeforeItIsADuplicateOfTheCopy) {
  MatchedPatient();
  const int64_t older = AddPerio(into(), intoChart, 20240101, 11, 0, intoProvider);
  AddPerio(into(), intoChart, 20240101, 11, 0, intoProvider);
  AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);
  AddPerio(from(), fromChart, 20240301, 21, 0, fromProvider);
  AddPerio(from(), fromChart, 20240301, 21, 0, fromProvider);  // repeats the row copied just before
  Run();

  const auto copied = Rows(into(), Kind::Perio, "PERIOP2_PID = ? AND PERIOP2_Day = 20240301", {intoChart});
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_TRUE(Logged("F1 *** DUP PERIO: " + std::to_string(older) + " 20240101 11"));
  EXPECT_TRUE(Logged("F1 *** DUP PERIO: " + std::to_string(copied[0].Id()) + " 20240301 21"));
  EXPECT_EQ(ctx().Counters.Of(Kind::Perio), (KindTally{.added = 1, .duplicates = 2, .notWritten = 0}));
}

TEST_F(PerioTest, WithReportInfoEachRowIsListedAndNoneWritten) {
  NewPatient();
  Choose({Task::Tier1, Task::Tier3, Task::ReportInfo});
  const int64_t row = AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);
  Run();
  EXPECT_EQ(CountRows(into(), "PERIOP2"), 0);
  EXPECT_TRUE(Logged("ADDING PERIO " + std::to_string(row) + " SMITH,ANNA " + std::to_string(fromPatient) +
                     " 000001 " + std::to_string(fromChart) + " " + std::to_string(IntoChart()) + " "));
}

TEST_F(PerioTest, NothingIsReadWithoutAChartPatientOnBothSides) {
  NewPatient();
  AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);
  AddPerio(from(), 0, 20240101, 12, 0, fromProvider);  // rows of no chart patient
  struct Case {
    long into;
    long from;
  };
  for (const Case c : {Case{0, static_cast<long>(fromChart)}, Case{5, 0}, Case{0, 0}}) {
    ctx().IntoChartPatId = c.into;
    ctx().FromChartPatId = c.from;
    TransferPerio(ctx(), false);
    MergePerio(ctx(), false);
  }
  EXPECT_EQ(CountRows(into(), "PERIOP2"), 0);

  // TIER 3 alone copies the chart; TIERS 1 and 2 do not.
  Choose({Task::Tier1, Task::Tier2});
  Run();
  EXPECT_EQ(CountRows(into(), "PERIOP2"), 0);
}

TEST_F(PerioTest, ARowWithANumberBeyondItsColumnIsLoggedAndLeftOut) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "the server keeps such a number out of its column";
  NewPatient();
  const int64_t bad = AddPerio(from(), fromChart, 20240101, 11, 0, fromProvider);
  ASSERT_TRUE(from().dbExecute("UPDATE PERIOP2 SET PERIOP2_B3 = 4294967297 WHERE PERIOP2_AutoDec = ?", {bad}));
  const int64_t limits = AddPerio(from(), fromChart, 20240101, 12, 0, fromProvider);
  ASSERT_TRUE(from().dbExecute("UPDATE PERIOP2 SET PERIOP2_A1 = -2147483648, PERIOP2_B1 = 2147483647 "
                               "WHERE PERIOP2_AutoDec = ?",
                               {limits}));
  Run();

  const auto rows = Rows(into(), Kind::Perio);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Long(col::PERIOP2_A1), -2147483648LL);
  EXPECT_EQ(rows[0].Long(col::PERIOP2_B1), 2147483647);
  EXPECT_TRUE(Logged("000001 *** NOT READ : PERIOP2 " + std::to_string(bad) + " : PERIOP2_B3 OUT OF RANGE"));
}

}  // namespace
}  // namespace tessel::test
