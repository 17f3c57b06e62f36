// Recalls of moved patients: code translation, codes to check, duplicates of a
// matched patient, and the recall notes.
#include <gtest/gtest.h>

#include <string>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// Checks how the recalls of a moved patient and their notes arrive in INTO. The free functions
// insert rows straight into either practice, and the fixture supplies the recall codes of both
// sides and one FROM patient. Each test then adds recalls, calls Run, and compares the INTO rows
// and the log. A recall must be inserted before its notes, since AddRecallNote needs the id that
// AddRecall returns.
void AddRecallCode(GenDB& db, const std::string& code, int kind1, int kind2) {
  Record rc(Kind::RecallCode);
  rc.Set(col::RCOD_CODE, code);
  rc.Set(col::RCOD_KIND1, kind1);
  rc.Set(col::RCOD_KIND2, kind2);
  Insert(db, rc);
}

// The flag and both sent dates are filled so that a test can see them reset to 'N' and 0, while
// the interval of 6 must survive. The default producer D01 is the one the fixture maps to D05.
int64_t AddRecall(GenDB& db, int64_t patient, const std::string& code, long date, const std::string& note,
                  const std::string& producer = "D01") {
  Record recall(Kind::Recall);
  recall.Set(col::PRCL_PATID, patient);
  recall.Set(col::PRCL_CODE, code);
  recall.Set(col::PRCL_DATE, date);
  recall.Set(col::PRCL_PRODUCER, producer);
  recall.Set(col::PRCL_NOTE, note);
  recall.Set(col::PRCL_FLAG, 'Y');
  recall.Set(col::PRCL_SENT1, 20240101);
  recall.Set(col::PRCL_SENT2, 20240202);
  recall.Set(col::PRCL_INTERVAL, 6);
  return Insert(db, recall);
}

// The two link fields, TNOT_CTRTID and TNOT_N2AUTODEC, get values that must come out as 0, and the
// plain fields get 11, 12 and 13, all different so that a mix-up between columns would show.
int64_t AddRecallNote(GenDB& db, int64_t recall, const std::string& text) {
  Record note(Kind::TreatmentNote);
  note.Set(col::TNOT_RCLID, recall);
  note.Set(col::TNOT_CTRTID, 5);  // a stray owner link is never carried over
  note.Set(col::TNOT_FIELD1, 11);
  note.Set(col::TNOT_FIELD2, 12);
  note.Set(col::TNOT_CODE, "CD");
  note.Set(col::TNOT_FIELD3, 13);
  note.Set(col::TNOT_TEXT, text);
  note.Set(col::TNOT_N2AUTODEC, 99);
  return Insert(db, note);
}

// Holds code pairs that each call for another rule: RC and RCA share kinds 1/1, REC and RE share
// 1/2, Q is the same on both sides, and X1 has kinds 2/2 in FROM but 9/9 in INTO. Changing a kind
// here moves a case of the first test to another rule.
class RecallsTest : public MergeTest {
 protected:
  RecallsTest() {
    ctx().ProdMap[0] = {"D01", "D05"};
    AddRecallCode(from(), "RC", 1, 1);
    AddRecallCode(from(), "REC", 1, 2);
    AddRecallCode(from(), "X1", 2, 2);
    AddRecallCode(from(), "Q", 3, 3);
    AddRecallCode(into(), "RCA", 1, 1);
    AddRecallCode(into(), "RE", 1, 2);
    AddRecallCode(into(), "X1", 9, 9);  // same code, other kind
    AddRecallCode(into(), "Q", 3, 3);
    fromPatient = AddFromPatient(AddFromAccount(), {});
  }
  int64_t fromPatient = 0;
};

TEST_F(RecallsTest, CodesBecomeTheIntoCodeOfTheSameKindOrAreMarkedForChecking) {
  struct Case {
    std::string code;
    std::string note;
    std::string intoCode;
    std::string intoNote;
  };
  // The separator and X1 add four characters, so 45 gives 49 and 46 would give 50. In the second
  // case the code still becomes CHK, but the note stays as it was, without the FROM code.
  const std::string room45(45, 'n');
  const std::string room46(46, 'n');
  const Case cases[] = {
      {"Q", "", "Q", ""},                              // same code, same kind
      {"RC", "", "RCA", ""},                           // FROM code is the start of the INTO code
      {"REC", "", "RE", ""},                           // INTO code is the start of the FROM code
      {"X1", "", "X1", "CHECK CODE"},                  // INTO code of another kind only
      {"X1", "call first", "CHK", "call first, X1"},   // a note gets the FROM code
      {"X1", room45, "CHK", room45 + ", X1"},          // 49 characters fit
      {"X1", room46, "CHK", room46},                   // 50 would not
      {"ZZ", "", "ZZ", "CHECK CODE"},                  // unknown in FROM
  };
  long date = 20250101;
  // Each recall gets its own date, 20250101 to 20250108, so none can pass for a duplicate of
  // another and row i in INTO can be tied to case i. More than 31 cases would run past the end of
  // the month.
  for (const Case& c : cases) AddRecall(from(), fromPatient, c.code, date++, c.note);
  Choose({Task::Tier1, Task::ReportInfo});
  Run();

  const auto recalls = Rows(into(), Kind::Recall);
  ASSERT_EQ(recalls.size(), std::size(cases));
  for (size_t i = 0; i < recalls.size(); ++i) {
    SCOPED_TRACE(cases[i].code + " / " + cases[i].note);
    EXPECT_EQ(recalls[i].Text(col::PRCL_CODE), cases[i].intoCode);
    EXPECT_EQ(recalls[i].Text(col::PRCL_NOTE), cases[i].intoNote);
    EXPECT_EQ(recalls[i].Long(col::PRCL_DATE), 20250101 + static_cast<long>(i));
    EXPECT_EQ(recalls[i].Text(col::PRCL_PRODUCER), "D05");
    EXPECT_EQ(recalls[i].Char(col::PRCL_FLAG), 'N');
    EXPECT_EQ(recalls[i].Long(col::PRCL_SENT1), 0);
    EXPECT_EQ(recalls[i].Long(col::PRCL_SENT2), 0);
    EXPECT_EQ(recalls[i].Long(col::PRCL_INTERVAL), 6);
    // INTO starts without patients, so the moved patient gets id 1.
    EXPECT_EQ(recalls[i].Long(col::PRCL_PATID), 1);
  }
  EXPECT_TRUE(Logged("000001 RECALLS : X1 CHECK CODE"));
  EXPECT_TRUE(Logged("000001 RECALLS : CHK call first, X1"));
  // A code translated by kind needs no checking, so it leaves no line even with ReportInfo on.
  EXPECT_FALSE(Logged("RECALLS : RCA"));
}

TEST_F(RecallsTest, RecallNotesFollowTheirRecall) {
  const int64_t first = AddRecall(from(), fromPatient, "Q", 20250101, "");
  const int64_t second = AddRecall(from(), fromPatient, "Q", 20250202, "");
  // Two notes on one recall and one on the other, so that filing all notes under the first or the
  // last recall would fail.
  AddRecallNote(from(), first, "note one");
  AddRecallNote(from(), first, "note two");
  AddRecallNote(from(), second, "note three");
  Run();

  const auto recalls = Rows(into(), Kind::Recall);
  ASSERT_EQ(recalls.size(), 2u);
  const auto notes = Rows(into(), Kind::TreatmentNote);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].Long(col::TNOT_RCLID), recalls[0].Id());
  EXPECT_EQ(notes[1].Long(col::TNOT_RCLID), recalls[0].Id());
  EXPECT_EQ(notes[2].Long(col::TNOT_RCLID), recalls[1].Id());
  EXPECT_EQ(notes[2].Text(col::TNOT_TEXT), "note three");
  for (const Record& note : notes) {
    EXPECT_EQ(note.Long(col::TNOT_CTRTID), 0);
    EXPECT_EQ(note.Long(col::TNOT_FIELD1), 11);
    EXPECT_EQ(note.Long(col::TNOT_FIELD2), 12);
    EXPECT_EQ(note.Text(col::TNOT_CODE), "CD");
    EXPECT_EQ(note.Long(col::TNOT_FIELD3), 13);
    EXPECT_EQ(note.Long(col::TNOT_N2AUTODEC), 0);
  }
}

TEST_F(RecallsTest, AMatchedPatientsRecallOnTheSameDateForTheSameProducerIsADuplicateWhoseNotesStillMove) {
  ctx().MergePatients = 'Y';
  const int64_t intoPatient = AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  // The code is OTHER while the FROM recall has Q, so the match must rest on date and producer
  // alone. The producer is D05 because the comparison is made after D01 has been mapped.
  const int64_t intoRecall = AddRecall(into(), intoPatient, "OTHER", 20250101, "", "D05");
  const int64_t duplicate = AddRecall(from(), fromPatient, "Q", 20250101, "");
  AddRecall(from(), fromPatient, "Q", 20250101, "", "D02");  // another producer
  AddRecall(from(), fromPatient, "Q", 20250303, "");          // another date
  AddRecallNote(from(), duplicate, "keep me");
  Run();

  // One recall was there and two are new. D02 is not in the producer map and its recall is the one
  // expected under D99; the recall of 20250303 differs by date.
  EXPECT_EQ(CountRows(into(), "PATRCL"), 3);
  EXPECT_EQ(CountRows(into(), "PATRCL", "PRCL_PRODUCER = 'D99'"), 1);
  EXPECT_EQ(CountRows(into(), "PATRCL", "PRCL_DATE = 20250303"), 1);
  const Record note = OneRow(into(), Kind::TreatmentNote, "1 = 1");
  // The duplicate itself is not written, so its note must hang on the recall that INTO already
  // had.
  EXPECT_EQ(note.Long(col::TNOT_RCLID), intoRecall);
  EXPECT_EQ(note.Text(col::TNOT_TEXT), "keep me");
  EXPECT_TRUE(Logged("*** DUP RECALL : Q 20250101 D05"));
}

TEST_F(RecallsTest, ARecallThatCannotBeAddedTakesItsNotesWithIt) {
  // The condition refuses only the first date, so one run shows both a failed insert and the
  // recall after it still going through.
  RefuseInserts(into(), "PATRCL", "NEW.PRCL_DATE = 20250101", "no recall");
  const int64_t refused = AddRecall(from(), fromPatient, "Q", 20250101, "");
  const int64_t accepted = AddRecall(from(), fromPatient, "Q", 20250202, "");
  AddRecallNote(from(), refused, "orphan");
  AddRecallNote(from(), accepted, "kept");
  Run();

  // The filter lets every row through, so this looks at whatever notes exist: only the note of the
  // accepted recall may be there, as the other would have no owner to point to.
  const Record note = OneRow(into(), Kind::TreatmentNote, "1 = 1");
  EXPECT_EQ(note.Text(col::TNOT_TEXT), "kept");
  EXPECT_EQ(note.Long(col::TNOT_RCLID), OneRow(into(), Kind::Recall, "1 = 1").Id());
  EXPECT_TRUE(Logged("*** NOT WRITTEN : PATRCL : "));
  EXPECT_TRUE(Logged("no recall"));
}

}  // namespace
}  // namespace tessel::test
