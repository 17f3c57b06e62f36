// Alerts and medical history of moved patients: alert codes translated or
// left to check, a matched patient's medical record slot by slot, and under
// TIER 3 the chart alerts with their definitions.
#include "transfer/alerts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {
namespace {

using Codes = std::array<std::string, 5>;
// Position i of a Codes value belongs to column i here, both when a record is written and when it
// is read back, so this order is the slot order the tests speak of.
constexpr std::array<col::Medical, 5> kSlots = {col::MED_CODE1, col::MED_CODE2, col::MED_CODE3, col::MED_CODE4,
                                                col::MED_CODE5};

// Level 2 and flag Y are the same for each definition, so that a definition added to INTO can be
// checked for carrying both over.
void AddAlertDef(GenDB& db, const std::string& code, const std::string& desc) {
  Record def(Kind::AlertDefinition);
  def.Set(col::ALRT_CODE, code);
  def.Set(col::ALRT_DESC, desc);
  def.Set(col::ALRT_LEVEL, 2);
  def.Set(col::ALRT_FLAG, 'Y');
  Insert(db, def);
}

int64_t AddMedical(GenDB& db, int64_t patient, const Codes& codes, const std::string& note) {
  Record medical(Kind::Medical);
  medical.Set(col::MED_PATID, patient);
  for (size_t i = 0; i < kSlots.size(); ++i) medical.Set(kSlots[i], codes[i]);
  // The date and the physician are fixed values that play no part in translating codes; the tests
  // use them to see that the rest of the record is copied unchanged.
  medical.Set(col::MED_UPDATED, 20240101);
  medical.Set(col::MED_NOTE, note);
  medical.Set(col::MED_PHYSICIAN, "Dr. Adams");
  return Insert(db, medical);
}

Codes CodesOf(const Record& medical) {
  Codes codes;
  for (size_t i = 0; i < kSlots.size(); ++i) codes[i] = medical.Text(kSlots[i]);
  return codes;
}

// The brackets keep empty slots visible, so that a code in the wrong slot differs from the right
// one: [ALP][CHK][][][] is not [ALP][][CHK][][].
std::string Joined(const Codes& codes) {
  std::string text;
  for (const std::string& code : codes) text += "[" + code + "]";
  return text;
}

// Sets up alert definitions in which each code stands for one relation between the two practices.
// PEN has its text under another code, DIA and ASM agree, HBP means something else in INTO, and
// PAC and LAT exist in FROM alone. INTO starts with four definitions, which the tests use as the
// base for their row counts.
class AlertsTest : public MergeTest {
 protected:
  AlertsTest() {
    // Without Tier3 chart alerts stay behind, so these tests see medical records alone;
    // ChartAlertsTest chooses again with it.
    Choose({Task::Tier1, Task::Tier2, Task::ReportInfo});
    AddAlertDef(from(), "PEN", "Penicillin allergy");
    AddAlertDef(from(), "DIA", "Diabetes");
    AddAlertDef(from(), "HBP", "High blood pressure");
    AddAlertDef(from(), "PAC", "Pacemaker");
    AddAlertDef(from(), "ASM", "Asthma");
    AddAlertDef(from(), "LAT", "Latex allergy");
    AddAlertDef(into(), "ALP", "PENICILLIN ALLERGY");  // same text, other case and code
    AddAlertDef(into(), "DIA", "Diabetes type 2");     // same code, FROM text begins it
    AddAlertDef(into(), "HBP", "Heart bypass");        // same code, other meaning
    AddAlertDef(into(), "ASM", "Asthma");
    fromAccount = AddFromAccount();
  }
  int64_t fromAccount = 0;
};

// Two definitions are the same when their texts are equal without regard to case, or when their
// codes are equal and one text begins the other. An empty text begins any text, so X with no text
// is the same as X with "Anything". A trailing space counts as a difference, and under different
// codes a common beginning is not enough.
TEST(SameAlertDefTest, EqualTextsOrEqualCodesWithOneTextBeginningTheOther) {
  struct Case {
    const char* fromCode;
    const char* fromDesc;
    const char* intoCode;
    const char* intoDesc;
    bool same;
  };
  const Case cases[] = {
      {"PEN", "Penicillin allergy", "ALP", "PENICILLIN ALLERGY", true},
      {"DIA", "Diabetes", "DIA", "Diabetes type 2", true},
      {"dia", "Diabetes type 2", "DIA", "DIABETES", true},
      {"DIA", "Diabetes", "DIB", "Diabetes type 2", false},
      {"HBP", "High blood pressure", "HBP", "Heart bypass", false},
      {"X", "", "X", "Anything", true},
      {"X", "", "Y", "", true},
      {"X", "Asthma", "Y", "Asthma ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameAlertDef(c.fromCode, c.fromDesc, c.intoCode, c.intoDesc), c.same)
        << c.fromCode << " " << c.fromDesc << " / " << c.intoCode << " " << c.intoDesc;
  }
}

// A code whose definition has an INTO counterpart is replaced by the INTO code in the same slot.
// The others become CHK, and the FROM code is added to the note behind a comma, or without one
// when the note is empty. For the first case PEN becomes ALP, DIA stays, and HBP and PAC turn into
// CHK with the note "note,HBP,PAC".
TEST_F(AlertsTest, AnAddedPatientsCodesBecomeTheIntoCodesOrCheckWithTheFromCodeInTheNote) {
  struct Case {
    Codes codes;
    std::string note;
    Codes intoCodes;
    std::string intoNote;
  };
  // The pair brackets the limit of the note. When the code does not fit, the slot still becomes
  // CHK but the note stays as it was, without a cut-off code.
  const std::string room250(250, 'n');
  const std::string room251(251, 'n');
  const Case cases[] = {
      {{"PEN", "DIA", "HBP", "PAC", ""}, "note", {"ALP", "DIA", "CHK", "CHK", ""}, "note,HBP,PAC"},
      {{"", "HBP", "", "", "ASM"}, "", {"", "CHK", "", "", "ASM"}, "HBP"},
      {{"ZZZ", "", "", "", ""}, room250, {"CHK", "", "", "", ""}, room250 + ",ZZZ"},  // 254 characters fit
      {{"ZZZ", "", "", "", ""}, room251, {"CHK", "", "", "", ""}, room251},           // 255 would not
  };
  for (const Case& c : cases) {
    // The address difference is the index of the case, which gives the patients the first names P0
    // to P3 and keeps them distinct.
    AddMedical(from(), AddFromPatient(fromAccount, {.fname = "P" + std::to_string(&c - cases)}), c.codes, c.note);
  }
  Run();

  const auto records = Rows(into(), Kind::Medical);
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(Joined(cases[i].codes));
    EXPECT_EQ(Joined(CodesOf(records[i])), Joined(cases[i].intoCodes));
    EXPECT_EQ(records[i].Text(col::MED_NOTE), cases[i].intoNote);
    // INTO starts without patients here, so the four added ones get the numbers 1 to 4 in the
    // order of the cases.
    EXPECT_EQ(records[i].Long(col::MED_PATID), static_cast<int64_t>(i) + 1);
    EXPECT_EQ(records[i].Long(col::MED_UPDATED), 20240101);
    EXPECT_EQ(records[i].Text(col::MED_PHYSICIAN), "Dr. Adams");
  }
  // The note is logged each time it grows, once after HBP and once more after PAC.
  EXPECT_TRUE(Logged("000001 PAT MED : CHK note,HBP"));
  EXPECT_TRUE(Logged("000001 PAT MED : CHK note,HBP,PAC"));
  // With AddAlerts left unset no definition is copied: the four from the constructor remain.
  EXPECT_EQ(CountRows(into(), "ALERTCD"), 4);
}

// Five codes show the outcomes. PEN has a counterpart and becomes ALP. HBP is taken in INTO by
// another meaning and ZZZ has no definition in FROM, so both become CHK. PAC and LAT are free in
// INTO, so their definitions are added and the codes kept.
TEST_F(AlertsTest, WithAddAlertsACodeFreeInIntoIsAddedOnceAndKeptAndATakenCodeIsChecked) {
  ctx().AddAlerts = true;
  AddMedical(from(), AddFromPatient(fromAccount, {.fname = "ONE"}), {"PEN", "HBP", "PAC", "ZZZ", "LAT"}, "");
  // The second patient uses PAC again and must find the definition added for the first one.
  AddMedical(from(), AddFromPatient(fromAccount, {.fname = "TWO"}), {"PAC", "", "", "", ""}, "");
  Run();

  const auto records = Rows(into(), Kind::Medical);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Joined(CodesOf(records[0])), Joined({"ALP", "CHK", "PAC", "CHK", "LAT"}));
  EXPECT_EQ(records[0].Text(col::MED_NOTE), "HBP,ZZZ");
  EXPECT_EQ(Joined(CodesOf(records[1])), Joined({"PAC", "", "", "", ""}));
  const Record added = OneRow(into(), Kind::AlertDefinition, "ALRT_CODE = 'PAC'");
  EXPECT_EQ(added.Text(col::ALRT_DESC), "Pacemaker");
  EXPECT_EQ(added.Long(col::ALRT_LEVEL), 2);
  EXPECT_EQ(added.Char(col::ALRT_FLAG), 'Y');
  // Four definitions to begin with plus PAC and LAT.
  EXPECT_EQ(CountRows(into(), "ALERTCD"), 6);
  EXPECT_TRUE(Logged("000001 ADD ALERT : PAC Pacemaker"));
  EXPECT_TRUE(Logged("000001 ADD ALERT : LAT Latex allergy"));
  EXPECT_FALSE(Logged("000002 ADD ALERT"));
  EXPECT_EQ(ctx().Counters.Of(Kind::AlertDefinition).added, 2);
}

// Adds a FROM patient, F1, that the merge matches to the INTO patient with chart 000500, so the
// tests can see what happens when a medical record meets one that is already there.
class MatchedMedicalTest : public AlertsTest {
 protected:
  MatchedMedicalTest() {
    // Turns on the matching of patients; the tests of the base class run without setting it and
    // get their patients added.
    ctx().MergePatients = 'Y';
    fromPatient = AddFromPatient(fromAccount, {.chartno = "F1"});
    intoPatient = AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  }
  Record IntoMedical() { return OneRow(into(), Kind::Medical, "MED_PATID = ?", {intoPatient}); }
  int64_t fromPatient = 0, intoPatient = 0;
};

// Free slots are filled from the first on. HBP goes as CHK into slot 2 although slot 3 holds a CHK
// already, since each CHK stands for a code of its own. DIA and ASM take slots 4 and 5, and LAT
// finds none left and goes to the note.
TEST_F(MatchedMedicalTest, NewCodesFillTheFreeSlotsFromTheFirstAndCheckComesAgain) {
  AddMedical(into(), intoPatient, {"ALP", "", "CHK", "", ""}, "into note");
  AddMedical(from(), fromPatient, {"PEN", "HBP", "DIA", "ASM", "LAT"}, "from note");
  Run();

  const Record medical = IntoMedical();
  // PEN is ALP, there already; HBP and LAT have no INTO counterpart.
  EXPECT_EQ(Joined(CodesOf(medical)), Joined({"ALP", "CHK", "CHK", "DIA", "ASM"}));
  // FROM's own note is not carried over; just the codes that need checking are appended to INTO's
  // note.
  EXPECT_EQ(medical.Text(col::MED_NOTE), "into note,HBP,LAT");
  EXPECT_TRUE(Logged("F1 *** ALERTS UPDATED: Code2: CHK Code4: DIA Code5: ASM"));
  EXPECT_TRUE(Logged("F1 *** ALERT NOT PLACED: LAT, IN NOTE"));
  EXPECT_EQ(CountRows(into(), "MEDICAL"), 1);
  // FROM's record is accounted for as merged into INTO's.
  EXPECT_EQ(ctx().Counters.Of(Kind::Medical), (KindTally{.merged = 1}));
}

// With no slot free, each code without a place is written to the note as FROM spelled it. PEN is
// skipped because its counterpart ALP is there already, and even DIA and ASM, which INTO knows,
// end up in the note.
TEST_F(MatchedMedicalTest, WithEveryIntoSlotTakenTheCodesGoIntoTheNoteWhileItHasRoom) {
  AddMedical(into(), intoPatient, {"ALP", "SMK", "KID", "HRT", "BLT"}, "full");
  AddMedical(from(), fromPatient, {"PEN", "DIA", "HBP", "", "ASM"}, "");
  // 248 characters leave room for one code of three letters and its comma: 252 after DIA, while
  // ASM would bring it to 256.
  const std::string nearlyFull(248, 'n');
  // The same first name on both sides pairs these two, apart from the first matched pair.
  const int64_t secondFrom = AddFromPatient(fromAccount, {.fname = "SECOND", .chartno = "F2"});
  const int64_t secondInto = AddIntoPatient(AddIntoAccount(), {.fname = "SECOND", .chartno = "000501"});
  AddMedical(into(), secondInto, {"ALP", "SMK", "KID", "HRT", "BLT"}, nearlyFull);
  AddMedical(from(), secondFrom, {"DIA", "ASM", "", "", ""}, "");
  Run();

  const Record medical = IntoMedical();
  EXPECT_EQ(Joined(CodesOf(medical)), Joined({"ALP", "SMK", "KID", "HRT", "BLT"}));
  EXPECT_EQ(medical.Text(col::MED_NOTE), "full,DIA,HBP,ASM");
  EXPECT_TRUE(Logged("F1 *** ALERT NOT PLACED: DIA, IN NOTE"));
  EXPECT_TRUE(Logged("F1 *** ALERT NOT PLACED: HBP, IN NOTE"));
  EXPECT_FALSE(Logged("ALERT NOT PLACED: ALP"));
  EXPECT_FALSE(Logged("ALERTS UPDATED"));
  EXPECT_EQ(ctx().Counters.Of(Kind::Medical), (KindTally{.merged = 2}));  // the note changed, the slots did not

  // 248 + ",DIA" fits below 255 characters; ",ASM" after it would not.
  const Record second = OneRow(into(), Kind::Medical, "MED_PATID = ?", {secondInto});
  EXPECT_EQ(second.Text(col::MED_NOTE), nearlyFull + ",DIA");
  EXPECT_TRUE(Logged("F2 *** ALERT NOT PLACED: ASM, NO ROOM IN NOTE"));
}

// PAC is free in INTO and would get a definition if it went into a slot. As it goes to the note, a
// definition would have no medical record pointing at it.
TEST_F(MatchedMedicalTest, WithEveryIntoSlotTakenNoDefinitionIsAddedForACodeThatGoesToTheNote) {
  ctx().AddAlerts = true;
  AddMedical(into(), intoPatient, {"ALP", "SMK", "KID", "HRT", "BLT"}, "full");
  AddMedical(from(), fromPatient, {"PAC", "", "", "", ""}, "");
  Run();

  EXPECT_EQ(IntoMedical().Text(col::MED_NOTE), "full,PAC");
  EXPECT_TRUE(Logged("F1 *** ALERT NOT PLACED: PAC, IN NOTE"));
  EXPECT_EQ(CountRows(into(), "ALERTCD", "ALRT_CODE = 'PAC'"), 0);
  EXPECT_FALSE(Logged("ADD ALERT"));
}

TEST_F(MatchedMedicalTest, WithoutAnIntoRecordTheTranslatedFromRecordIsAdded) {
  AddMedical(from(), fromPatient, {"PEN", "HBP", "", "", ""}, "from note");
  // A second record of the patient: only the first goes, the second is
  // left out.
  AddMedical(from(), fromPatient, {"ASM", "", "", "", ""}, "second");
  Run();
  // INTO had no record for this patient, so the result is the FROM record with its codes
  // translated as for an added patient, its own note included.
  const Record medical = IntoMedical();
  EXPECT_EQ(Joined(CodesOf(medical)), Joined({"ALP", "CHK", "", "", ""}));
  EXPECT_EQ(medical.Text(col::MED_NOTE), "from note,HBP");
  // Both FROM records are accounted for, one as added and one as left out.
  EXPECT_EQ(ctx().Counters.Of(Kind::Medical), (KindTally{.added = 1, .leftOut = 1}));
}

TEST_F(AlertsTest, ACodeLongerThanItsSlotNamesNoDefinitionAndIsLeftToCheck) {
  // The FROM column is widened first, since the four-letter codes written below do not fit a slot
  // of three.
  WidenColumn(from(), "MEDICAL", "MED_CODE2", "VARCHAR(10)");
  const int64_t patient = AddFromPatient(fromAccount, {});
  const int64_t medical = AddMedical(from(), patient, {"PEN", "", "", "", ""}, "note");
  // Cut to its three characters, DIAB would pass for DIA.
  ASSERT_TRUE(from().dbExecute(from().Prefixed("UPDATE %sMEDICAL SET MED_CODE2 = 'DIAB' WHERE MED_ID = ?"), {medical}));
  // A later record of the patient is not the one copied.
  const int64_t later = AddMedical(from(), patient, {"PEN", "", "", "", ""}, "later");
  // HEPA must not reach INTO: if the later record were taken, the note would read differently.
  ASSERT_TRUE(from().dbExecute(from().Prefixed("UPDATE %sMEDICAL SET MED_CODE2 = 'HEPA' WHERE MED_ID = ?"), {later}));
  Run();
  const Record record = OneRow(into(), Kind::Medical, "1 = 1");
  EXPECT_EQ(Joined(CodesOf(record)), Joined({"ALP", "CHK", "", "", ""}));
  EXPECT_EQ(record.Text(col::MED_NOTE), "note,DIAB");
  // The full code is logged and put in the note, so that nothing of it is lost when the slot shows
  // CHK.
  EXPECT_TRUE(Logged("000001 *** ALERT CODE TOO LONG: DIAB"));
}

// ---------------------------------------------------------------- chart alerts

int64_t AddChartDef(GenDB& db, const std::string& code, const std::string& desc, long level = 3, int64_t provider = 0,
                    const std::string& kind = "A") {
  Record def(Kind::ChartAlertDefinition);
  def.Set(col::ALERTD2_Code, code);
  def.Set(col::ALERTD2_Description, desc);
  def.Set(col::ALERTD2_Level, level);
  def.Set(col::ALERTD2_ProvId, provider);
  def.Set(col::ALERTD2_Kind, kind);
  // A fixed note that must not travel: a definition added to INTO is expected to have an empty
  // one.
  def.Set(col::ALERTD2_Note, "note");
  return Insert(db, def);
}

int64_t AddChartAlert(GenDB& db, int64_t chartPatient, int64_t definition, int64_t provider, const std::string& text,
                      long flag = 0) {
  Record alert(Kind::ChartAlert);
  alert.Set(col::ALERTP2_PId, chartPatient);
  alert.Set(col::ALERTP2_Time, 20230101);
  alert.Set(col::ALERTP2_AId, definition);
  alert.Set(col::ALERTP2_ProvId, provider);
  // 0 marks an open alert. The tests pass 1 for a closed one, which does not move and does not
  // count as a duplicate.
  alert.Set(col::ALERTP2_Flag, flag);
  alert.Set(col::ALERTP2_Text, text);
  return Insert(db, alert);
}

// Adds the chart side: a provider in each practice, joined by the production code map, and a chart
// patient in FROM with the chart number of the FROM patient. The ids are made to differ between
// the practices, so that an id copied without translation would be noticed.
class ChartAlertsTest : public AlertsTest {
 protected:
  ChartAlertsTest() {
    Choose({Task::Tier1, Task::Tier2, Task::Tier3, Task::ReportInfo});
    // FROM's provider D01 is D05 in INTO, so an alert of fromProviderId has to arrive with
    // intoProviderId.
    ctx().ProdMap[0] = {"D01", "D05"};
    Record fromProvider(Kind::ChartProvider);
    fromProvider.Set(col::PROVIDE2_CODE, "D01");
    fromProviderId = Insert(from(), fromProvider);
    Insert(into(), Record(Kind::ChartProvider));  // the INTO ids differ from FROM's
    Record intoProvider(Kind::ChartProvider);
    intoProvider.Set(col::PROVIDE2_CODE, "D05");
    intoProviderId = Insert(into(), intoProvider);
    fromPatient = AddFromPatient(fromAccount, {.chartno = "F1"});
    Record chartPatient(Kind::ChartPatient);
    // The chart patient is tied to the patient by this chart number, F1, and not by an id.
    chartPatient.Set(col::PATIENT2_ChartId, "F1");
    Insert(from(), Record(Kind::ChartPatient));  // FROM's chart patient is not number 1
    fromChart = Insert(from(), chartPatient);
  }
  std::vector<Record> IntoAlerts() { return Rows(into(), Kind::ChartAlert); }
  int64_t fromProviderId = 0, intoProviderId = 0, fromPatient = 0, fromChart = 0;
};

// Chart alerts look for their INTO definition by description, without regard to case. When none is
// found they point at CHKCODE, which is added on first need, and the FROM code is appended to the
// alert text.
TEST_F(ChartAlertsTest, AlertsPointAtTheIntoDefinitionOfTheirDescriptionOrAtCheckcodeWithTheirCode) {
  const int64_t penicillin = AddChartDef(from(), "ALPEN", "Allergy - Penicillin");
  const int64_t pacemaker = AddChartDef(from(), "MDPAC", "Pacemaker", 2);
  const int64_t quoted = AddChartDef(from(), "PCT", "50% O'Brien_x");
  const int64_t intoPenicillin = AddChartDef(into(), "PENIC", "ALLERGY - PENICILLIN");
  AddChartDef(into(), "TRAP", "50A O'BRIENBX");  // what a LIKE pattern would find first
  const int64_t intoQuoted = AddChartDef(into(), "QUOTE", "50% o'brien_x");
  // ", MDPAC" takes seven characters. 247 and 7 make 254, which fits; 248 and 7 would make 255, so
  // that text is left unchanged and the code is missing from it.
  const std::string room247(247, 't');
  const std::string room248(248, 't');
  AddChartAlert(from(), fromChart, penicillin, fromProviderId, "");
  AddChartAlert(from(), fromChart, pacemaker, fromProviderId, "Check it");
  AddChartAlert(from(), fromChart, quoted, fromProviderId, "quoted");
  // There is no definition 99 in FROM, hence no code to append: the alert goes to CHKCODE with its
  // text unchanged, and the log names the number.
  AddChartAlert(from(), fromChart, 99, fromProviderId, "gone");
  AddChartAlert(from(), fromChart, penicillin, fromProviderId, "closed", 1);
  AddChartAlert(from(), fromChart, pacemaker, 0, "");
  AddChartAlert(from(), fromChart, pacemaker, 0, room247);
  AddChartAlert(from(), fromChart, pacemaker, 0, room248);
  // Belongs to the blank chart patient added by the constructor, which no FROM patient refers to,
  // so it stays behind.
  AddChartAlert(from(), 1, penicillin, 0, "another chart patient's");
  Run();

  const Record check = OneRow(into(), Kind::ChartAlertDefinition, "ALERTD2_Code = 'CHKCODE'");
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.Text(col::ALERTD2_Description), "Check Chart Alert");
  EXPECT_EQ(check.Text(col::ALERTD2_Kind), "2");
  EXPECT_EQ(check.Long(col::ALERTD2_Level), 2);
  // The new CHKCODE definition gets the INTO provider, not FROM's id.
  EXPECT_EQ(check.Long(col::ALERTD2_ProvId), intoProviderId);
  EXPECT_EQ(check.Long(col::ALERTD2_Deleted), 0);
  EXPECT_EQ(check.Text(col::ALERTD2_Note), "");

  struct Expected {
    int64_t definition;
    std::string text;
  };
  const Expected expected[] = {
      {intoPenicillin, ""},  {check.Id(), "Check it, MDPAC"},   {intoQuoted, "quoted"}, {check.Id(), "gone"},
      {check.Id(), "MDPAC"}, {check.Id(), room247 + ", MDPAC"}, {check.Id(), room248},
  };
  const auto alerts = IntoAlerts();
  // Nine alerts were added; the closed one and the one of the other chart patient do not move,
  // which leaves seven.
  ASSERT_EQ(alerts.size(), std::size(expected));
  const int64_t intoChart = OneRow(into(), Kind::ChartPatient, "1 = 1").Id();
  for (size_t i = 0; i < alerts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alerts[i].Long(col::ALERTP2_AId), expected[i].definition);
    EXPECT_EQ(alerts[i].Text(col::ALERTP2_Text), expected[i].text);
    EXPECT_EQ(alerts[i].Long(col::ALERTP2_PId), intoChart);
    EXPECT_EQ(alerts[i].Long(col::ALERTP2_Time), 20230101);
    EXPECT_EQ(alerts[i].Long(col::ALERTP2_Flag), 0);
  }
  EXPECT_EQ(alerts[0].Long(col::ALERTP2_ProvId), intoProviderId);
  EXPECT_TRUE(Logged("000001 *** ALERT DEFINITION NOT FOUND: 99"));
  // Three INTO definitions plus one CHKCODE, shared by the five alerts that need it.
  EXPECT_EQ(CountRows(into(), "ALERTD2"), 4);
}

// A definition marked deleted in INTO counts as missing: a live one is added.
TEST_F(ChartAlertsTest, OnlyLiveIntoDefinitionsAreFoundByDescriptionOrCode) {
  ctx().AddAlerts = true;
  const int64_t gag = AddChartDef(from(), "BHGAG", "Strong gag reflex");
  const int64_t pacemaker = AddChartDef(from(), "MDPAC", "Pacemaker");
  const int64_t deletedGag = AddChartDef(into(), "BHGAG", "STRONG GAG REFLEX");
  const int64_t deletedCheck = AddChartDef(into(), "CHKCODE", "Check Chart Alert", 1, 0, "2");
  // A live INTO definition holds the code MDPAC with another meaning, so even with AddAlerts the
  // pacemaker alert has to go to CHKCODE.
  AddChartDef(into(), "MDPAC", "Cardiac device");
  ASSERT_TRUE(into().dbExecute("UPDATE ALERTD2 SET ALERTD2_Deleted = 1 WHERE ALERTD2_AutoDec IN (?, ?)",
                               {deletedGag, deletedCheck}));
  AddChartAlert(from(), fromChart, gag, fromProviderId, "gag");
  AddChartAlert(from(), fromChart, pacemaker, fromProviderId, "pacemaker");
  Run();

  // The deleted rows keep their codes, so the live one has to be picked out by its deletion mark
  // as well.
  const Record liveGag = OneRow(into(), Kind::ChartAlertDefinition, "ALERTD2_Code = 'BHGAG' AND ALERTD2_Deleted = 0");
  const Record liveCheck =
      OneRow(into(), Kind::ChartAlertDefinition, "ALERTD2_Code = 'CHKCODE' AND ALERTD2_Deleted = 0");
  ASSERT_TRUE(liveGag.valid());
  ASSERT_TRUE(liveCheck.valid());
  const auto alerts = IntoAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].Long(col::ALERTP2_AId), liveGag.Id());
  EXPECT_EQ(alerts[1].Long(col::ALERTP2_AId), liveCheck.Id());
  EXPECT_EQ(alerts[1].Text(col::ALERTP2_Text), "pacemaker, MDPAC");
}

TEST_F(ChartAlertsTest, WithAddAlertsAFreeCodeIsAddedAsItsFromDefinitionAndATakenOneIsChecked) {
  ctx().AddAlerts = true;
  // Provider 77 and kind B differ from the helper's defaults, which shows what an added definition
  // takes over and what it does not.
  const int64_t gag = AddChartDef(from(), "BHGAG", "Strong gag reflex", 1, 77, "B");
  const int64_t pacemaker = AddChartDef(from(), "MDPAC", "Pacemaker");
  AddChartDef(into(), "MDPAC", "Cardiac device");
  const int64_t intoCheck = AddChartDef(into(), "CHKCODE", "Check Chart Alert", 1, 0, "2");
  AddChartAlert(from(), fromChart, gag, fromProviderId, "first");
  AddChartAlert(from(), fromChart, pacemaker, fromProviderId, "");
  AddChartAlert(from(), fromChart, gag, fromProviderId, "second");
  Run();

  const Record added = OneRow(into(), Kind::ChartAlertDefinition, "ALERTD2_Code = 'BHGAG'");
  ASSERT_TRUE(added.valid());
  // The description is stored in capitals, while level and kind come over as they are.
  EXPECT_EQ(added.Text(col::ALERTD2_Description), "STRONG GAG REFLEX");
  EXPECT_EQ(added.Long(col::ALERTD2_Level), 1);
  // Not the definition's own provider 77 but the INTO counterpart of the alert's provider.
  EXPECT_EQ(added.Long(col::ALERTD2_ProvId), intoProviderId);
  EXPECT_EQ(added.Text(col::ALERTD2_Kind), "B");  // the one-character text, not the provider
  EXPECT_EQ(added.Text(col::ALERTD2_Note), "");
  EXPECT_EQ(added.Long(col::ALERTD2_Deleted), 0);

  const auto alerts = IntoAlerts();
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0].Long(col::ALERTP2_AId), added.Id());
  EXPECT_EQ(alerts[0].Text(col::ALERTP2_Text), "first");
  EXPECT_EQ(alerts[1].Long(col::ALERTP2_AId), intoCheck);
  // An alert without text gets the bare code, with no comma in front.
  EXPECT_EQ(alerts[1].Text(col::ALERTP2_Text), "MDPAC");
  EXPECT_EQ(alerts[2].Long(col::ALERTP2_AId), added.Id());
  // Two INTO definitions and BHGAG, added once although two alerts use it.
  EXPECT_EQ(CountRows(into(), "ALERTD2"), 3);
  EXPECT_TRUE(Logged("000001 *** DUP ALERT: BHGAG"));
  // The log line above speaks of the definition met a second time. The alert itself still moves,
  // so no alert is counted as a duplicate.
  EXPECT_EQ(ctx().Counters.Of(Kind::ChartAlert).duplicates, 0);
}

// On the server a record that fails on its own has its account merged again
// from its start: the definition added the first time went with the first
// attempt, and the second adds it again instead of pointing at the first.
TEST_F(ChartAlertsTest, AnAccountMergedAgainPointsItsAlertsAtTheDefinitionItAddedAgain) {
  ctx().AddAlerts = true;
  const int64_t gag = AddChartDef(from(), "BHGAG", "Strong gag reflex");
  AddChartAlert(from(), fromChart, gag, fromProviderId, "first");
  AddChartAlert(from(), fromChart, gag, fromProviderId, "refused");
  const int64_t second = AddFromPatient(fromAccount, {.fname = "SECOND", .chartno = "F2"});
  Record secondChart(Kind::ChartPatient);
  secondChart.Set(col::PATIENT2_ChartId, "F2");
  // A second patient in the same account, whose alert must also follow the definition that
  // survives.
  AddChartAlert(from(), Insert(from(), secondChart), gag, fromProviderId, "second patient");
  // Refuses one alert by its text, after the definition it needs has been added in the same
  // account.
  RefuseInserts(into(), "ALERTP2", "NEW.ALERTP2_Text = 'refused'", "alert refused by test");
  Run();

  const Record added = OneRow(into(), Kind::ChartAlertDefinition, "ALERTD2_Code = 'BHGAG'");
  ASSERT_TRUE(added.valid());
  const auto alerts = IntoAlerts();
  // Three alerts less the refused one; the failure costs neither the alert before it nor the one
  // of the second patient.
  ASSERT_EQ(alerts.size(), 2u);
  for (const Record& alert : alerts) EXPECT_EQ(alert.Long(col::ALERTP2_AId), added.Id());
  // A definition left over from a first attempt would make this 2.
  EXPECT_EQ(CountRows(into(), "ALERTD2"), 1);
  EXPECT_TRUE(Logged("*** NOT WRITTEN : ALERTP2"));
  EXPECT_GT(second, 0);
  ASSERT_FALSE(op.told.empty());
  EXPECT_EQ(op.told.back(), "Merge Completed!\n1 record was not written: the run log names each.");
}

// A duplicate is an alert on a definition for which the matched patient has an open alert already.
// Penicillin is one. Latex is not, because the INTO alert is closed. The pacemaker alert moves
// although INTO has an open CHKCODE alert with the same text, since CHKCODE can stand for any
// definition.
TEST_F(ChartAlertsTest, AMatchedPatientsOpenAlertOnTheSameDefinitionIsADuplicateButCheckcodeAlertsAlwaysMove) {
  ctx().MergePatients = 'Y';
  const int64_t intoChart = Insert(into(), [] {
    Record chart(Kind::ChartPatient);
    // The same number as the INTO patient's chart below, which ties this chart patient to it.
    chart.Set(col::PATIENT2_ChartId, "000500");
    return chart;
  }());
  AddIntoPatient(AddIntoAccount(), {.chartno = "000500"});
  const int64_t penicillin = AddChartDef(from(), "ALPEN", "Allergy - Penicillin");
  const int64_t latex = AddChartDef(from(), "ALLAT", "Allergy - Latex");
  const int64_t pacemaker = AddChartDef(from(), "MDPAC", "Pacemaker");
  const int64_t intoPenicillin = AddChartDef(into(), "PENIC", "allergy - penicillin");
  const int64_t intoLatex = AddChartDef(into(), "LATEX", "ALLERGY - LATEX");
  const int64_t intoCheck = AddChartDef(into(), "CHKCODE", "Check Chart Alert");
  AddChartAlert(into(), intoChart, intoPenicillin, 0, "open");
  AddChartAlert(into(), intoChart, intoLatex, 0, "closed", 1);
  AddChartAlert(into(), intoChart, intoCheck, 0, "MDPAC");
  AddChartAlert(from(), fromChart, penicillin, 0, "");
  AddChartAlert(from(), fromChart, latex, 0, "");
  AddChartAlert(from(), fromChart, pacemaker, 0, "");
  Run();

  // The three alerts added to INTO above have the numbers 1 to 3, so higher ones are those the
  // merge copied.
  const auto copied = Rows(into(), Kind::ChartAlert, "ALERTP2_AutoDec > 3");
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].Long(col::ALERTP2_AId), intoLatex);
  EXPECT_EQ(copied[1].Long(col::ALERTP2_AId), intoCheck);
  for (const Record& alert : copied) EXPECT_EQ(alert.Long(col::ALERTP2_PId), intoChart);
  EXPECT_TRUE(Logged("F1 *** DUP ALERT: ALPEN"));
  EXPECT_EQ(ctx().Counters.Of(Kind::ChartAlert).duplicates, 1);
}

TEST_F(ChartAlertsTest, NoChartAlertMovesWithoutAChartPatientOnBothSidesOrWithoutTierThree) {
  const int64_t penicillin = AddChartDef(from(), "ALPEN", "Allergy - Penicillin");
  AddChartAlert(from(), fromChart, penicillin, 0, "");
  // A patient without a FROM chart patient gets none in INTO either.
  const int64_t chartless = AddFromPatient(AddFromAccount("JONES"), {.lname = "JONES", .chartno = "F9"});
  AddChartAlert(from(), 0, penicillin, 0, "no chart patient");
  // The same data is run first without Tier3, which must leave the table empty, and then with it.
  Choose({Task::Tier1, Task::Tier2});
  Run();
  EXPECT_EQ(CountRows(into(), "ALERTP2"), 0);
  EXPECT_GT(chartless, 0);

  Choose({Task::Tier1, Task::Tier2, Task::Tier3});
  Run();
  const auto alerts = IntoAlerts();
  // Just the alert of chart patient F1 moves; the one with chart patient 0 belongs to nobody, and
  // JONES has no chart patient to carry any.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].Long(col::ALERTP2_PId), 0);
}

TEST_F(ChartAlertsTest, AnAlertWithoutADefinitionToPointAtIsLoggedAndTheRunGoesOn) {
  const int64_t penicillin = AddChartDef(from(), "ALPEN", "Allergy - Penicillin");
  const int64_t intoPenicillin = AddChartDef(into(), "PENIC", "ALLERGY - PENICILLIN");
  // Refuses each new definition, so CHKCODE cannot be made and the alert on definition 99 has
  // nothing to point at.
  RefuseInserts(into(), "ALERTD2", "TRUE", "no definitions here");
  AddChartAlert(from(), fromChart, 99, 0, "gone");
  AddChartAlert(from(), fromChart, penicillin, 0, "kept");
  Run();
  // The next alert needs no new definition and still arrives, which shows that the run went on
  // after the failure.
  EXPECT_EQ(OneRow(into(), Kind::ChartAlert, "1 = 1").Long(col::ALERTP2_AId), intoPenicillin);
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : ALERTD2 CHKCODE : "));
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : ALERTP2 : no alert definition to point at"));
  ASSERT_FALSE(op.told.empty());
  // Two records are reported: the CHKCODE definition and the alert that depended on it.
  EXPECT_EQ(op.told.back(), "Merge Completed!\n2 records were not written: the run log names each.");
}

}  // namespace
}  // namespace tessel::test
