// The merge driver over real practices: chart numbers and their counter, the
// account query, accounts and patients that are not moved, cancel, the tiers,
// and what a failing database leaves behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "context/chart_number_file.h"
#include "merge/account_query.h"
#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// Runs the merge driver from start to end over FROM and INTO practices and checks what it leaves
// in all the places it writes: INTO's tables, the chart-number counter, the chart-number file, the
// run log, the counters and the message to the operator. Tests add FROM rows, set options or
// arrange a failure, call Run() once, and compare these places with each other. The shared rule is
// that an account counts as a whole or not at all, and that file, log and counters tell only what
// INTO really holds. Parameterized suites cover chart numbering and a chart-number file cut short.
struct ChartCase {
  const char* name;
  int mode;
  char suffix;
  bool movePatient;
  std::string oldChart;
  std::string newChart;
  const char* traceSuffix;  // after the FROM id in PAT_OLDHSCNUM
  std::string lastChartAfter;
};

class ChartModeTest : public MergeTest, public ::testing::WithParamInterface<ChartCase> {};

// The counter starts as "41". Mode 1 hands out 000042 and stores it in six digits, and stores
// 000041 even when nobody is moved. Modes 0 and 2 do not touch it, so the unpadded "41" stays.
TEST_P(ChartModeTest, NumbersTheMovedPatientAndWritesTheCounterBackOnlyInModeOne) {
  const ChartCase& c = GetParam();
  SetLastChart("41");
  const int64_t account = AddFromAccount();
  int64_t fromId = 0;
  if (c.movePatient) fromId = AddFromPatient(account, {.chartno = c.oldChart});
  ctx().ChartMode = c.mode;
  ctx().ChartSuffix = c.suffix;
  Run();

  EXPECT_EQ(LastChart(), c.lastChartAfter);
  // Without a patient there is no number to check, but the account has been merged, so the counter
  // was tested and the chart file must be empty.
  if (!c.movePatient) {
    EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
    EXPECT_TRUE(ChartFileLines().empty());
    return;
  }
  const Record patient = OneRow(into(), Kind::Patient, "1 = 1");
  ASSERT_TRUE(patient.valid());
  EXPECT_EQ(patient.Text(col::PAT_CHARTNO), c.newChart);
  EXPECT_EQ(patient.Text(col::PAT_PREVCHART), c.oldChart);
  // Mode 0 adds its suffix to the FROM id too: FROM patient 1 is traced as "1B", in the other
  // modes as "1".
  EXPECT_EQ(patient.Text(col::PAT_OLDHSCNUM), std::to_string(fromId) + c.traceSuffix);
  EXPECT_EQ(ChartFileLines(), std::vector<std::string>{c.oldChart + "," + c.newChart});
}

// In mode 0 the old number is cut to nine characters before the suffix goes on, so 1234567890
// becomes 123456789B and keeps to ten. A short number is not cut: 123 becomes 123B.
INSTANTIATE_TEST_SUITE_P(
    Modes, ChartModeTest,
    ::testing::Values(ChartCase{"CounterNext", 1, 'A', true, "77", "000042", "", "000042"},
                      ChartCase{"CounterNoneMoved", 1, 'A', false, "", "", "", "000041"},
                      ChartCase{"SuffixCutsToNine", 0, 'B', true, "1234567890", "123456789B", "B", "41"},
                      ChartCase{"SuffixShortNumber", 0, 'B', true, "123", "123B", "B", "41"},
                      ChartCase{"KeepNumber", 2, 'A', true, "1234567890", "1234567890", "", "41"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MergeTest, CounterSkipsChartNumbersThatIntoHasAlready) {
  // The next numbers would be 42 and 43, both held by INTO patients, so the two moved patients get
  // 44 and 45 and the log names the skipped stretch once.
  SetLastChart("000041");
  const int64_t intoAccount = AddIntoAccount();
  AddIntoPatient(intoAccount, {.chartno = "000042"});
  AddIntoPatient(intoAccount, {.chartno = "000043"});
  const int64_t account = AddFromAccount();
  AddFromPatient(account, {.chartno = "9"});
  AddFromPatient(account, {.chartno = "10"});
  Run();

  // The FROM id in PAT_OLDHSCNUM marks the patients this run moved; those INTO had before have
  // none.
  const auto moved = Rows(into(), Kind::Patient, "PAT_OLDHSCNUM <> ''");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].Text(col::PAT_CHARTNO), "000044");
  EXPECT_EQ(moved[1].Text(col::PAT_CHARTNO), "000045");
  EXPECT_EQ(LastChart(), "000045");
  EXPECT_TRUE(Logged("*** CHART NUMBERS IN USE : 000042 TO 000043 SKIPPED"));
}

// The numbers in use are looked up a stretch at a time: across stretches,
// beside numbers that only begin with six digits, and past the last
// six-digit number, where texts no longer order as numbers.
struct InUseCase {
  // Describes one run: the counter before it, the charts INTO has, how many patients to move,
  // numbers that must be given out, and stretches the log must report as skipped.
  const char* name;
  const char* last;
  std::vector<TestPatient> into;
  int moved;
  std::vector<std::string> handedOut;  // among them the first and the last
  std::vector<std::string> skipped;
};

class ChartNumbersInUseTest : public MergeTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(ChartNumbersInUseTest, AreSkippedAndLogged) {
  const InUseCase& c = GetParam();
  SetLastChart(c.last);
  const int64_t intoAccount = AddIntoAccount();
  for (const TestPatient& patient : c.into) AddIntoPatient(intoAccount, patient);
  const int64_t account = AddFromAccount();
  // FROM's own numbers from 100 up have no part in the result, as the counter replaces them.
  for (int i = 0; i < c.moved; ++i) AddFromPatient(account, {.chartno = std::to_string(100 + i)});
  Run();

  std::set<std::string> given;
  for (const Record& patient : Rows(into(), Kind::Patient, "PAT_OLDHSCNUM <> ''")) {
    given.insert(patient.Text(col::PAT_CHARTNO));
  }
  // A set drops repeats, so its size equals the number of moved patients only if all were moved
  // and no number was given twice.
  EXPECT_EQ(given.size(), static_cast<size_t>(c.moved));
  // Charts of deleted INTO patients are in this list too: their numbers stay taken.
  for (const TestPatient& patient : c.into) EXPECT_EQ(given.count(patient.chartno), 0u) << patient.chartno;
  for (const std::string& number : c.handedOut) EXPECT_EQ(given.count(number), 1u) << number;
  for (const std::string& stretch : c.skipped) {
    EXPECT_TRUE(Logged("*** CHART NUMBERS IN USE : " + stretch + " SKIPPED")) << stretch;
  }
}

// AcrossLookups: 20 patients need the numbers from 42 to 65, which are 24, less the four taken
// (42, 43, 58, 60). 000059A does not block 000059. PastSixDigits: after 999998 come 999999 and
// 1000000, both taken, so 1000001 is next, although as text "1000000" sorts before "999999".
INSTANTIATE_TEST_SUITE_P(
    Stretches, ChartNumbersInUseTest,
    ::testing::Values(InUseCase{"AcrossLookups",
                                "000041",
                                {{.chartno = "000042"},
                                 {.chartno = "000043"},
                                 {.chartno = "000058"},
                                 {.chartno = "000059A"},
                                 {.chartno = "000060", .deleteDate = 20240101}},
                                20,
                                {"000044", "000057", "000059", "000061", "000065"},
                                {"000042 TO 000043", "000058 TO 000058", "000060 TO 000060"}},
                      InUseCase{"PastSixDigits",
                                "999997",
                                {{.chartno = "999999"}, {.chartno = "1000000"}},
                                2,
                                {"999998", "1000001"},
                                {"999999 TO 1000000"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MergeTest, CounterRowIsAddedWhenIntoHasNone) {
  // SetLastChart is not called here, so INTO has no counter row. Numbering begins at 000001 and
  // the run must insert the row, not just update one.
  const int64_t account = AddFromAccount();
  AddFromPatient(account, {.chartno = "9"});
  Run();
  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Text(col::PAT_CHARTNO), "000001");
  EXPECT_EQ(LastChart(), "000001");
}

TEST_F(MergeTest, LogsStartSummaryLessRunAndEndAndTellsMergeCompleted) {
  SetLastChart("5");
  const int64_t account = AddFromAccount();
  AddFromPatient(account, {.chartno = "9"});
  Choose({Task::Tier1, Task::ReportInfo});
  Run();

  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), " START Merge");
  EXPECT_EQ(lines.back(), " END   Merge");
  EXPECT_TRUE(Logged(" 000006"));  // Report Info: the new chart number
  // The leading part of the name means this line: a run without matching has nothing to say about
  // merged patients.
  EXPECT_FALSE(Logged("PATIENT COUNT"));  // only with patient matching
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
  EXPECT_EQ(outcome, TaskOutcome::Completed);
  // The window stays up through the check after the merge.
  EXPECT_EQ(op.meter.titles, (std::vector<std::string>{"Merging Data...Please wait...", "Checking the merge..."}));
  // The first total is the one account to merge; the check that follows opens its window with a
  // total of 0.
  EXPECT_EQ(op.meter.totals, (std::vector<long>{1, 0}));
  EXPECT_TRUE(op.meter.closed);
}

TEST_F(MergeTest, AccIdMergesOnlyThatAccount) {
  for (int i = 1; i <= 8; ++i) {
    const int64_t account = AddFromAccount("FAMILY" + std::to_string(i));
    AddFromPatient(account, {.lname = "FAMILY" + std::to_string(i)});
  }
  // The ini file is written before Run(), as the account query is built from it. Account 7 is
  // FAMILY7 because the loop added the families in order of their ids.
  WriteIni("[TESSEL]\nAccId=7\n");
  Run();

  const Record account = OneRow(into(), Kind::Account, "1 = 1");
  EXPECT_EQ(account.Text(col::ACC_LNAME), "FAMILY7");
  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Text(col::PAT_LNAME), "FAMILY7");
  EXPECT_EQ(op.meter.totals.at(0), 1);
}

TEST_F(MergeTest, SkipsDeletedAndMarkedAccountsAndClearsAllAmountsButTheTenth) {
  Record deleted = MakeAccount("DELETED", "D");
  // A delete date keeps the account out of the query, while ACC_SKIP below lets it be counted and
  // then passed over. Each account gets a patient, who must stay behind with it.
  deleted.Set(col::ACC_DELETE_DATE, 20200101);
  AddFromPatient(Insert(from(), deleted), {});
  Record marked = MakeAccount("MARKED", "M");
  marked.Set(col::ACC_SKIP, 1);
  AddFromPatient(Insert(from(), marked), {});
  Record kept = MakeAccount("KEPT", "K");
  // Every amount gets a value of its own, so an amount that is kept or copied into the wrong
  // column shows at once.
  for (size_t i = col::ACC_AMT01; i <= col::ACC_AMT15; ++i) kept.SetAt(i, int64_t{100} + static_cast<int64_t>(i));
  Insert(from(), kept);
  Run();

  const Record account = OneRow(into(), Kind::Account, "1 = 1");
  ASSERT_TRUE(account.valid());
  EXPECT_EQ(account.Text(col::ACC_LNAME), "KEPT");
  for (size_t i = col::ACC_AMT01; i <= col::ACC_AMT15; ++i) {
    // Only the tenth amount survives, with its original value; the other fourteen must be 0 in
    // INTO.
    EXPECT_EQ(account.LongAt(i), i == col::ACC_AMT10 ? 100 + static_cast<int64_t>(i) : 0) << i;
  }
  EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
  // The marked and the kept account make two.
  EXPECT_EQ(op.meter.totals.at(0), 2);  // the deleted account is not even counted
}

TEST_F(MergeTest, DeletedPatientsAreNotMovedButTheirAccountIsWithoutMatching) {
  const int64_t account = AddFromAccount("GONE");
  AddFromPatient(account, {.deleteDate = 20200101});
  Run();
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
  // The account is moved although its one patient is not, so the added count, which is about
  // patients, stays at 0.
  EXPECT_EQ(ctx().Counters.AddedCount, 0);
}

TEST_F(MergeTest, ProducerCodesAreMappedAndThePatientKeepsNoFromChartLinkWithoutTierThree) {
  // The letter in front tells the kinds apart: D01 applies to the dentist column, where the code
  // stands without its letter, so 01 becomes 05. Hygienists keep the H. Codes that are not in the
  // map become 99 and H99.
  ctx().ProdMap[0] = {"D01", "D05"};
  ctx().ProdMap[1] = {"H07", "H08"};
  const int64_t account = AddFromAccount();
  AddFromPatient(account, {.dentist = "01", .hygienist = "H07", .p2autodec = 55});
  AddFromPatient(account, {.fname = "BEN", .dentist = "02", .hygienist = "H02"});
  Run();

  const auto patients = Rows(into(), Kind::Patient);
  ASSERT_EQ(patients.size(), 2u);
  EXPECT_EQ(patients[0].Text(col::PAT_DENTIST), "05");
  EXPECT_EQ(patients[0].Text(col::PAT_HYGIENIST), "H08");
  // The FROM value 55 would point at a chart record that is not moved without the third tier, so
  // the link is cleared.
  EXPECT_EQ(patients[0].Long(col::PAT_P2AUTODEC), 0);
  EXPECT_EQ(patients[1].Text(col::PAT_DENTIST), "99");
  EXPECT_EQ(patients[1].Text(col::PAT_HYGIENIST), "H99");
  for (const Record& patient : patients) EXPECT_EQ(patient.Long(col::PAT_ACCID), 1);
}

TEST_F(MergeTest, CancelDuringTheFirstAccountMovesNothingAndStillWritesTheCounter) {
  SetLastChart("41");
  AddFromPatient(AddFromAccount(), {});
  AddFromPatient(AddFromAccount(), {});
  // The cancel comes while the first account is being worked on, before it is committed, so both
  // tables must stay empty.
  op.cancelAfter = 1;
  Run();

  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 0);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
  // The counter is written back even so: no number was used, but "41" is now stored as 000041.
  EXPECT_EQ(LastChart(), "000041");
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  // The check after the merge follows the cancel, then the count of accounts.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], " Merge Cancelled");
  // Only the start is compared; what follows the row count in this line is left open.
  EXPECT_EQ(lines[lines.size() - 3].rfind(" VERIFY : SOUND : 0 ROWS", 0), 0u) << lines[lines.size() - 3];
  EXPECT_EQ(lines[lines.size() - 2], " ACCOUNT COUNT: WALKED: 0, MERGED: 0, PASSED OVER: 0, NEW INTO ACCOUNTS: 0, "
                                     "FAMILIES KEPT: 0, SPLIT: 0");
  EXPECT_EQ(lines.back(), " END   Merge");
  // A cancelled run is not a completed one, and says that it merged nothing.
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Cancelled\nNo account was merged before the cancel: INTO holds "
                                              "no account of this run."});
  EXPECT_EQ(outcome, TaskOutcome::Cancelled);
  EXPECT_TRUE(op.meter.closed);
}

TEST_F(MergeTest, CancelAfterTheFirstAccountKeepsItWhole) {
  SetLastChart("41");
  const int64_t first = AddFromAccount();
  AddFromPatient(first, {});
  AddFromPatient(first, {.fname = "BEN"});
  AddFromPatient(AddFromAccount(), {});
  // The cancel comes one step later than in the test before, after the first account is committed.
  // That account keeps both its patients, who used 42 and 43, and the second account leaves no
  // trace.
  op.cancelAfter = 2;
  Run();
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 2);
  EXPECT_EQ(LastChart(), "000043");
}

TEST_F(MergeTest, TierTwoAloneMovesPatientsWithRecallsAndNotesButNoChartRecords) {
  const int64_t account = AddFromAccount();
  const int64_t patient = AddFromPatient(account, {.p2autodec = 0});
  Record chart(Kind::ChartPatient);
  // A chart record in FROM that a run with the third tier would have to deal with; here it must
  // stay where it is.
  chart.Set(col::PATIENT2_ChartId, "000001");
  Insert(from(), chart);
  Record recall(Kind::Recall);
  recall.Set(col::PRCL_PATID, patient);
  recall.Set(col::PRCL_DATE, 20250101);
  Insert(from(), recall);
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, patient);
  note.Set(col::PNOT_COMMENT, "hello");
  // The note carries a nonzero link number, and still no NOTES2 row may appear in INTO.
  note.Set(col::PNOT_N2AUTODEC, 9);
  Insert(from(), note);
  Choose({Task::Tier2});
  Run();

  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
  EXPECT_EQ(CountRows(into(), "PATRCL"), 1);
  EXPECT_EQ(CountRows(into(), "PATNOTE"), 1);
  EXPECT_EQ(CountRows(into(), "PATIENT2"), 0);
  EXPECT_EQ(CountRows(into(), "NOTES2"), 0);
  // Leaving out the chart records is what was asked for, so the log must not report it as
  // something lacking.
  EXPECT_FALSE(Logged("NOT IN THIS VERSION"));
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
}

TEST_F(MergeTest, ARecordThatCannotBeWrittenIsLoggedAndTheRunGoesOn) {
  // The refusal hits a single note by its text, so the good note of the same patient shows that
  // the rest of the account is still written.
  RefuseInserts(into(), "PATNOTE", "NEW.PNOT_COMMENT = 'bad'", "refused by test");
  const int64_t patient = AddFromPatient(AddFromAccount(), {});
  for (const char* text : {"bad", "good"}) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_COMMENT, text);
    Insert(from(), note);
  }
  AddFromPatient(AddFromAccount("OTHER"), {.lname = "OTHER"});
  RefuseInserts(into(), "ACCOUNT", "NEW.ACC_LNAME = 'REFUSED'", "account refused by test");
  // This account comes after two that succeed, so its log line would show a chart number left over
  // from an earlier patient.
  const int64_t refused = AddFromAccount("REFUSED");
  AddFromPatient(refused, {.lname = "REFUSED"});
  Run();

  EXPECT_EQ(CountRows(into(), "PATIENT"), 2);
  const Record note = OneRow(into(), Kind::PatientNote, "1 = 1");
  EXPECT_EQ(note.Text(col::PNOT_COMMENT), "good");
  // The new chart number in front tells whose note was lost.
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATNOTE : "));
  EXPECT_TRUE(Logged("refused by test"));
  // The account's line carries no patient of the account before it.
  const std::string accountLine = " *** NOT WRITTEN : ACCOUNT " + std::to_string(refused) + " : ";
  const std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(accountLine) && line.find("account refused by test") != std::string::npos;
  }));
  EXPECT_EQ(ctx().Counters.Of(Kind::PatientNote), (KindTally{.added = 1, .duplicates = 0, .notWritten = 1}));
  EXPECT_EQ(ctx().Counters.Of(Kind::Account), (KindTally{.added = 2, .duplicates = 0, .notWritten = 1}));
  // One note and one account make two. The patient of the refused account was not tried and is not
  // counted as a further loss.
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!\n2 records were not written: the run log names each."});
}

// On the server an account's writes are not waited for one by one; one that
// fails is found once the account is done, which is then merged again. The
// log tells what the run did once: no line of the first attempt is kept.
TEST_F(MergeTest, AnAccountMergedAgainAfterARefusedRecordIsLoggedOnce) {
  RefuseInserts(into(), "PATNOTE", "NEW.PNOT_COMMENT = 'bad'", "refused by test");
  // One patient is enough: a second attempt at the account would double his report line, his
  // chart-file line and the added count.
  const int64_t patient = AddFromPatient(AddFromAccount(), {.chartno = "77"});
  for (const char* text : {"bad", "good"}) {
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_PATID, patient);
    note.Set(col::PNOT_COMMENT, text);
    Insert(from(), note);
  }
  Choose({Task::Tier1, Task::Tier2, Task::ReportInfo});
  Run();

  EXPECT_EQ(CountRows(into(), "PATNOTE"), 1);
  EXPECT_EQ(ChartFileLines().size(), 1u);
  const std::vector<std::string> lines = LogLines();
  // Counts the log lines that hold a text, since Logged tells only whether there is one.
  auto times = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_EQ(times("*** NOT WRITTEN : PATNOTE"), 1);
  // The blank in front belongs to the report line; the line about the refused note starts with the
  // number itself and is not counted.
  EXPECT_EQ(times(" 000001"), 1);  // the patient's line (ReportInfo)
  EXPECT_EQ(ctx().Counters.Of(Kind::PatientNote), (KindTally{.added = 1, .duplicates = 0, .notWritten = 1}));
  EXPECT_EQ(ctx().Counters.AddedCount, 1);
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!\n1 record was not written: the run log names each."});
}

TEST_F(MergeTest, OnTheServerTheAccountsAndTheirPatientsAreReadAheadABatchAtATime) {
  if (!PracticesOnPostgres()) GTEST_SKIP() << "only the server reads ahead";
  std::vector<int64_t> accounts;
  // 40 accounts are more than one batch of 32, so the loop below crosses a batch border once.
  for (int i = 0; i < 40; ++i) {
    accounts.push_back(AddFromAccount("FAMILY" + std::to_string(i)));
    AddFromPatient(accounts.back(), {.fname = "P" + std::to_string(i)});
  }
  GenDB& reader = *ctx().FromDb;
  long before = reader.RoundTripCount();
  // Constructing it costs one round trip, which fetches the account ids; no account is read yet.
  AccountsAhead ahead(ctx());
  EXPECT_EQ(reader.RoundTripCount() - before, 1);  // the ids
  for (size_t i = 0; i < accounts.size(); ++i) {
    before = reader.RoundTripCount();
    // Before() announces the account about to be used. If it begins a new batch, this call fetches
    // the batch with its patients, and the lookups that follow need no trip of their own.
    ahead.Before(accounts[i]);
    const Record* account = ctx().FromAccountInfo.DBFindRecById(accounts[i]);
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(ctx().FromAccountInfo.GetMembers(Kind::Patient, Link::AccountPatients));
    ASSERT_EQ(ctx().FromPersInfo.Count(), 1u);
    EXPECT_EQ(ctx().FromPersInfo.At(0).Text(col::PAT_FNAME), "P" + std::to_string(i));
    // Trips are expected at i = 0 and i = 32 only. Every other account must be answered from what
    // has been read already.
    EXPECT_EQ(reader.RoundTripCount() - before, i % 32 == 0 ? 1 : 0) << i;
  }
}

TEST_F(MergeTest, AFailingDatabaseStopsTheRunAndIntoHoldsOnlyWholeAccounts) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "fills the SQLite file to its page limit";
  SetLastChart("100");
  // Notes of 3000 characters make each account take up several pages, so the file fills up after a
  // few accounts and not after all 40.
  const std::string longText(3000, 'x');
  for (int a = 0; a < 40; ++a) {
    const int64_t account = AddFromAccount("FAMILY" + std::to_string(a));
    for (int p = 0; p < 3; ++p) {
      const int64_t patient = AddFromPatient(account, {.fname = "P" + std::to_string(p)});
      Record note(Kind::PatientNote);
      note.Set(col::PNOT_PATID, patient);
      note.Set(col::PNOT_COMMENT, longText);
      Insert(from(), note);
    }
  }
  // Room for a few accounts only: the file then reports itself full.
  ASSERT_TRUE(into().dbOpenQuery("PRAGMA page_count", 997));
  ASSERT_EQ(into().dbFetch(Fetch::First, 997), 0);
  const int64_t pages = into().dbGetLong(1, 997);
  into().dbCloseQuery(997);
  // Six pages more than the file has now. The limit is set after the setup and on INTO's own
  // connection, just before the run that is to hit it.
  ASSERT_TRUE(into().dbExecute("PRAGMA max_page_count = " + std::to_string(pages + 6)));
  Run();

  ASSERT_TRUE(into().Broken());
  const long accounts = CountRows(into(), "ACCOUNT");
  EXPECT_GT(accounts, 0);
  EXPECT_LT(accounts, 40);
  // Each account has three patients with one note each, so an account kept in part would break one
  // of these two equations.
  EXPECT_EQ(CountRows(into(), "PATIENT"), accounts * 3);
  EXPECT_EQ(CountRows(into(), "PATNOTE"), accounts * 3);
  // Numbers used by the account that was rolled back are not counted: with 4 accounts kept, 100 +
  // 12 gives 000112. The three zeros are enough because the sum stays in three digits.
  EXPECT_EQ(LastChart(), std::to_string(100 + accounts * 3).insert(0, 3, '0'));
  EXPECT_EQ(static_cast<long>(ChartFileLines().size()), accounts * 3);
  EXPECT_TRUE(Logged("ROLLED BACK"));
  EXPECT_TRUE(Logged("*** MERGE STOPPED : Account"));
  EXPECT_EQ(LogLines().back(), " END   Merge");
  // A full file is the database's failure, so no single record may be blamed for it.
  EXPECT_FALSE(Logged("NOT WRITTEN"));  // not the records' fault
  ASSERT_EQ(op.told.size(), 1u);
  EXPECT_EQ(op.told[0].rfind("The merge stopped: Account ", 0), 0u) << op.told[0];
  // The full file took the accounts of the failed account's transaction with
  // it: the message names the first of them.
  EXPECT_NE(op.told[0].find("\nINTO holds every account merged before account " + std::to_string(accounts + 1) +
                            "; nothing from it on was kept."),
            std::string::npos)
      << op.told[0];
  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  EXPECT_TRUE(op.meter.closed);
}

// A matching run counts a patient as added only once its account is
// committed: the patients of the account that was rolled back are not in the
// summary.
TEST_F(MergeTest, AMatchingRunThatStopsCountsOnlyCommittedPatients) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "fills the SQLite file to its page limit";
  // Matching makes the log write its PATIENT COUNT line, which is compared with the table below.
  ctx().MergePatients = 'Y';
  const std::string longText(3000, 'x');
  for (int a = 0; a < 40; ++a) {
    const int64_t account = AddFromAccount("FAMILY" + std::to_string(a));
    for (int p = 0; p < 3; ++p) {
      // The family and first names together differ for every patient, so none matches another and
      // MERGED must be 0.
      const int64_t patient = AddFromPatient(account, {.lname = "FAMILY" + std::to_string(a),
                                                       .fname = "P" + std::to_string(p)});
      Record note(Kind::PatientNote);
      note.Set(col::PNOT_PATID, patient);
      note.Set(col::PNOT_COMMENT, longText);
      Insert(from(), note);
    }
  }
  ASSERT_TRUE(into().dbOpenQuery("PRAGMA page_count", 997));
  ASSERT_EQ(into().dbFetch(Fetch::First, 997), 0);
  const int64_t pages = into().dbGetLong(1, 997);
  into().dbCloseQuery(997);
  ASSERT_TRUE(into().dbExecute("PRAGMA max_page_count = " + std::to_string(pages + 6)));
  Run();

  ASSERT_TRUE(into().Broken());
  const long patients = CountRows(into(), "PATIENT");
  EXPECT_GT(patients, 0);
  // 40 families of three would be 120 patients; fewer shows that the run really stopped early.
  EXPECT_LT(patients, 120);
  EXPECT_TRUE(Logged("PATIENT COUNT: ADDED: " + std::to_string(patients) + ", MERGED: 0,")) << patients;
  EXPECT_EQ(ctx().Counters.AddedCount, patients);
  // The chart-number file must agree with the table too, not just the counter and the log.
  EXPECT_EQ(static_cast<long>(ChartFileLines().size()), patients);
}

// A patient INTO refuses gets no line in the chart-number file: the file
// lists only patients that are in INTO.
TEST_F(MergeTest, APatientThatCannotBeAddedGetsNoChartNumberLine) {
  SetLastChart("41");
  // The first of two patients in an account is refused, while the account itself and the other
  // patient go through.
  RefuseInserts(into(), "PATIENT", "NEW.PAT_FNAME = 'BAD'", "refused by test");
  const int64_t account = AddFromAccount();
  AddFromPatient(account, {.fname = "BAD", .chartno = "7"});
  AddFromPatient(account, {.fname = "GOOD", .chartno = "8"});
  Run();

  EXPECT_EQ(OneRow(into(), Kind::Patient, "1 = 1").Text(col::PAT_FNAME), "GOOD");
  // GOOD gets 000043 because 000042 had been handed out to BAD before INTO refused him. A number
  // is not given back.
  EXPECT_EQ(ChartFileLines(), std::vector<std::string>{"8,000043"});
  EXPECT_TRUE(Logged("*** NOT WRITTEN : PATIENT "));
  EXPECT_EQ(ctx().Counters.AddedCount, 1);
}

TEST_F(MergeTest, AWriteRefusedForTheStoragesSakeStopsTheRunWithNothingWritten) {
  AddFromPatient(AddFromAccount("FIRST"), {.chartno = "1"});
  AddFromPatient(AddFromAccount("SECOND"), {.chartno = "2"});
  // INTO may only be read, as a file of mode 444 or a read-only server
  // session is; every write fails for a reason that is not its record's.
  const bool server = PracticesOnPostgres();
  // The session is made read-only after the setup; reading still works, so the tables can be
  // counted after the run.
  ASSERT_TRUE(into().dbExecute(server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY" : "PRAGMA query_only = 1"));
  Run();

  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  EXPECT_TRUE(into().Broken());
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 0);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
  EXPECT_TRUE(ChartFileLines().empty());
  EXPECT_EQ(ctx().Counters.AddedCount, 0);
  // If this were taken for a refused record, the run would go on and log every record of every
  // account as not written.
  EXPECT_FALSE(Logged("NOT WRITTEN"));
  EXPECT_TRUE(Logged("*** MERGE STOPPED : "));
  ASSERT_EQ(op.told.size(), 1u);
  const std::string& told = op.told[0];
  EXPECT_EQ(told.rfind("The merge stopped: ", 0), 0u) << told;
  // SQLite and the server word the reason differently, but either text must reach the operator.
  EXPECT_NE(told.find(server ? "read-only transaction" : "readonly database"), std::string::npos) << told;
  EXPECT_NE(told.find("\nNothing was merged: INTO holds no account of this run."), std::string::npos) << told;
}

TEST_F(MergeTest, ChartNumbersThatCannotBeWrittenStopTheRunAfterTheirAccount) {
  // A full disk under the chart-number file: its first line fails once the
  // first account is committed.
  std::filesystem::create_symlink("/dev/full", dir.File("chartno.csv"));
  AddFromPatient(AddFromAccount("FIRST"), {.chartno = "1"});
  AddFromPatient(AddFromAccount("SECOND"), {.chartno = "2"});
  Run();

  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  // The file is written after the commit, so the first account stays in INTO although its line is
  // lost. The second is not begun.
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 1);
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
  EXPECT_EQ(op.told, std::vector<std::string>{
                         "The merge stopped: The chart numbers of account 1 could not be written: cannot write the "
                         "chart-number file " + dir.File("chartno.csv") + ": No space left on device\n"
                         "INTO holds every account merged so far, account 1 included; the chart-number file lacks the "
                         "lines of that account."});
  EXPECT_TRUE(Logged("*** MERGE STOPPED : The chart numbers of account 1 could not be written"));
}

// Three accounts, the second and third in one transaction, and a
// chart-number file that may grow only by the lines of the first `taken`
// accounts (files may not pass 1 MB; the file starts just below): the stop
// names the account whose line failed, and whether later accounts lack
// theirs too.
struct CutShortCase {
  // In each case `taken` lines still fit, `unlisted` is the account whose line then fails, and
  // `after` is how the message ends.
  const char* name;
  size_t taken;
  int64_t unlisted;
  const char* after;
};

class ChartNumbersCutShortTest : public MergeTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(ChartNumbersCutShortTest, InATransactionNameTheAccountWhoseLineFailed) {
  const CutShortCase& c = GetParam();
  ctx().ChartMode = 2;  // the FROM chart number is kept: line "<n>,<n>"
  // The charts have one digit each, so the three lines are equally long and the room needed is
  // simply `taken` times the length of one line.
  for (const char* chart : {"1", "2", "3"}) AddFromPatient(AddFromAccount(), {.chartno = chart});
  const std::string path = dir.File("chartno.csv");
  constexpr off_t kLimit = 1 << 20;
  // Lengthens the file until just `taken` lines are left below the limit of 1048576 bytes: for one
  // line, the limit less the length of that line.
  ASSERT_EQ(::truncate(path.c_str(), kLimit - static_cast<off_t>(c.taken * ChartNumberLine("1", "1").size())), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with "File too large", which the merge can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The soft limit alone is lowered. The hard limit stays as it was, so the old value can be set
  // again afterwards.
  small.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Run();
  // Put back before any expectation runs, because the limit holds for every file the process
  // writes, not just this one.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 3);
  // The lines that fit were written in full and nothing of the next one, so the file ends exactly
  // at the limit.
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kLimit));
  const std::string account = std::to_string(c.unlisted);
  EXPECT_EQ(op.told, std::vector<std::string>{
                         "The merge stopped: The chart numbers of account " + account +
                         " could not be written: cannot write the chart-number file " + path +
                         ": File too large\nINTO holds every account merged so far, account " + account +
                         " included; the chart-number file lacks the lines of that account" + c.after});
}

// Accounts 2 and 3 share a transaction. With room for one line, account 2 fails and account 3 is
// already committed, so the message mentions later accounts; with room for two, account 3 fails
// and none comes after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChartNumbersCutShortTest,
    ::testing::Values(CutShortCase{"FirstOfTheTransaction", 1, 2, " and of the accounts merged after it."},
                      CutShortCase{"SecondOfTheTransaction", 2, 3, "."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MergeTest, ARunLogThatCannotBeWrittenKeepsTheMergeFromStarting) {
  // The log is the first thing to fail here, before any account, so unlike a broken chart-number
  // file it leaves INTO empty.
  std::filesystem::create_symlink("/dev/full", dir.File("run.log"));
  AddFromPatient(AddFromAccount(), {.chartno = "1"});
  Run();

  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  EXPECT_EQ(CountRows(into(), "ACCOUNT"), 0);
  EXPECT_EQ(op.told, std::vector<std::string>{"The merge stopped: cannot write the run log " + dir.File("run.log") +
                                              ": No space left on device\nNothing was merged: INTO holds no "
                                              "account of this run."});
}

TEST_F(MergeTest, ValuesFromTheDatabaseNeverBreakALineOfTheLogOrTheChartNumberFile) {
  ctx().ChartMode = 2;  // the FROM chart number is kept
  Choose({Task::Tier1, Task::ReportInfo});
  // A comma, a line break and the beginning of what looks like a time stamp: written as it stands,
  // this number would split a file line and forge a log line.
  AddFromPatient(AddFromAccount(), {.chartno = "1,2\n[09:0"});
  Run();

  EXPECT_EQ(outcome, TaskOutcome::Completed);
  const std::string log = ReadTextFile(dir.File("run.log"));
  EXPECT_TRUE(Logged(" 1,2\\n[09:0"));
  // The raw text is counted, as a line break let through would add a line that LogLines might take
  // for a real one.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(LogLines().size()));
  // Looks at the character after each line break; the last break ends the text and has none, which
  // the bound at + 1 < size allows for.
  for (size_t at = log.find('\n'); at + 1 < log.size(); at = log.find('\n', at + 1)) {
    EXPECT_EQ(log[at + 1], '[') << log;  // every line starts with its time stamp
  }
  // The comma makes the file put quotes around the number, and the line break is written as a
  // backslash and an n, so one patient stays one line of two fields.
  EXPECT_EQ(ChartFileLines(), std::vector<std::string>{"\"1,2\\n[09:0\",\"1,2\\n[09:0\""});
}

}  // namespace
}  // namespace tessel::test
