// Claims of moved patients: claim numbers from INTO's counter, duplicates of
// a matched patient, claim notes and treatment notes, the chart copies of
// claim treatments under TIER 3, office charges, and that nothing of one
// patient's claims becomes the owner of the next patient's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/merge/chart_fixture.h"

namespace tessel::test {
namespace {

// Defaults for a plain claim, so that a test names only the fields it is about. Designated
// initializers must keep the order of declaration, which matters when a field is added. The amount
// is in cents: 12345 appears in the log as 123.45.
struct ClaimFields {
  std::string number = "F00001";
  char type = 'P';
  long date = 20240301;
  std::string producer = "01";
  long amount = 12345;
};

// The two numbered fields get 7 and 8 rather than 0, so that a test can tell a kept field from a
// cleared one.
int64_t AddClaim(GenDB& db, int64_t patient, const ClaimFields& given) {
  Record claim(Kind::Claim);
  claim.Set(col::PCLM_PATID, patient);
  claim.Set(col::PCLM_CLAIMNO, given.number);
  claim.Set(col::PCLM_TYPE, given.type);
  claim.Set(col::PCLM_DATE, given.date);
  claim.Set(col::PCLM_PRODUCER, given.producer);
  claim.Set(col::PCLM_FIELD1, 7);
  claim.Set(col::PCLM_FIELD2, 8);
  claim.Set(col::PCLM_AMOUNT, given.amount);
  return Insert(db, claim);
}

// The defaults are the same for both databases, so a treatment added to each with no field named
// is a duplicate. A nonzero date in deleted marks the row as deleted, and chartLink is the number
// of a FROM chart treatment, with 0 for none.
struct TreatmentFields {
  std::string code = "01202";
  std::string status = "C";
  long date = 20240301;
  std::string tooth = "11";
  std::string surface = "MO";
  long deleted = 0;
  int64_t chartLink = 0;
  std::string fullProducer = "D01";
};

int64_t AddClaimTreatment(GenDB& db, int64_t claim, const TreatmentFields& given) {
  Record treatment(Kind::ClaimTreatment);
  treatment.Set(col::CTRT_PCLMID, claim);
  // The claim number is fixed and need not agree with the owning claim's. Log lines for duplicate
  // treatments therefore show F00001 even for claim K1, while a copied treatment must show the new
  // INTO number.
  treatment.Set(col::CTRT_CLAIMNO, "F00001");
  treatment.Set(col::CTRT_PRODUCER, "01");
  treatment.Set(col::CTRT_FULLPROD, given.fullProducer);
  treatment.Set(col::CTRT_DATE, given.date);
  treatment.Set(col::CTRT_STATUS, given.status);
  treatment.Set(col::CTRT_CODE, given.code);
  treatment.Set(col::CTRT_TOOTH, given.tooth);
  treatment.Set(col::CTRT_SURFACE, given.surface);
  // Each field holds 10 plus its column number, so a cleared field and one copied into the wrong
  // column both show.
  for (size_t i = col::CTRT_FIELD1; i <= col::CTRT_FIELD5; ++i) treatment.SetAt(i, int64_t{10} + static_cast<int64_t>(i));
  treatment.Set(col::CTRT_FEE, 5000);
  treatment.Set(col::CTRT_DEL_DATE, given.deleted);
  treatment.Set(col::ctrt_t2autodec, given.chartLink);
  return Insert(db, treatment);
}

int64_t AddClaimNote(GenDB& db, int64_t patient, int64_t claim, const std::string& text) {
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, patient);
  note.Set(col::PNOT_PCLMID, claim);
  note.Set(col::PNOT_TYPE, "CLM");
  note.Set(col::PNOT_DATE, 20240305);
  note.Set(col::PNOT_COMMENT, text);
  // A link that no claim note may bring along: the copy is expected with 0 here.
  note.Set(col::PNOT_N2AUTODEC, 77);
  return Insert(db, note);
}

// The owner is a claim treatment. A note for another kind of owner is added with claimTreatment 0
// and has its owner column set afterwards.
int64_t AddTreatmentNote(GenDB& db, int64_t claimTreatment, const std::string& text, int64_t chartLink = 0) {
  Record note(Kind::TreatmentNote);
  note.Set(col::TNOT_CTRTID, claimTreatment);
  note.Set(col::TNOT_FIELD1, 20240301);
  note.Set(col::TNOT_CODE, "101010");
  note.Set(col::TNOT_TEXT, text);
  note.Set(col::TNOT_N2AUTODEC, chartLink);
  return Insert(db, note);
}

// Adds to the chart fixture the means to set and read the claim counter and to list INTO's claim
// numbers. The counter must be set before Run(), which reads it when the first claim needs a
// number.
class ClaimsTest : public ChartMergeTest {
 protected:
  // INTO's SYSPARM row with this claim counter.
  void SetClaimCounter(const std::string& value) {
    Record parameters(Kind::SystemParameters);
    parameters.Set(col::SYS_LAST_CLMNO, value);
    // The merge uses row 1 of SYSPARM, so the insert has to receive number 1. An ASSERT leaves
    // only this helper and not the calling test, which goes on with the failure recorded.
    ASSERT_EQ(Insert(into(), parameters), 1);
  }
  std::string ClaimCounter() { return OneRow(into(), Kind::SystemParameters, "SYS_ID = 1").Text(col::SYS_LAST_CLMNO); }
  // The numbers come in the order the claims were written, INTO's own first, and not sorted by
  // number.
  std::vector<std::string> ClaimNumbers() {
    std::vector<std::string> numbers;
    for (const Record& claim : Rows(into(), Kind::Claim)) numbers.push_back(claim.Text(col::PCLM_CLAIMNO));
    return numbers;
  }
};

// From 000120 the three claims draw 121, 122 and 123. A2 has its number before it turns out to
// hold nothing, so 122 is spent without a row and the gap stays.
TEST_F(ClaimsTest, ClaimsAreNumberedFromTheIntoCounterAndAClaimWithNothingStillUsesANumber) {
  SetClaimCounter("000120");
  NewPatient();
  const int64_t first = AddClaim(from(), fromPatient, {.number = "A1"});
  AddClaimTreatment(from(), first, {});
  AddClaim(from(), fromPatient, {.number = "A2"});  // no treatment, no note: not copied
  const int64_t third = AddClaim(from(), fromPatient, {.number = "A3", .type = 'S'});
  AddClaimTreatment(from(), third, {.code = "11101"});
  Run();

  EXPECT_EQ(ClaimNumbers(), (std::vector<std::string>{"000121", "000123"}));
  EXPECT_EQ(ClaimCounter(), "000123");
  const auto claims = Rows(into(), Kind::Claim);
  const auto treatments = Rows(into(), Kind::ClaimTreatment);
  ASSERT_EQ(claims.size(), 2u);
  ASSERT_EQ(treatments.size(), 2u);
  EXPECT_EQ(claims[0].Long(col::PCLM_PATID), OneRow(into(), Kind::Patient, "1 = 1").Id());
  EXPECT_EQ(claims[0].Text(col::PCLM_PRODUCER), "05");
  EXPECT_EQ(claims[0].Long(col::PCLM_DATE), 20240301);
  EXPECT_EQ(claims[0].Long(col::PCLM_AMOUNT), 12345);
  EXPECT_EQ(claims[0].Long(col::PCLM_FIELD1), 7);  // type 'P' keeps its two fields
  EXPECT_EQ(claims[1].Long(col::PCLM_FIELD1), 0);  // type 'S' does not
  EXPECT_EQ(claims[1].Long(col::PCLM_FIELD2), 0);
  EXPECT_EQ(treatments[0].Long(col::CTRT_PCLMID), claims[0].Id());
  // A treatment repeats its claim's number in a column of its own, so both that and the link must
  // be rewritten to INTO's values.
  EXPECT_EQ(treatments[0].Text(col::CTRT_CLAIMNO), "000121");
  EXPECT_EQ(treatments[0].Text(col::CTRT_PRODUCER), "05");
  EXPECT_EQ(treatments[0].Text(col::CTRT_FULLPROD), "D05");
  EXPECT_EQ(treatments[1].Long(col::CTRT_PCLMID), claims[1].Id());
  EXPECT_EQ(treatments[1].Text(col::CTRT_CLAIMNO), "000123");
}

// The counter says 120, but 121 and 122 are taken, so the claim gets 123. Its FROM number, 000121,
// plays no part in the choice.
TEST_F(ClaimsTest, ANumberThatAnIntoClaimCarriesIsSkippedAndLogged) {
  SetClaimCounter("000120");
  const int64_t other = AddIntoPatient(AddIntoAccount("OTHER"), {.lname = "OTHER", .chartno = "000900"});
  AddClaim(into(), other, {.number = "000121"});
  AddClaim(into(), other, {.number = "000122"});
  AddClaim(into(), other, {.number = "12"});  // numbers of other shapes never meet the counter's
  NewPatient();
  AddClaimTreatment(from(), AddClaim(from(), fromPatient, {.number = "000121"}), {});
  Run();

  EXPECT_EQ(ClaimNumbers(), (std::vector<std::string>{"000121", "000122", "12", "000123"}));
  EXPECT_EQ(ClaimCounter(), "000123");
  // The prefix 000001 is the patient's new chart number; the range names the numbers passed over,
  // first and last.
  EXPECT_TRUE(Logged("000001 *** CLAIM NUMBERS IN USE : 000121 TO 000122 SKIPPED"));
}

// The numbers are looked up several at a time: a stretch in use longer than
// one lookup, and numbers in use between a patient's claims, are all passed.
TEST_F(ClaimsTest, StretchesOfNumbersInUseArePassedWhateverTheirLength) {
  SetClaimCounter("000100");
  const int64_t other = AddIntoPatient(AddIntoAccount("OTHER"), {.lname = "OTHER", .chartno = "000900"});
  std::vector<std::string> expected;
  for (int n = 101; n <= 140; ++n) {
    // The two gaps split the used numbers into stretches of 18 (101 to 118), 16 (120 to 135) and 4
    // (137 to 140).
    if (n == 119 || n == 136) continue;  // free: the first two claims take them
    expected.push_back("000" + std::to_string(n));
    AddClaim(into(), other, {.number = expected.back()});
  }
  NewPatient();
  for (const char* number : {"A", "B", "C"}) {
    AddClaimTreatment(from(), AddClaim(from(), fromPatient, {.number = number}), {});
  }
  Run();

  // A passes the first stretch and takes 119, B passes the second and takes 136, C passes the
  // third and takes 141, the first number beyond all of them. Each stretch is logged as one line,
  // even where it spans several lookups.
  for (const char* number : {"000119", "000136", "000141"}) expected.push_back(number);
  EXPECT_EQ(ClaimNumbers(), expected);
  EXPECT_EQ(ClaimCounter(), "000141");
  EXPECT_TRUE(Logged("000001 *** CLAIM NUMBERS IN USE : 000101 TO 000118 SKIPPED"));
  EXPECT_TRUE(Logged("000001 *** CLAIM NUMBERS IN USE : 000120 TO 000135 SKIPPED"));
  EXPECT_TRUE(Logged("000001 *** CLAIM NUMBERS IN USE : 000137 TO 000140 SKIPPED"));
}

// Empty text, letters and a negative number all count as 0, so the next claim is 000001. A short
// 42 is padded to 000043, and 999998 still leaves the last six-digit number.
TEST_F(ClaimsTest, CountersOfEveryShapeGiveSixDigitNumbers) {
  struct Case {
    std::string counter;
    std::string first;
  };
  const Case cases[] = {{"", "000001"}, {"ABC", "000001"}, {"42", "000043"}, {"-5", "000001"}, {"999998", "999999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    // The claim of the round before has to go, or its number would be in use and the three rounds
    // that expect 000001 would skip it.
    ASSERT_TRUE(into().dbExecute("DELETE FROM PATCLM")) << into().LastError();
    ASSERT_TRUE(into().dbExecute("DELETE FROM SYSPARM"));
    // SYS_ID is given outright, since a table may go on counting after a delete and the merge
    // looks for row 1.
    ASSERT_TRUE(into().dbExecute("INSERT INTO SYSPARM (SYS_ID, SYS_LAST_CLMNO) VALUES (1, ?)", {c.counter}));
    // FROM is filled in the first round only; later rounds merge the same patient and claim again.
    if (fromPatient == 0) {
      NewPatient();
      AddClaimTreatment(from(), AddClaim(from(), fromPatient, {}), {});
    }
    Choose({Task::Tier1, Task::Tier2});
    ctx().ChartMode = 2;  // the same patient again each time
    Run();
    EXPECT_EQ(ClaimNumbers(), std::vector<std::string>{c.first});
    EXPECT_EQ(ClaimCounter(), c.first);
  }
}

// Without SYSPARM row 1 the counter starts at 0 once for the whole run, not
// once per patient, and the first write makes the row.
TEST_F(ClaimsTest, WithoutTheCounterRowEveryPatientsClaimsGoOnFromTheLastNumber) {
  ASSERT_TRUE(into().dbExecute("DELETE FROM SYSPARM"));
  const int64_t other = AddIntoPatient(AddIntoAccount("OTHER"), {.lname = "OTHER", .chartno = "000900"});
  AddClaim(into(), other, {.number = "000003"});
  for (const char* lname : {"ADAMS", "BAKER", "CLARK"}) {
    const int64_t patient = AddFromPatient(AddFromAccount(lname), {.lname = lname, .chartno = lname});
    AddClaimTreatment(from(), AddClaim(from(), patient, {}), {});
  }
  Run();
  // ADAMS gets 1 and BAKER 2; CLARK finds 3 in use and gets 4. If the counter were read again for
  // each patient while its row was missing, all three would start at 1.
  EXPECT_EQ(ClaimNumbers(), (std::vector<std::string>{"000003", "000001", "000002", "000004"}));
  EXPECT_EQ(ClaimCounter(), "000004");
  EXPECT_TRUE(Logged("000003 *** CLAIM NUMBERS IN USE : 000003 TO 000003 SKIPPED"));
}

// When the numbers run out, the merge goes on: the claim and its treatment are reported and the
// rest of the run finishes.
TEST_F(ClaimsTest, WhenNoSixDigitNumberIsLeftTheClaimIsLoggedAndNotWritten) {
  SetClaimCounter("999990");
  // The last free numbers are in use: the first claim takes 999995, the
  // second finds none left.
  const int64_t other = AddIntoPatient(AddIntoAccount("OTHER"), {.lname = "OTHER", .chartno = "000900"});
  for (const char* number : {"999991", "999992", "999993", "999994", "999996", "999997", "999998", "999999"}) {
    AddClaim(into(), other, {.number = number});
  }
  NewPatient();
  AddClaimTreatment(from(), AddClaim(from(), fromPatient, {.number = "F6"}), {});
  AddClaimTreatment(from(), AddClaim(from(), fromPatient, {.number = "F7"}), {});
  Run();
  EXPECT_EQ(CountRows(into(), "PATCLM", "PCLM_CLAIMNO = '999995'"), 1);
  EXPECT_EQ(CountRows(into(), "PATCLM"), 9);
  EXPECT_EQ(CountRows(into(), "CLMTRT"), 1);
  // The counter stops at the highest six-digit number and neither wraps round to 000000 nor grows
  // a seventh digit.
  EXPECT_EQ(ClaimCounter(), "999999");
  // The claim never received an INTO number, so the line names it by its FROM number, F7.
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATCLM F7 : NO CLAIM NUMBER LEFT"));
  // The treatment of F7 counts as not written, so with the claim itself the operator's closing
  // message speaks of 2 records.
  EXPECT_EQ(ctx().Counters.Of(Kind::ClaimTreatment), (KindTally{.added = 1, .notWritten = 1}));
  ASSERT_FALSE(op.told.empty());
  EXPECT_EQ(op.told.back(), "Merge Completed!\n2 records were not written: the run log names each.");
}

// Treatments are compared first and a claim is judged by what is left. K1 has one known and one
// deleted treatment, so nothing remains and the whole claim is a duplicate; K2 keeps three of four
// and is copied with those; K3 has none at all.
TEST_F(ClaimsTest, AMatchedPatientsKnownTreatmentsAndClaimsAreDuplicates) {
  SetClaimCounter("000500");
  MatchedPatient();
  const int64_t intoClaim = AddClaim(into(), intoPatient, {.number = "000400"});
  // Code, date, producer, status, tooth and surface are the defaults, the same as those of K1's
  // first treatment.
  AddClaimTreatment(into(), intoClaim, {.code = "01202"});
  AddClaimTreatment(into(), intoClaim, {.code = "11101", .status = "Paid"});
  AddClaimTreatment(into(), intoClaim, {.code = "99999", .deleted = 20240101});  // deleted: matches nothing

  // All known: one like an INTO treatment, one deleted.
  const int64_t known = AddClaim(from(), fromPatient, {.number = "K1", .producer = "01", .amount = 19490});
  AddClaimTreatment(from(), known, {.code = "01202"});
  AddClaimTreatment(from(), known, {.code = "02142", .deleted = 20240102});
  const int64_t knownNote = AddClaimNote(from(), fromPatient, known, "a known claim's note is not copied");
  // Partly known: only the new treatment is copied.
  const int64_t partly = AddClaim(from(), fromPatient, {.number = "K2"});
  // INTO holds Paid and FROM holds P, which agree in the first character, so this is a duplicate;
  // the next line's C does not match and is copied.
  AddClaimTreatment(from(), partly, {.code = "11101", .status = "P"});  // the first status character counts
  AddClaimTreatment(from(), partly, {.code = "11101", .status = "C"});  // another status character
  AddClaimTreatment(from(), partly, {.code = "99999"});                 // only a deleted INTO one is like it
  AddClaimTreatment(from(), partly, {.code = "01202", .tooth = "12"});  // another tooth
  // Without treatments: a duplicate for a matched patient, notes or not.
  const int64_t bare = AddClaim(from(), fromPatient, {.number = "K3", .type = '\0'});
  const int64_t bareNote = AddClaimNote(from(), fromPatient, bare, "note");
  Run();

  const auto copied = Rows(into(), Kind::ClaimTreatment, "CTRT_PCLMID <> ?", {intoClaim});
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[0].Text(col::CTRT_STATUS), "C");
  EXPECT_EQ(copied[1].Text(col::CTRT_CODE), "99999");
  EXPECT_EQ(copied[2].Text(col::CTRT_TOOTH), "12");
  // K2 gets 501 although K1 came before it: a duplicate claim is recognised before a number is
  // drawn. That differs from a new patient's empty claim, which does use one up.
  EXPECT_EQ(ClaimNumbers(), (std::vector<std::string>{"000400", "000501"}));
  EXPECT_EQ(CountRows(into(), "PATNOTE"), 0);
  EXPECT_TRUE(Logged("F1 *** DUP TRT : 20240301 F00001 01202 D01 C 11 MO"));
  EXPECT_TRUE(Logged("F1 *** DUP CLM : 20240301 K1 01 P $   194.90"));
  EXPECT_TRUE(Logged("F1 *** DUP TRT : 20240301 F00001 11101 D01 P 11 MO"));
  // K3's type is the null character, which the log shows as a blank so that the columns after it
  // stay in line.
  EXPECT_TRUE(Logged("F1 *** DUP CLM : 20240301 K3 01   $   123.45"));
  EXPECT_TRUE(Logged("F1 *** NOTE LEFT OUT : PATNOTE " + std::to_string(knownNote) + " OF DUPLICATE CLM K1"));
  EXPECT_TRUE(Logged("F1 *** NOTE LEFT OUT : PATNOTE " + std::to_string(bareNote) + " OF DUPLICATE CLM K3"));
  // A note left behind with its duplicate claim is counted as left out, not as a duplicate, so
  // that the log and counters account for each FROM note.
  EXPECT_EQ(ctx().Counters.Of(Kind::PatientNote).leftOut, 2);
  EXPECT_EQ(ctx().Counters.Of(Kind::Claim), (KindTally{.added = 1, .duplicates = 2, .notWritten = 0}));
  // The two duplicates are K1's 01202 and K2's 11101. K1's deleted treatment appears in neither
  // number.
  EXPECT_EQ(ctx().Counters.Of(Kind::ClaimTreatment), (KindTally{.added = 3, .duplicates = 2, .notWritten = 0}));
}

// The copies follow the order of insertion: index 0 is status P, which keeps its fields, 1 is C
// and 2 the empty status, which both lose them. The fee is outside those five and survives.
TEST_F(ClaimsTest, ATreatmentWhoseStatusIsNotPendingLosesItsFiveFieldsAndADeletedOneStaysBehind) {
  NewPatient();
  const int64_t claim = AddClaim(from(), fromPatient, {});
  AddClaimTreatment(from(), claim, {.status = "P"});
  AddClaimTreatment(from(), claim, {.status = "C"});
  AddClaimTreatment(from(), claim, {.status = ""});
  AddClaimTreatment(from(), claim, {.deleted = 20240101});
  Run();

  const auto treatments = Rows(into(), Kind::ClaimTreatment);
  ASSERT_EQ(treatments.size(), 3u);
  for (size_t i = col::CTRT_FIELD1; i <= col::CTRT_FIELD5; ++i) {
    EXPECT_EQ(treatments[0].LongAt(i), 10 + static_cast<int64_t>(i)) << i;
    EXPECT_EQ(treatments[1].LongAt(i), 0) << i;
    EXPECT_EQ(treatments[2].LongAt(i), 0) << i;
  }
  EXPECT_EQ(treatments[1].Long(col::CTRT_FEE), 5000);
}

// A claim is worth copying for a new patient if it has a treatment or a note, so the second one
// arrives with its note alone.
TEST_F(ClaimsTest, ClaimNotesAndTreatmentNotesFollowTheirOwners) {
  NewPatient();
  const int64_t claim = AddClaim(from(), fromPatient, {});
  AddClaimNote(from(), fromPatient, claim, "claim note");
  AddClaimNote(from(), fromPatient, claim, "");  // a claim's note is copied even when empty
  const int64_t treatment = AddClaimTreatment(from(), claim, {});
  AddTreatmentNote(from(), treatment, "treatment note", 55);
  const int64_t notesOnly = AddClaim(from(), fromPatient, {.number = "N"});
  AddClaimNote(from(), fromPatient, notesOnly, "the only thing it has");
  Run();

  const auto claims = Rows(into(), Kind::Claim);
  ASSERT_EQ(claims.size(), 2u);
  const auto notes = Rows(into(), Kind::PatientNote);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].Text(col::PNOT_COMMENT), "claim note");
  EXPECT_EQ(notes[0].Long(col::PNOT_PCLMID), claims[0].Id());
  EXPECT_EQ(notes[0].Long(col::PNOT_PATID), claims[0].Long(col::PCLM_PATID));
  EXPECT_EQ(notes[0].Long(col::PNOT_N2AUTODEC), 0);
  EXPECT_EQ(notes[1].Text(col::PNOT_COMMENT), "");
  EXPECT_EQ(notes[2].Long(col::PNOT_PCLMID), claims[1].Id());
  const Record note = OneRow(into(), Kind::TreatmentNote, "1 = 1");
  EXPECT_EQ(note.Text(col::TNOT_TEXT), "treatment note");
  EXPECT_EQ(note.Long(col::TNOT_CTRTID), OneRow(into(), Kind::ClaimTreatment, "1 = 1").Id());
  // A treatment note has four owner columns and should fill one. Summing the other three checks
  // them together, as row numbers are not negative.
  EXPECT_EQ(note.Long(col::TNOT_RCLID) + note.Long(col::TNOT_PTXPID) + note.Long(col::TNOT_TTRTID), 0);
  EXPECT_EQ(note.Long(col::TNOT_N2AUTODEC), 0);  // no chart treatment, so no chart note
}

// Both ways into the chart are offered, a claim treatment's link to a status 2 row and a charted
// row with status 3, and both must stay shut without TIER 3.
TEST_F(ClaimsTest, WithoutTierThreeNoChartRowIsMadeAndTheLinkIsZero) {
  Choose({Task::Tier1, Task::Tier2});
  NewPatient();
  const int64_t procedure = AddProcedure(from(), "01202", 1, 0, 0);
  const int64_t chart = AddChartTreatment(from(), fromChart, procedure, 2);
  AddChartMark(from(), fromChart, chart);
  AddClaimTreatment(from(), AddClaim(from(), fromPatient, {}), {.chartLink = chart});
  AddChartTreatment(from(), fromChart, procedure, 3);
  Run();
  EXPECT_EQ(OneRow(into(), Kind::ClaimTreatment, "1 = 1").Long(col::ctrt_t2autodec), 0);
  for (const char* table : {"TREATME2", "GRAPHP2", "PROCEDU2", "DETAIL2"}) EXPECT_EQ(CountRows(into(), table), 0) << table;
}

// The chain is claim treatment, chart treatment, marks, and from the treatment's note to its chart
// note. Each INTO row must point to INTO's rows, so the steps run owner first: a copy needs the
// new number of the row it names.
TEST_F(ClaimsTest, UnderTierThreeAClaimTreatmentGetsItsChartCopyWithMarksAndNotes) {
  NewPatient();
  const int64_t fromProcedure = AddProcedure(from(), "01202", 1, 0, 0);
  // An extra procedure shifts INTO's numbering, so a FROM procedure number copied unchanged would
  // not pass for the mapped one.
  AddProcedure(into(), "XXXXX", 1, 0, 0);
  const int64_t intoProcedure = AddProcedure(into(), "01202", 1, 0, 0);
  const int64_t chart = AddChartTreatment(from(), fromChart, fromProcedure, 2);
  AddChartMark(from(), fromChart, chart, 21);
  AddChartMark(from(), fromChart + 1, chart, 22);  // another chart patient's mark: not this treatment's
  const int64_t treatment = AddClaimTreatment(from(), AddClaim(from(), fromPatient, {}), {.chartLink = chart});
  Record chartNote(Kind::ChartNote);
  chartNote.Set(col::NOTES2_Site, 77);
  chartNote.Set(col::NOTES2_PId, fromChart);
  // In a treatment's chart note this column holds the chart treatment's number, so the merge must
  // translate it to the copy's number instead of copying it as it stands.
  chartNote.Set(col::NOTES2_LTime, chart);
  chartNote.Set(col::NOTES2_ProvId, fromProvider);
  chartNote.Set(col::NOTES2_Text, "chart text");
  const int64_t fromChartNote = Insert(from(), chartNote);
  AddTreatmentNote(from(), treatment, "treatment note", fromChartNote);
  // The note itself is copied, but FROM has no chart note 9999, so the gap is logged and counted
  // as one chart note left out.
  const int64_t dangling = AddTreatmentNote(from(), treatment, "dangling", 9999);
  AddTreatmentNote(into(), 0, "INTO's own");  // the INTO note numbers differ from the chart treatments'
  Run();

  EXPECT_TRUE(Logged("000001 *** NO CHART NOTE : TXNOTE " + std::to_string(dangling) + " LINKS TO 9999"));
  EXPECT_EQ(ctx().Counters.Of(Kind::ChartNote), (KindTally{.added = 1, .leftOut = 1}));
  const Record intoTreatment = OneRow(into(), Kind::ClaimTreatment, "1 = 1");
  const Record copy = OneRow(into(), Kind::ChartTreatment, "1 = 1");
  ASSERT_TRUE(copy.valid());
  // The claim treatment and its chart copy name each other. Neither number is known until its row
  // is inserted, so one of the two has to be completed after the other is written.
  EXPECT_EQ(intoTreatment.Long(col::ctrt_t2autodec), copy.Id());
  EXPECT_EQ(copy.Long(col::TREATME2_VnxId), intoTreatment.Id());
  EXPECT_EQ(copy.Long(col::TREATME2_PId), IntoChart());
  EXPECT_EQ(copy.Long(col::TREATME2_CodeId), intoProcedure);
  EXPECT_EQ(copy.Long(col::TREATME2_ProvId), intoProvider);
  EXPECT_EQ(copy.Long(col::TREATME2_FIELD06), 0);
  EXPECT_EQ(copy.Long(col::TREATME2_Status), 2);
  EXPECT_EQ(copy.Long(col::TREATME2_Days), 20240101);
  EXPECT_EQ(copy.Text(col::TREATME2_Note), "note");
  // In FROM these columns hold 100 plus their number, and here they must arrive unchanged, unlike
  // the owner and link columns checked above.
  for (size_t i : {4u, 8u, 12u, 17u, 18u, 21u, 24u, 26u}) EXPECT_EQ(copy.LongAt(i), 100 + static_cast<int64_t>(i)) << i;

  const Record intoMark = OneRow(into(), Kind::ChartMark, "1 = 1");
  ASSERT_TRUE(intoMark.valid());
  EXPECT_NE(intoMark.Id(), 0);
  EXPECT_EQ(intoMark.Long(col::GRAPHP2_PId), IntoChart());
  EXPECT_EQ(intoMark.Long(col::GRAPHP2_TxId), copy.Id());
  EXPECT_EQ(intoMark.Long(col::GRAPHP2_Tooth), 21);
  EXPECT_EQ(intoMark.Long(col::GRAPHP2_X), 205);

  const Record note = OneRow(into(), Kind::TreatmentNote, "TNOT_TEXT = 'treatment note'");
  const Record intoChartNote = OneRow(into(), Kind::ChartNote, "1 = 1");
  ASSERT_TRUE(intoChartNote.valid());
  // With equal numbers the check two lines on could pass even if the chart note pointed to the
  // chart treatment instead of the treatment note.
  ASSERT_NE(note.Id(), copy.Id());
  EXPECT_EQ(note.Long(col::TNOT_N2AUTODEC), intoChartNote.Id());
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_VnxId), note.Id());
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_LTime), copy.Id());
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_PId), IntoChart());
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_ProvId), intoProvider);
  EXPECT_EQ(intoChartNote.Long(col::NOTES2_Site), 77);  // the site of a treatment's note is kept
  EXPECT_EQ(intoChartNote.Text(col::NOTES2_Text), "chart text");
}

// The two bad links differ: 4040 names no row at all, the other a real row of someone else's
// chart. Both claim treatments are still copied, with link 0, since only the chart part is in
// doubt.
TEST_F(ClaimsTest, AChartLinkThatNamesNoChartTreatmentOfThePatientMakesNoChartRowAndIsLogged) {
  NewPatient();
  const int64_t procedure = AddProcedure(from(), "01202", 1, 0, 0);
  const int64_t othersChart = AddChartTreatment(from(), fromChart + 9, procedure, 2);
  AddChartMark(from(), fromChart + 9, othersChart);
  const int64_t claim = AddClaim(from(), fromPatient, {});
  const int64_t dangling = AddClaimTreatment(from(), claim, {.chartLink = 4040});
  const int64_t others = AddClaimTreatment(from(), claim, {.chartLink = othersChart});
  Run();

  for (const Record& treatment : Rows(into(), Kind::ClaimTreatment)) EXPECT_EQ(treatment.Long(col::ctrt_t2autodec), 0);
  EXPECT_EQ(CountRows(into(), "TREATME2"), 0);
  EXPECT_EQ(CountRows(into(), "GRAPHP2"), 0);
  EXPECT_TRUE(Logged("000001 *** NO CHART TREATMENT : CLMTRT " + std::to_string(dangling) + " LINKS TO 4040"));
  EXPECT_TRUE(Logged("000001 *** NO CHART TREATMENT : CLMTRT " + std::to_string(others) + " LINKS TO " +
                     std::to_string(othersChart)));
}

TEST_F(ClaimsTest, AClaimThatCannotBeWrittenTakesItsNotesAndTreatmentsWithIt) {
  // The condition is tested by the database on the row being inserted, so only the claim with
  // amount 666 is refused and the second one shows that the merge carries on.
  RefuseInserts(into(), "PATCLM", "NEW.PCLM_AMOUNT = 666", "claim refused by test");
  NewPatient();
  const int64_t refused = AddClaim(from(), fromPatient, {.number = "R", .amount = 666});
  AddClaimNote(from(), fromPatient, refused, "note of the refused claim");
  AddTreatmentNote(from(), AddClaimTreatment(from(), refused, {}), "its treatment's note");
  AddClaimTreatment(from(), AddClaim(from(), fromPatient, {.number = "G"}), {.code = "11101"});
  Run();

  // The refused claim had already drawn 000001, so the next one is 000002; that drawn number is
  // also what the log line names.
  EXPECT_EQ(ClaimNumbers(), std::vector<std::string>{"000002"});
  const Record treatment = OneRow(into(), Kind::ClaimTreatment, "1 = 1");
  EXPECT_EQ(treatment.Text(col::CTRT_CODE), "11101");
  EXPECT_EQ(CountRows(into(), "PATNOTE"), 0);
  EXPECT_EQ(CountRows(into(), "TXNOTE"), 0);
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATCLM 000001 : "));
  // One record, not four: the claim alone failed to be written, while its treatment and two notes
  // were not tried and are counted as left out.
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!\n1 record was not written: the run log names each."});
  // What the refused claim held goes with it, each counted as left out.
  EXPECT_EQ(ctx().Counters.Of(Kind::ClaimTreatment), (KindTally{.added = 1, .leftOut = 1}));
  EXPECT_EQ(ctx().Counters.Of(Kind::PatientNote), (KindTally{.leftOut = 1}));
  EXPECT_EQ(ctx().Counters.Of(Kind::TreatmentNote), (KindTally{.leftOut = 1}));
}

// The merge keeps the current claim, plan and treatment in lists shared by all patients. The first
// patient leaves a claim and a plan in them, and the second has only rows that would pick up a
// stale owner from there.
TEST_F(ClaimsTest, NothingOfOnePatientsClaimsOrPlansOwnsTheNextPatientsRecords) {
  Choose({Task::Tier1, Task::Tier2});
  NewPatient();
  const int64_t claim = AddClaim(from(), fromPatient, {});
  AddClaimTreatment(from(), claim, {});
  Record plan(Kind::TreatmentPlan);
  plan.Set(col::PTXP_PATID, fromPatient);
  plan.Set(col::PTXP_TEXT, "TP1");
  const int64_t planId = Insert(from(), plan);
  Record planTreatment(Kind::PlanTreatment);
  planTreatment.Set(col::TTRT_TXPID, planId);
  Insert(from(), planTreatment);
  // The next patient has notes and a recall note only.
  const int64_t next = AddFromPatient(AddFromAccount("NEXT"), {.lname = "NEXT", .chartno = "F2"});
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, next);
  note.Set(col::PNOT_COMMENT, "the next patient's own note");
  Insert(from(), note);
  Record recall(Kind::Recall);
  recall.Set(col::PRCL_PATID, next);
  recall.Set(col::PRCL_DATE, 20250101);
  // Added without an owner and then tied to the recall by its text, because the helper can only
  // set a claim treatment as owner.
  AddTreatmentNote(from(), 0, "recall note");
  ASSERT_TRUE(from().dbExecute("UPDATE TXNOTE SET TNOT_RCLID = ? WHERE TNOT_TEXT = 'recall note'", {Insert(from(), recall)}));
  Run();

  const Record intoNext = OneRow(into(), Kind::Patient, "PAT_LNAME = 'NEXT'");
  // The first patient has no notes, so the rows read here and below can only be the second
  // patient's.
  const Record ownNote = OneRow(into(), Kind::PatientNote, "1 = 1");
  EXPECT_EQ(ownNote.Long(col::PNOT_PATID), intoNext.Id());
  EXPECT_EQ(ownNote.Long(col::PNOT_PCLMID), 0);
  const Record recallNote = OneRow(into(), Kind::TreatmentNote, "1 = 1");
  EXPECT_NE(recallNote.Long(col::TNOT_RCLID), 0);
  EXPECT_EQ(recallNote.Long(col::TNOT_CTRTID) + recallNote.Long(col::TNOT_PTXPID) + recallNote.Long(col::TNOT_TTRTID), 0);
  // The merge leaves no claim or plan record current behind it.
  for (RecordList* list : {&ctx().IntoPatClmInfo, &ctx().IntoClmTrtInfo, &ctx().IntoPatTxpInfo,
                           &ctx().IntoTxpTrtInfo, &ctx().IntoPatNoteInfo, &ctx().IntoTxNoteInfo}) {
    // A null pointer means that no record is current in the list, so a later step cannot take a
    // leftover number for its owner.
    EXPECT_EQ(list->GetCurrRecIdPtr(), nullptr) << Describe(list->kind()).name;
  }
}

struct ChargeFields {
  long date = 20240401;
  std::string description = "Missed appointment fee";
  std::string producer = "01";
};

// The flag is set so that its loss can be seen: the copy is expected with an empty one. The short
// text is the same for all charges, and so are the amounts.
int64_t AddCharge(GenDB& db, int64_t patient, const ChargeFields& given) {
  Record charge(Kind::OfficeCharge);
  charge.Set(col::POCH_PATID, patient);
  charge.Set(col::POCH_DATE, given.date);
  charge.Set(col::POCH_TEXT, "MISSED");
  charge.Set(col::POCH_DESCRIP, given.description);
  charge.Set(col::POCH_FLAG, 'Y');
  charge.Set(col::POCH_PRODUCER, given.producer);
  charge.Set(col::POCH_AMOUNT, 5000);
  return Insert(db, charge);
}

TEST_F(ClaimsTest, OfficeChargesOfANewPatientAreAllCopiedWithTheirProducerMapped) {
  NewPatient();
  AddCharge(from(), fromPatient, {});
  AddCharge(from(), fromPatient, {});  // the same again: no duplicate test for a new patient
  AddCharge(from(), fromPatient, {.producer = "09"});
  Run();
  const auto charges = Rows(into(), Kind::OfficeCharge);
  ASSERT_EQ(charges.size(), 3u);
  EXPECT_EQ(charges[0].Long(col::POCH_PATID), OneRow(into(), Kind::Patient, "1 = 1").Id());
  EXPECT_EQ(charges[0].Text(col::POCH_PRODUCER), "05");
  EXPECT_EQ(charges[0].Text(col::POCH_FLAG), "");
  EXPECT_EQ(charges[0].Text(col::POCH_TEXT), "MISSED");
  EXPECT_EQ(charges[0].Long(col::POCH_AMOUNT), 5000);
  // Producer 09 is outside the fixture's one mapping, D01 to D05, and such a charge arrives under
  // 99 instead of being dropped.
  EXPECT_EQ(charges[2].Text(col::POCH_PRODUCER), "99");
}

// Description and date must be equal to the letter. Read as a pattern, 'Late fee 10%' would match
// 'Late fee 10 percent' and 'Copy_of records' would match 'Copy of records', and both charges
// would be lost as false duplicates.
TEST_F(ClaimsTest, AMatchedPatientsChargeIsADuplicateOnlyWithTheSameDateAndDescriptionAsWritten) {
  MatchedPatient();
  for (const char* description : {"Missed appointment fee", "Late fee 10 percent", "Copy of records", "a\\b"}) {
    AddCharge(into(), intoPatient, {.description = description});
  }
  AddCharge(from(), fromPatient, {});                                            // duplicate
  AddCharge(from(), fromPatient, {.date = 20240402});                            // another date
  AddCharge(from(), fromPatient, {.description = "missed appointment fee"});     // another letter case
  AddCharge(from(), fromPatient, {.description = "Late fee 10%"});               // '%' is no wildcard
  AddCharge(from(), fromPatient, {.description = "Copy_of records"});            // nor is '_'
  AddCharge(from(), fromPatient, {.description = "a\\b"});                       // '\' is itself: duplicate
  Run();

  // INTO's own four charges have numbers 1 to 4, so anything above was copied; six FROM charges
  // less two duplicates leave four.
  const auto copied = Rows(into(), Kind::OfficeCharge, "POCH_ID > 4");
  ASSERT_EQ(copied.size(), 4u);
  EXPECT_EQ(copied[0].Long(col::POCH_DATE), 20240402);
  EXPECT_EQ(copied[1].Text(col::POCH_DESCRIP), "missed appointment fee");
  EXPECT_EQ(copied[2].Text(col::POCH_DESCRIP), "Late fee 10%");
  EXPECT_EQ(copied[3].Text(col::POCH_DESCRIP), "Copy_of records");
  EXPECT_TRUE(Logged("F1 *** DUP POCH : 20240401 MISSED Missed appointment fee"));
  // The log writes a backslash doubled: the stored text has one, and this literal stands for two.
  EXPECT_TRUE(Logged("F1 *** DUP POCH : 20240401 MISSED a\\\\b"));
}

// The counter is read once and then carried from patient to patient. On the
// server an account whose record is refused after its claims (the second
// transaction holds the second and third accounts) is merged again, and
// numbers its claims as if merged once.
TEST_F(ClaimsTest, TheCounterGoesOnFromPatientToPatientAndAnAccountMergedAgainNumbersAlike) {
  SetClaimCounter("000120");
  // Looked up with the first patient's numbers, passed by the third's.
  const int64_t other = AddIntoPatient(AddIntoAccount("OTHER"), {.lname = "OTHER", .chartno = "000900"});
  AddClaim(into(), other, {.number = "000123"});
  RefuseInserts(into(), "PATOCH", "TRUE", "refused by test");
  for (const std::string name : {"FIRST", "SECOND", "THIRD"}) {
    const int64_t patient = AddFromPatient(AddFromAccount(name), {.lname = name});
    AddClaimTreatment(from(), AddClaim(from(), patient, {.number = name}), {});
    // Only the last account has a charge, and it is refused after the claims are numbered, which
    // is what makes the server take the accounts back and merge them again.
    if (name == "THIRD") AddCharge(from(), patient, {});
  }
  Run();

  EXPECT_EQ(ClaimNumbers(), (std::vector<std::string>{"000123", "000121", "000122", "000124"}));
  // The counter row must agree with the last claim that stayed, so whatever the undone attempt had
  // drawn is given back.
  EXPECT_EQ(ClaimCounter(), "000124");
  EXPECT_TRUE(Logged("*** CLAIM NUMBERS IN USE : 000123 TO 000123 SKIPPED"));
  EXPECT_TRUE(Logged("*** NOT WRITTEN : PATOCH"));
}

}  // namespace
}  // namespace tessel::test
