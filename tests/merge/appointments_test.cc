// Appointments of moved patients: which book appointments move and with what
// status, producer and chair; the start time on INTO's unit grid; the INTO
// book's collisions and a matched patient's bookings; history appointments;
// rows INTO cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "merge/merge_driver.h"
#include "platform/records/record_list.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel::test {
namespace {

// The defaults describe a booked two-unit appointment that passes the fixture's booked date and
// uses the mapped producer and chair. A test names only the fields it is about, so changing a
// default shifts the expected rows and log texts of nearly every test below.
struct ApptFields {
  long date = 20250301;
  std::string time = "0900";
  char status = 'B';
  std::string producer = "D01";
  long chair = 3;
  long units = 2;
  long exclude = 0;
  long link = 0;
  std::string text1 = "Crown prep";
  std::string text2 = "Confirmed";
};

// Returns the new row's id, which the out-of-range test needs to overwrite a column afterwards
// with a value that a Record cannot carry.
int64_t AddAppt(GenDB& db, int64_t patient, const ApptFields& given) {
  Record appt(Kind::Appointment);
  appt.Set(col::PAPT_PATID, patient);
  appt.Set(col::PAPT_DATE, given.date);
  appt.Set(col::PAPT_TIME, given.time);
  appt.Set(col::PAPT_STATUS, given.status);
  appt.Set(col::PAPT_PRODUCER, given.producer);
  appt.Set(col::PAPT_CHAIR, given.chair);
  appt.Set(col::PAPT_UNITS, given.units);
  appt.Set(col::PAPT_TEXT1, given.text1);
  appt.Set(col::PAPT_EXCLUDE, given.exclude);
  appt.Set(col::PAPT_LINK, given.link);
  appt.Set(col::PAPT_TEXT2, given.text2);
  return Insert(db, appt);
}

// Producer H01 is absent from the fixture's ProdMap, so a visit that arrives with H01 shows that
// history keeps its code where a booked appointment would get D99.
int64_t AddVisit(GenDB& db, int64_t patient, long date, long chair = 4, long units = 3) {
  Record visit(Kind::HistoryAppointment);
  visit.Set(col::PHAP_PATID, patient);
  visit.Set(col::PHAP_DATE, date);
  visit.Set(col::PHAP_TIME, "1030");
  visit.Set(col::PHAP_STATUS, 'C');
  visit.Set(col::PHAP_PRODUCER, "H01");
  visit.Set(col::PHAP_CHAIR, chair);
  visit.Set(col::PHAP_UNITS, units);
  visit.Set(col::PHAP_TEXT1, "Scale and polish");
  return Insert(db, visit);
}

// Each test fills both practices, sets ctx() and only then calls Run(), because the merge works
// from the settings and rows present at that moment. The constructor gives settings under which a
// plain booking moves with status 'B'.
class AppointmentsTest : public MergeTest {
 protected:
  AppointmentsTest() {
    Choose({Task::Tier1, Task::Tier2});
    ctx().ApptBookedDate = 20250101;
    ctx().ApptAddBooked = 'Y';
    ctx().ApptStatus = 'W';
    // D01 becomes D05 and chair 3 becomes chair 5, so an INTO appointment meant to collide with a
    // default FROM one must be put in chair 5.
    ctx().ProdMap[0] = {"D01", "D05"};
    ctx().ChairMap[0] = {3, 5};
    // Ten-minute units in both practices unless a test says otherwise.
    ctx().FromUnits = {15, 10, 20190701};
    // The first number holds before the date and the second from that date on. {15, 10, 20190701}
    // therefore gives ten-minute units for the 2025 dates used here.
    ctx().IntoUnits = {15, 10, 20190701};
    fromPatient = AddFromPatient(AddFromAccount(), {.chartno = "F1"});
  }

  // INTO's book, also for another patient.
  int64_t IntoPatient() {
    // The patient is made on first use. A test that wants INTO's book filled calls this before
    // Run(); otherwise Copied() makes the patient after the merge, and the moved patient can still
    // get id 1 in an empty INTO.
    if (intoPatient == 0) intoPatient = AddIntoPatient(AddIntoAccount("OTHER", "ONE"), {.lname = "OTHER"});
    return intoPatient;
  }
  // Everything in INTO's book that is not the other patient's counts as copied. The tests index
  // the result in the order in which they added the FROM rows, so they depend on Rows keeping that
  // order.
  std::vector<Record> Copied() { return Rows(into(), Kind::Appointment, "PAPT_PATID <> ?", {IntoPatient()}); }

  int64_t fromPatient = 0;
  int64_t intoPatient = 0;
};

// The date limit is exclusive: with ApptBookedDate 20250101 the appointment of that day stays
// behind and the one of 20250102 moves. Of five rows, two arrive.
TEST_F(AppointmentsTest, OnlyAppointmentsAfterTheBookedDateAndNotExcludedMoveWithTheirCodesTranslated) {
  AddAppt(from(), fromPatient, {.date = 20250101});                                 // the booked date itself
  AddAppt(from(), fromPatient, {.date = 20250102, .link = 77});                     // the day after
  AddAppt(from(), fromPatient, {.date = 20250103, .exclude = 1});                   // excluded
  AddAppt(from(), fromPatient, {.date = 20240601});                                 // long past
  AddAppt(from(), fromPatient, {.date = 20250104, .producer = "D02", .chair = 6});  // neither mapped
  // Chair 5 must exist in INTO, or the mapped appointment would be reported as well and the last
  // expectation would fail.
  ASSERT_TRUE(into().dbExecute("INSERT INTO CHAIR (CHR_IDNO, CHR_NAME) VALUES (5, 'Five')"));
  Run();

  const auto copied = Copied();
  ASSERT_EQ(copied.size(), 2u);
  const Record& appt = copied[0];
  EXPECT_EQ(appt.Long(col::PAPT_PATID), 1);
  EXPECT_EQ(appt.Long(col::PAPT_DATE), 20250102);
  EXPECT_EQ(appt.Text(col::PAPT_TIME), "0900");
  EXPECT_EQ(appt.Char(col::PAPT_STATUS), 'B');
  EXPECT_EQ(appt.Text(col::PAPT_PRODUCER), "D05");
  EXPECT_EQ(appt.Long(col::PAPT_CHAIR), 5);
  EXPECT_EQ(appt.Long(col::PAPT_UNITS), 2);
  // The FROM row had link 77. The link is cleared on the way, not carried over as a number from
  // the other practice.
  EXPECT_EQ(appt.Long(col::PAPT_LINK), 0);
  EXPECT_EQ(appt.Text(col::PAPT_TEXT1), "Crown prep");
  EXPECT_EQ(appt.Text(col::PAPT_TEXT2), "Confirmed");
  // An unmapped producer is replaced by D99, whereas an unmapped chair keeps its number, here 6.
  EXPECT_EQ(copied[1].Text(col::PAPT_PRODUCER), "D99");
  EXPECT_EQ(copied[1].Long(col::PAPT_CHAIR), 6);
  // INTO has chair 5, not chair 6: the appointment keeps it, named.
  EXPECT_TRUE(Logged("000001 *** CHAIR NOT IN INTO : 6 : 20250104 0900 6 D99 Confirmed Crown prep"));
  EXPECT_FALSE(Logged("CHAIR NOT IN INTO : 5"));
}

// Only a booked appointment is affected, and only when ApptAddBooked is 'N': it then takes
// ApptStatus, or 'X' if ApptStatus is itself 'B'. Status 'C' passes through under both 'N' and
// 'Y'.
TEST_F(AppointmentsTest, TheBookedStatusFollowsApptAddBookedAndApptStatus) {
  struct Case {
    char addBooked;
    char apptStatus;
    char fromStatus;
    char intoStatus;
  };
  const Case cases[] = {
      {'N', 'W', 'B', 'W'}, {'N', 'B', 'B', 'X'},  // 'B' is no replacement
      {'N', 'W', 'C', 'C'}, {'Y', 'W', 'B', 'B'},
      {'Y', 'W', 'C', 'C'}, {'A', 'W', 'B', 'B'},  // any other value: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((std::string{c.addBooked, c.apptStatus, c.fromStatus}));
    // Each case gets its own pair of practices and its own context, so that exactly one
    // appointment is in INTO when OneRow reads it and no earlier case can cause a collision.
    TempDir caseDir;
    RecordingOperator caseOp;
    ContextBuilder practices(caseDir, caseOp);
    MergeContext& context = practices.ctx();
    context.Tasks.Set(Task::Tier2, true);
    context.ApptBookedDate = 20250101;
    context.ApptAddBooked = c.addBooked;
    context.ApptStatus = c.apptStatus;
    // The calls nest from the inside out: the account's id goes into the patient, and the
    // patient's id into the appointment.
    AddAppt(practices.from(),
            Insert(practices.from(), MakePatient({}, Insert(practices.from(), MakeAccount("A", "B")))),
            {.status = c.fromStatus});
    RunMerge(context);
    EXPECT_EQ(OneRow(practices.into(), Kind::Appointment, "1 = 1").Char(col::PAPT_STATUS), c.intoStatus);
  }
}

// The unit is chosen by the appointment's date: 15 minutes on 20250601, 10 minutes the day before.
// Not every odd time is moved: 1325 stays in the 15-minute book and 1322 in the 10-minute one. On
// 20250531 both practices use ten-minute units, yet 1325 becomes 1320, so equal units on the day
// do not exempt a time when the settings differ.
TEST_F(AppointmentsTest, WithOtherUnitsTheStartTimeMovesOntoTheIntoGridOfItsDate) {
  // INTO: 15-minute units from 20250601, 10-minute units before.
  ctx().IntoUnits = {10, 15, 20250601};
  struct Case {
    long date;
    std::string time;
    std::string intoTime;
  };
  const Case cases[] = {
      {20250601, "1310", "1315"}, {20250601, "1320", "1315"}, {20250601, "1340", "1345"},
      {20250601, "1350", "1345"}, {20250601, "1330", "1330"}, {20250601, "1325", "1325"},
      {20250531, "1325", "1320"}, {20250531, "1322", "1322"}, {20250531, "1350", "1350"},
  };
  long chair = 10;  // one chair each: no collisions
  for (const Case& c : cases) AddAppt(from(), fromPatient, {.date = c.date, .time = c.time, .chair = chair++});
  Run();

  const auto copied = Copied();
  ASSERT_EQ(copied.size(), std::size(cases));
  for (size_t i = 0; i < copied.size(); ++i) {
    SCOPED_TRACE(cases[i].time);
    EXPECT_EQ(copied[i].Text(col::PAPT_TIME), cases[i].intoTime);
    EXPECT_EQ(copied[i].Char(col::PAPT_STATUS), 'B');
  }
  // The adjustment line shows the new time first and the old one last. It names producer D01 as
  // FROM has it, although D01 is mapped, while the CAN'T ADD lines of other tests show D05.
  EXPECT_TRUE(Logged("000001 APPT TIME ADJUSTED : 20250601 1315 10 D01 Confirmed Crown prep, ORG TIME: 1310"));
  // This is the seventh case, and chairs count up from 10, which gives chair 16.
  EXPECT_TRUE(Logged("000001 APPT TIME ADJUSTED : 20250531 1320 16 D01 Confirmed Crown prep, ORG TIME: 1325"));
  EXPECT_FALSE(Logged("ORG TIME: 1330"));
}

// 0915 is not on a ten-minute grid, but with equal settings it is left alone. INTO's appointment
// runs from 0910 to 0930, so the collision is still found, and its log line carries no original
// time.
TEST_F(AppointmentsTest, WithEqualUnitsNoTimeChangesAndNoOriginalTimeIsLogged) {
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0915"});
  AddAppt(into(), IntoPatient(), {.date = 20250301, .time = "0910", .chair = 5});
  Run();
  const Record appt = Copied().at(0);
  EXPECT_EQ(appt.Text(col::PAPT_TIME), "0915");
  EXPECT_TRUE(Logged("000001 CAN'T ADD APPT : 20250301 0915 5 D05 Confirmed Crown prep"));
  EXPECT_FALSE(Logged("ORG TIME"));
}

// The collision is tested at the adjusted time, but the row is stored at the original one. 0920
// would move to 0915, which lies inside INTO's 0900 to 0930, so the row goes in at 0920 with
// status 'W'. An appointment that starts exactly when another ends does not collide.
TEST_F(AppointmentsTest, ABookingThatCollidesInIntoIsAddedWithTheReplacementStatusAtItsOwnTime) {
  ctx().IntoUnits = {10, 15, 20190701};
  // INTO's chair 5 (FROM chair 3): 0900 for two 15-minute units, to 0930.
  AddAppt(into(), IntoPatient(), {.date = 20250301, .time = "0900", .chair = 5});
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0920", .units = 1});  // collides, moves to 0915
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0930", .units = 1});  // starts as INTO's ends
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0850", .chair = 4});  // another chair
  AddAppt(from(), fromPatient, {.date = 20250302, .time = "0900"});              // another day
  Run();

  const auto copied = Copied();
  ASSERT_EQ(copied.size(), 4u);
  EXPECT_EQ(copied[0].Text(col::PAPT_TIME), "0920");
  EXPECT_EQ(copied[0].Char(col::PAPT_STATUS), 'W');
  EXPECT_EQ(copied[0].Long(col::PAPT_LINK), 0);
  // The log gives the time that was tried, 0915, and the stored time after ORG TIME. No separate
  // adjustment line is written, since the move did not take place.
  EXPECT_TRUE(Logged("000001 CAN'T ADD APPT : 20250301 0915 5 D05 Confirmed Crown prep, ORG TIME: 0920"));
  EXPECT_FALSE(Logged("APPT TIME ADJUSTED : 20250301 0915"));
  for (size_t i = 1; i < copied.size(); ++i) EXPECT_EQ(copied[i].Char(col::PAPT_STATUS), 'B') << i;
  EXPECT_EQ(copied[3].Text(col::PAPT_TIME), "0900");
}

// The length comes from INTO's unit: two units of 15 minutes run to 0930 and catch 0920, while
// units of ten minutes would end at 0920 and only touch it.
TEST_F(AppointmentsTest, CollisionsAreMeasuredInIntoUnitsAndAgainstAppointmentsAddedBefore) {
  // Equal settings, 15-minute units: INTO's 0900 for two units ends at 0930.
  ctx().FromUnits = {15, 15, 0};
  ctx().IntoUnits = {15, 15, 0};
  AddAppt(into(), IntoPatient(), {.date = 20250301, .time = "0900", .chair = 5});
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0920", .chair = 3});
  AddAppt(from(), fromPatient, {.date = 20250302, .time = "1000", .chair = 3});
  // The 1000 appointment was added earlier in the same run and lasts until 1030. The check must
  // therefore see rows the merge itself has just written; the first of the two keeps 'B' and the
  // later one gets 'W'.
  AddAppt(from(), fromPatient, {.date = 20250302, .time = "1015", .chair = 3});  // meets the one before
  Run();
  const auto copied = Copied();
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[0].Char(col::PAPT_STATUS), 'W');
  EXPECT_EQ(copied[1].Char(col::PAPT_STATUS), 'B');
  EXPECT_EQ(copied[2].Char(col::PAPT_STATUS), 'W');
  EXPECT_TRUE(Logged("000001 CAN'T ADD APPT : 20250302 1015 5 D05 Confirmed Crown prep"));
}

// A conflict here means the same date, time and units for the matched patient. It is only
// reported: INTO's booking is in chair 1 and the new one goes to chair 5, so no chair collision
// arises and both keep 'B'.
TEST_F(AppointmentsTest, AMatchedPatientsSameBookingInAnotherChairIsLoggedAndAddedBesideIt) {
  ctx().MergePatients = 'Y';
  const int64_t matchedInto = AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  AddAppt(into(), matchedInto, {.date = 20250301, .time = "0900", .chair = 1});
  AddAppt(into(), matchedInto, {.date = 20250302, .time = "0900", .chair = 1, .units = 4});
  AddAppt(from(), fromPatient, {.date = 20250301, .time = "0900"});  // same date, time and units
  // Two units against INTO's four make this a different booking, so no conflict is logged for
  // 20250302.
  AddAppt(from(), fromPatient, {.date = 20250302, .time = "0900"});  // other units
  Run();

  EXPECT_EQ(CountRows(into(), "PATAPT", "PAPT_PATID = " + std::to_string(matchedInto)), 4);
  EXPECT_EQ(CountRows(into(), "PATAPT", "PAPT_STATUS = 'B'"), 4);
  EXPECT_TRUE(Logged("F1 *** APPT CONFLICT : 20250301 0900 5 D05 Confirmed Crown prep"));
  EXPECT_FALSE(Logged("APPT CONFLICT : 20250302"));
  EXPECT_FALSE(Logged("CAN'T ADD"));
}

// Neither the booked date nor an identical visit in INTO holds history back. The visit of 20200101
// ends up there twice, and the one from 2010 comes along too.
TEST_F(AppointmentsTest, HistoryAppointmentsAreCopiedWholeAlsoWhenIntoHoldsThemAlready) {
  ctx().MergePatients = 'Y';
  const int64_t matchedInto = AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  AddVisit(into(), matchedInto, 20200101);
  AddVisit(from(), fromPatient, 20200101);
  AddVisit(from(), fromPatient, 20100101);
  Run();

  const auto visits = Rows(into(), Kind::HistoryAppointment);
  ASSERT_EQ(visits.size(), 3u);
  // Row 0 is INTO's own visit, so the copied ones start at 1.
  for (size_t i = 1; i < visits.size(); ++i) {
    EXPECT_EQ(visits[i].Long(col::PHAP_PATID), matchedInto);
    EXPECT_EQ(visits[i].Text(col::PHAP_TIME), "1030");
    EXPECT_EQ(visits[i].Char(col::PHAP_STATUS), 'C');
    EXPECT_EQ(visits[i].Text(col::PHAP_PRODUCER), "H01");
    EXPECT_EQ(visits[i].Long(col::PHAP_CHAIR), 4);
    EXPECT_EQ(visits[i].Long(col::PHAP_UNITS), 3);
    EXPECT_EQ(visits[i].Text(col::PHAP_TEXT1), "Scale and polish");
  }
  EXPECT_EQ(visits[1].Long(col::PHAP_DATE), 20200101);
  EXPECT_EQ(visits[2].Long(col::PHAP_DATE), 20100101);
}

// Values can fail at two points. A FROM value beyond 16 bits, such as 70000 or -40000, is refused
// on reading and logged by row id; a chair that grows too large through the map, 8 to 40000, is
// refused on writing and logged by date and time. Neither stops the rows after it.
TEST_F(AppointmentsTest, RowsIntoCannotHoldOrPlaceAreLoggedAndTheRestMoves) {
  // The FROM columns are widened first so that the database accepts the oversized values that the
  // updates below store.
  WidenColumn(from(), "PATAPT", "PAPT_CHAIR", "INTEGER");
  WidenColumn(from(), "PATAPT", "PAPT_UNITS", "INTEGER");
  WidenColumn(from(), "PATHAPT", "PHAP_CHAIR", "INTEGER");
  // A record holds 16 bits: the values beyond go in by hand.
  const auto set = [&](const char* sql, int64_t id) { ASSERT_TRUE(from().dbExecute(from().Prefixed(sql), {id})); };
  ctx().ChairMap[1] = {8, 40000};
  ctx().IntoUnits = {10, 15, 20190701};
  const int64_t wideChair = AddAppt(from(), fromPatient, {.date = 20250301});
  set("UPDATE %sPATAPT SET PAPT_CHAIR = 70000 WHERE PAPT_ID = ?", wideChair);
  AddAppt(from(), fromPatient, {.date = 20250302, .chair = 8});  // mapped beyond the column
  const int64_t wideUnits = AddAppt(from(), fromPatient, {.date = 20250303});
  set("UPDATE %sPATAPT SET PAPT_UNITS = 70000 WHERE PAPT_ID = ?", wideUnits);
  AddAppt(from(), fromPatient, {.date = 20250304, .time = "915"});                  // no place in the book
  AddAppt(from(), fromPatient, {.date = 20250305, .time = "9:50", .status = 'C'});  // not booked: as it is
  AddAppt(from(), fromPatient, {.date = 20250306, .time = "0950"});
  const int64_t wideVisit = AddVisit(from(), fromPatient, 20200101);
  set("UPDATE %sPATHAPT SET PHAP_CHAIR = -40000 WHERE PHAP_ID = ?", wideVisit);
  AddVisit(from(), fromPatient, 20200102);
  Run();

  const auto copied = Copied();
  ASSERT_EQ(copied.size(), 3u);
  // A booked time that is not four digits cannot be placed, so the appointment keeps its text and
  // gets the replacement status. The one with status 'C' is not placed at all and keeps both time
  // and status.
  EXPECT_EQ(copied[0].Text(col::PAPT_TIME), "915");
  EXPECT_EQ(copied[0].Char(col::PAPT_STATUS), 'W');
  EXPECT_EQ(copied[1].Text(col::PAPT_TIME), "9:50");
  EXPECT_EQ(copied[1].Char(col::PAPT_STATUS), 'C');
  EXPECT_EQ(copied[2].Text(col::PAPT_TIME), "0945");
  EXPECT_TRUE(Logged("000001 *** NOT READ : PATAPT " + std::to_string(wideChair) + " : PAPT_CHAIR OUT OF RANGE"));
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATAPT 20250302 0900 : chair 40000 out of range"));
  EXPECT_TRUE(Logged("000001 *** NOT READ : PATAPT " + std::to_string(wideUnits) + " : PAPT_UNITS OUT OF RANGE"));
  EXPECT_TRUE(Logged("000001 CAN'T ADD APPT : 20250304 915 5 D05 Confirmed Crown prep"));
  EXPECT_TRUE(Logged("000001 *** NOT READ : PATHAPT " + std::to_string(wideVisit) + " : PHAP_CHAIR OUT OF RANGE"));
  EXPECT_EQ(OneRow(into(), Kind::HistoryAppointment, "1 = 1").Long(col::PHAP_DATE), 20200102);
  // The three are the unreadable chair, the chair mapped to 40000 and the unreadable units. The
  // "915" row does not count, since it was written. With the one visit this makes the 4 in the
  // closing message.
  EXPECT_EQ(ctx().Counters.Of(Kind::Appointment).notWritten, 3);
  EXPECT_EQ(ctx().Counters.Of(Kind::HistoryAppointment).notWritten, 1);
  ASSERT_FALSE(op.told.empty());
  EXPECT_EQ(op.told.back(), "Merge Completed!\n4 records were not written: the run log names each.");
}

// A refusal by the database itself costs only that row: the next appointment and the history visit
// still arrive.
TEST_F(AppointmentsTest, AnAppointmentIntoRefusesIsLoggedAndTheOthersFollow) {
  RefuseInserts(into(), "PATAPT", "NEW.PAPT_DATE = 20250301", "no appointment");
  AddAppt(from(), fromPatient, {.date = 20250301});
  AddAppt(from(), fromPatient, {.date = 20250302});
  AddVisit(from(), fromPatient, 20200101);
  Run();
  EXPECT_EQ(OneRow(into(), Kind::Appointment, "1 = 1").Long(col::PAPT_DATE), 20250302);
  EXPECT_EQ(CountRows(into(), "PATHAPT"), 1);
  // The line's start and the database's message are looked for separately, so the test does not
  // depend on the wording between them.
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATAPT 20250301 0900 : "));
  EXPECT_TRUE(Logged("no appointment"));
}

// Choosing Tier1 alone replaces the constructor's choice. History appointments belong to the
// second tier as well, so both tables stay empty.
TEST_F(AppointmentsTest, WithoutTierTwoNoAppointmentMoves) {
  Choose({Task::Tier1});
  AddAppt(from(), fromPatient, {});
  AddVisit(from(), fromPatient, 20200101);
  Run();
  EXPECT_EQ(CountRows(into(), "PATAPT"), 0);
  EXPECT_EQ(CountRows(into(), "PATHAPT"), 0);
}

// The collision query must search by both date and chair. Without that index it would read the
// whole book for an appointment, which the absence of SCAN rules out.
TEST_F(AppointmentsTest, TheBookIsReadThroughItsDateAndChairIndex) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  const std::string plan = QueryPlan(into(), TimeConflictSql(into()), {int64_t{20250301}, int64_t{5}});
  EXPECT_NE(plan.find("SEARCH PATAPT USING INDEX"), std::string::npos) << plan;
  EXPECT_NE(plan.find("(PAPT_DATE=? AND PAPT_CHAIR=?)"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

}  // namespace
}  // namespace tessel::test
