// Patient notes of moved patients, their duplicates for matched patients, and
// the chart notes that follow them under TIER 3.
#include <gtest/gtest.h>

#include <string>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

// The note columns that tests vary. The defaults make a dated GEN note with no claim, no due date
// and no chart link, so a test names only what matters to it.
struct NoteFields {
  std::string text;
  long date = 20240101;
  std::string type = "GEN";
  long due = 0;
  std::string display{};
  int64_t chartLink = 0;
  int64_t claim = 0;
};

int64_t AddNote(GenDB& db, int64_t patient, const NoteFields& given) {
  Record note(Kind::PatientNote);
  note.Set(col::PNOT_PATID, patient);
  note.Set(col::PNOT_PCLMID, given.claim);
  note.Set(col::PNOT_TYPE, given.type);
  note.Set(col::PNOT_DATE, given.date);
  // The fixed values here and below differ from one another (3, 4, 5, 'a', 'b'), so a merge that
  // drops or swaps one of these columns shows up when the copy is compared.
  note.Set(col::PNOT_FIELD1, 3);
  note.Set(col::PNOT_FIELD2, 4);
  note.Set(col::PNOT_COMMENT, given.text);
  note.Set(col::PNOT_FLAG1, 'a');
  note.Set(col::PNOT_SHORT, "SHORT");
  note.Set(col::PNOT_DUEDATE, given.due);
  note.Set(col::PNOT_FLAG2, 'b');
  note.Set(col::PNOT_FIELD3, 5);
  note.Set(col::PNOT_N2AUTODEC, given.chartLink);
  note.Set(col::PNOT_DISPTYPE, given.display);
  return Insert(db, note);
}

// A FROM chart note with every column set to something of its own.
int64_t AddChartNote(GenDB& db, long site, int64_t provider, int64_t backLink, const std::string& text) {
  Record chart(Kind::ChartNote);
  // Starts at 1 to leave the id column to the insert. Each non-text column gets 100 plus its
  // index, so column 13 holds 113 and a value landing in the wrong column is recognisable.
  for (size_t i = 1; i < chart.size(); ++i) {
    if (chart.table().columns[i].type != ColumnType::Text) chart.SetAt(i, int64_t{100} + static_cast<int64_t>(i));
  }
  // These named columns must be set after the loop, which would otherwise overwrite the numeric
  // ones with filler. The chart patient column keeps its filler unless a test updates it.
  chart.Set(col::NOTES2_Site, site);
  chart.Set(col::NOTES2_ProvId, provider);
  chart.Set(col::NOTES2_VnxId, backLink);
  chart.Set(col::NOTES2_Text, text);
  chart.Set(col::NOTES2_Kind, "K");
  return Insert(db, chart);
}

class NotesTest : public MergeTest {
 protected:
  // Every test starts with one FROM patient, chart number F1, in an otherwise empty pair of
  // practices. ChartNotesTest relies on F1 to tie its chart patient to this one.
  NotesTest() { fromPatient = AddFromPatient(AddFromAccount(), {.chartno = "F1"}); }
  int64_t fromPatient = 0;
};

TEST_F(NotesTest, NotesAreCopiedExceptEmptyOnesAndClaimNotes) {
  // The chart link of 8 is there to be dropped: without TIER 3 the copy is expected to hold 0.
  AddNote(from(), fromPatient, {.text = "first", .due = 20250101, .display = "P", .chartLink = 8});
  AddNote(from(), fromPatient, {.text = ""});
  AddNote(from(), fromPatient, {.text = "a claim's note", .claim = 3});
  AddNote(from(), fromPatient, {.text = "second"});
  Run();

  const auto notes = Rows(into(), Kind::PatientNote);
  ASSERT_EQ(notes.size(), 2u);
  const Record& note = notes[0];
  // INTO starts without patients, so the moved patient gets id 1.
  EXPECT_EQ(note.Long(col::PNOT_PATID), 1);
  EXPECT_EQ(note.Long(col::PNOT_PCLMID), 0);
  EXPECT_EQ(note.Text(col::PNOT_TYPE), "GEN");
  EXPECT_EQ(note.Long(col::PNOT_DATE), 20240101);
  EXPECT_EQ(note.Long(col::PNOT_FIELD1), 3);
  EXPECT_EQ(note.Long(col::PNOT_FIELD2), 4);
  EXPECT_EQ(note.Text(col::PNOT_COMMENT), "first");
  EXPECT_EQ(note.Char(col::PNOT_FLAG1), 'a');
  EXPECT_EQ(note.Text(col::PNOT_SHORT), "SHORT");
  EXPECT_EQ(note.Long(col::PNOT_DUEDATE), 20250101);
  EXPECT_EQ(note.Char(col::PNOT_FLAG2), 'b');
  EXPECT_EQ(note.Long(col::PNOT_FIELD3), 5);
  EXPECT_EQ(note.Long(col::PNOT_N2AUTODEC), 0);
  EXPECT_EQ(note.Char(col::PNOT_DISPTYPE), 'P');
  EXPECT_EQ(notes[1].Text(col::PNOT_COMMENT), "second");
}

// Seven FROM notes go in: two are duplicates, one is empty and four are copied. Each copied one
// differs from an INTO note in just one of text, type, date or display type, which shows that all
// four take part in the comparison.
TEST_F(NotesTest, AMatchedPatientsNoteThatIntoHasInAnyLetterCaseIsADuplicate) {
  ctx().MergePatients = 'Y';
  // Both sides use the default account name. The chart numbers differ, F1 against 000500, and the
  // patients are still expected to match.
  const int64_t intoPatient = AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  AddNote(into(), intoPatient, {.text = "Hello There"});
  // A display type of one space here must equal the empty one in FROM, while 'X' must not.
  AddNote(into(), intoPatient, {.text = "due note", .due = 20250505, .display = " "});
  AddNote(from(), fromPatient, {.text = "HELLO THERE"});                         // duplicate
  AddNote(from(), fromPatient, {.text = "hello elsewhere"});                     // other text
  AddNote(from(), fromPatient, {.text = "Hello There", .type = "MED"});          // other type
  AddNote(from(), fromPatient, {.text = "Hello There", .date = 20240102});       // other date
  AddNote(from(), fromPatient, {.text = "due note", .due = 20250505});           // blank display type
  AddNote(from(), fromPatient, {.text = "due note", .due = 20250505, .display = "X"});
  AddNote(from(), fromPatient, {.text = ""});
  Run();

  // Ids 1 and 2 are the notes the test put into INTO itself, so anything above them came from the
  // merge.
  const auto copied = Rows(into(), Kind::PatientNote, "PNOT_ID > 2");
  ASSERT_EQ(copied.size(), 4u);
  EXPECT_EQ(copied[0].Text(col::PNOT_COMMENT), "hello elsewhere");
  EXPECT_EQ(copied[1].Text(col::PNOT_TYPE), "MED");
  EXPECT_EQ(copied[2].Long(col::PNOT_DATE), 20240102);
  EXPECT_EQ(copied[3].Char(col::PNOT_DISPTYPE), 'X');
  for (const Record& note : copied) EXPECT_EQ(note.Long(col::PNOT_PATID), intoPatient);
  // The logged text keeps the FROM note's capitals, not those of the INTO note it matched.
  EXPECT_TRUE(Logged("*** DUP NOTE : 20240101 GEN HELLO THERE"));
  EXPECT_TRUE(Logged("*** DUP NOTE : 20240101 GEN due note"));
}

TEST_F(NotesTest, ADuplicateLineShowsTheFirstFiftyCharacters) {
  ctx().MergePatients = 'Y';
  // 54 characters: the log line must hold the 50 letters and stop before TAIL, although the whole
  // text is what makes the notes duplicates.
  const std::string text = std::string(50, 'a') + "TAIL";
  AddNote(into(), AddIntoPatient(AddIntoAccount(), {.chartno = "000500"}), {.text = text});
  AddNote(from(), fromPatient, {.text = text});
  Run();
  EXPECT_TRUE(Logged("*** DUP NOTE : 20240101 GEN " + std::string(50, 'a')));
  EXPECT_FALSE(Logged("TAIL"));
}

// Adds what chart notes need under TIER 3: a provider on each side joined by a code mapping, a
// custom site and a FROM chart patient. The base constructor has already added patient F1.
class ChartNotesTest : public NotesTest {
 protected:
  ChartNotesTest() {
    Choose({Task::Tier1, Task::Tier3, Task::ReportInfo});
    // FROM code D01 stands for INTO code D05, so a copied chart note must end up with the id of
    // the D05 provider.
    ctx().ProdMap[0] = {"D01", "D05"};
    ctx().IntoSites[0] = ChartSite{.name = "Lab", .siteId1 = 73, .siteId2 = 2000, .fromSiteId1 = 74, .fromSiteId2 = 2001};
    Record fromProvider(Kind::ChartProvider);
    fromProvider.Set(col::PROVIDE2_CODE, "D01");
    fromProviderId = Insert(from(), fromProvider);
    Record intoProvider(Kind::ChartProvider);
    intoProvider.Set(col::PROVIDE2_CODE, "D05");
    // This filler row takes the first id, so the D05 provider gets 2 while D01 has 1 in FROM. A
    // provider id copied across unmapped would therefore fail the test.
    Insert(into(), Record(Kind::ChartProvider));  // the INTO ids differ from FROM's
    intoProviderId = Insert(into(), intoProvider);
    Record chartPatient(Kind::ChartPatient);
    chartPatient.Set(col::PATIENT2_ChartId, "F1");
    fromChartPatient = Insert(from(), chartPatient);
  }
  int64_t fromProviderId = 0, intoProviderId = 0, fromChartPatient = 0;
};

TEST_F(ChartNotesTest, AChartNoteIsCopiedUnderTheNewChartPatientAndLinkedBothWays) {
  // The back link is 0, so only the patient note's own link can lead to this chart note.
  const int64_t fromChart = AddChartNote(from(), 5, fromProviderId, 0, "chart text");
  AddNote(from(), fromPatient, {.text = "note", .chartLink = fromChart});
  Run();

  const Record note = OneRow(into(), Kind::PatientNote, "1 = 1");
  const Record chart = OneRow(into(), Kind::ChartNote, "1 = 1");
  ASSERT_TRUE(chart.valid());
  EXPECT_EQ(note.Long(col::PNOT_N2AUTODEC), chart.Id());
  EXPECT_EQ(chart.Long(col::NOTES2_VnxId), note.Id());
  EXPECT_EQ(chart.Long(col::NOTES2_PId), OneRow(into(), Kind::ChartPatient, "1 = 1").Id());
  EXPECT_EQ(chart.Long(col::NOTES2_ProvId), intoProviderId);
  EXPECT_EQ(chart.Long(col::NOTES2_Site), 5);
  EXPECT_EQ(chart.Text(col::NOTES2_Text), "chart text");
  EXPECT_EQ(chart.Text(col::NOTES2_Kind), "K");
  // Columns that need no translation must arrive with their filler intact, for instance 113 in
  // column 13.
  for (size_t i : {2u, 4u, 5u, 6u, 7u, 8u, 13u, 14u}) EXPECT_EQ(chart.LongAt(i), 100 + static_cast<int64_t>(i)) << i;
  // These two are expected to be zeroed in the copy instead of carried over.
  EXPECT_EQ(chart.Long(col::NOTES2_FIELD10), 0);
  EXPECT_EQ(chart.Long(col::NOTES2_FIELD11), 0);
}

// The link is tried as a chart note id. When no such row exists, a chart note of the same chart
// patient that points back at the note is taken instead. Chart note 1 keeps a filler chart patient
// and is still copied, so a direct link does not depend on the patient.
TEST_F(ChartNotesTest, TheChartNoteIsFoundByItsLinkOrByItsBackLinkOnly) {
  const int64_t noLink = AddNote(from(), fromPatient, {.text = "no link"});
  const int64_t linked = AddNote(from(), fromPatient, {.text = "linked", .chartLink = 1});
  // No chart note has id 555 or 556. The first note can still be reached through a back link, the
  // second cannot.
  const int64_t backLinked = AddNote(from(), fromPatient, {.text = "back linked", .chartLink = 555});
  const int64_t dangling = AddNote(from(), fromPatient, {.text = "dangling", .chartLink = 556});
  // FROM chart note 1 is the linked one; the second is reached only through
  // its back link; the third points back at a note without a link, which
  // never looks for a chart note. A chart note of another chart patient that
  // points back the same way (a treatment's note numbered alike) is not the
  // note's.
  ASSERT_EQ(AddChartNote(from(), 5, 0, linked, "for linked"), 1);
  // Inserted ahead of the right one, so a search by back link alone that took the first hit would
  // pick the wrong row.
  const int64_t others = AddChartNote(from(), 5, 0, backLinked, "another chart patient's");
  const int64_t own = AddChartNote(from(), 5, 0, backLinked, "for back linked");
  AddChartNote(from(), 5, 0, noLink, "for no link");
  // Both rows start with the same filler chart patient. The updates give one to F1's chart patient
  // and the other to a different id, which is all that separates them.
  ASSERT_TRUE(from().dbExecute("UPDATE NOTES2 SET NOTES2_PId = ? WHERE NOTES2_AutoDec = ?", {fromChartPatient, own}));
  ASSERT_TRUE(from().dbExecute("UPDATE NOTES2 SET NOTES2_PId = ? WHERE NOTES2_AutoDec = ?", {fromChartPatient + 1, others}));
  Run();

  const auto charts = Rows(into(), Kind::ChartNote);
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(charts[0].Text(col::NOTES2_Text), "for linked");
  EXPECT_EQ(charts[1].Text(col::NOTES2_Text), "for back linked");
  EXPECT_EQ(OneRow(into(), Kind::PatientNote, "PNOT_COMMENT = 'back linked'").Long(col::PNOT_N2AUTODEC), charts[1].Id());
  EXPECT_EQ(OneRow(into(), Kind::PatientNote, "PNOT_COMMENT = 'dangling'").Long(col::PNOT_N2AUTODEC), 0);
  EXPECT_TRUE(Logged("000001 *** NO CHART NOTE : PATNOTE " + std::to_string(dangling) + " LINKS TO 556"));
  // Only the dangling link counts as left out. The two chart notes that no patient note reaches
  // are neither copied nor counted.
  EXPECT_EQ(ctx().Counters.Of(Kind::ChartNote), (KindTally{.added = 2, .leftOut = 1}));
  EXPECT_EQ(outcome, TaskOutcome::Completed);
}

TEST_F(ChartNotesTest, CustomSitesAreMappedAndOtherSitesKept) {
  struct Case {
    long site;
    long intoSite;
  };
  // 74 and 2001 are the FROM ids of the configured site and become its INTO ids, 73 and 2000. 75
  // and 2005 have no mapping and fall back to 1000, while 5 and 83 pass through unchanged.
  const Case cases[] = {{74, 73}, {2001, 2000}, {75, 1000}, {2005, 1000}, {5, 5}, {83, 83}};
  for (const Case& c : cases) {
    const int64_t chart = AddChartNote(from(), c.site, 0, 0, "site " + std::to_string(c.site));
    AddNote(from(), fromPatient, {.text = "note", .chartLink = chart});
  }
  Run();
  const auto charts = Rows(into(), Kind::ChartNote);
  ASSERT_EQ(charts.size(), std::size(cases));
  // Results are paired with cases by position, so this also expects chart notes to be copied in
  // the order of their patient notes.
  for (size_t i = 0; i < charts.size(); ++i) EXPECT_EQ(charts[i].Long(col::NOTES2_Site), cases[i].intoSite) << i;
  EXPECT_TRUE(Logged("CHART NOTES : 75 MAPPED TO 1000"));
}

TEST_F(ChartNotesTest, WithoutTierThreeNoChartNoteIsMade) {
  // Replaces the constructor's choice, which had TIER 3 on. The patient note must still be copied
  // even though its chart note is not.
  Choose({Task::Tier1});
  const int64_t chart = AddChartNote(from(), 5, 0, 0, "x");
  AddNote(from(), fromPatient, {.text = "note", .chartLink = chart});
  Run();
  EXPECT_EQ(CountRows(into(), "PATNOTE"), 1);
  EXPECT_EQ(CountRows(into(), "NOTES2"), 0);
}

}  // namespace
}  // namespace tessel::test
