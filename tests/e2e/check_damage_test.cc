// The check cannot be fooled: a merged sample, damaged afterwards as a
// faulty merge could leave it (one damage per case), fails the verify task
// alone with exit 5, and the run log names the damage with its patient,
// kind and row; with FROM gone, the checks that need INTO alone still find
// it (a damage only FROM's rows show then passes), and the task says which
// checks needed FROM.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "context/run_journal.h"
#include "platform/db/cursors.h"
#include "platform/util/dates.h"
#include "tests/e2e/sample_folder.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMerge = {"--batch", "--tasks=tier1,tier2,tier3", "--yes"};
const std::vector<std::string> kVerify = {"--batch", "--tasks=verify"};
constexpr int kUnsound = 5;

// A code a matched patient's medical record held before the run, replaced
// in the record the run merged FROM's record into.
void ReplaceACodeIntoHeld(GenDB& into, GenDB&) {
  ASSERT_TRUE(into.dbOpenQuery(into.Prefixed("SELECT TBEF_ROWID, TBEF_IMAGE FROM %sTESSEL_BEFORE WHERE TBEF_TABLE = "
                                             "'MEDICAL' ORDER BY TBEF_ID"),
                               cursor::kRows));
  int64_t record = 0;
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0 && record == 0;
       rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    std::string image;
    into.dbGetField(2, image, cursor::kRows);
    // MED_ID,MED_PATID,MED_CODE1,...
    const size_t code1 = image.find(',', image.find(',') + 1) + 1;
    if (code1 < image.size() && image[code1] != ',') record = into.dbGetLong(1, cursor::kRows);
  }
  into.dbCloseQuery(cursor::kRows);
  ASSERT_NE(record, 0) << "the run changed no medical record with a first code";
  ASSERT_TRUE(into.dbExecute(into.Prefixed("UPDATE %sMEDICAL SET MED_CODE1 = 'QQ' WHERE MED_ID = ?"), {record}));
}

// One damage: SQL run on the merged INTO (each statement alone; the newest
// rows of a table are the run's own), a file moved back (a document, or a
// photo copy over its FROM original), or an edit of FROM or of the run
// journal, and what the run log then says. A damage that only FROM's rows
// show is not found once FROM is gone.
struct Damage {
  const char* name;
  std::vector<const char*> sql;
  bool fileBackInFrom;
  std::vector<const char*> logged;  // each in one "*** VERIFY" line
  void (*edit)(GenDB& into, GenDB& from) = nullptr;
  bool onlyFromShows = false;
  bool photo = false;  // the file moved back is a photo's
};

// The FROM ids of the moved patients (column `column` of the run journal's
// patient rows), in journal order.
std::set<int64_t> Moved(GenDB& into, const char* column) {
  std::set<int64_t> ids;
  EXPECT_TRUE(into.dbOpenQuery(into.Prefixed(std::string("SELECT ") + column +
                                             " FROM %sTESSEL_PAT WHERE TPAT_INTOPATID <> 0 AND TPAT_INTOCHARTID <> 0 "
                                             "ORDER BY TPAT_ID"),
                               cursor::kRows));
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    ids.insert(into.dbGetLong(1, cursor::kRows));
  }
  into.dbCloseQuery(cursor::kRows);
  return ids;
}

// The first row of `sql` ("SELECT <moved id>, <row id> ... ORDER BY") whose
// first column is one of `moved`: its row id.
int64_t FirstRowOf(GenDB& db, const char* sql, const std::set<int64_t>& moved, int64_t* owner) {
  int64_t row = 0;
  EXPECT_TRUE(db.dbOpenQuery(db.Prefixed(sql), cursor::kRows));
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0 && row == 0;
       rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    if (moved.count(db.dbGetLong(1, cursor::kRows)) == 0) continue;
    *owner = db.dbGetLong(1, cursor::kRows);
    row = db.dbGetLong(2, cursor::kRows);
  }
  db.dbCloseQuery(cursor::kRows);
  EXPECT_NE(row, 0) << "no row of a moved patient: " << sql;
  return row;
}

// A claim treatment that appeared in FROM under a moved patient's claim: the
// run neither copied nor logged it.
void AddAClaimTreatmentToFrom(GenDB& into, GenDB& from) {
  int64_t patient = 0;
  const int64_t claim = FirstRowOf(from, "SELECT PCLM_PATID, PCLM_ID FROM %sPATCLM ORDER BY PCLM_ID",
                                   Moved(into, "TPAT_FROMPATID"), &patient);
  EXPECT_TRUE(from.dbExecute(from.Prefixed("INSERT INTO %sCLMTRT (CTRT_ID, CTRT_PCLMID, CTRT_CODE) SELECT "
                                           "MAX(CTRT_ID) + 1, ?, '99999' FROM %sCLMTRT"),
                             {claim}))
      << from.LastError();
}

// A chart mark that appeared in FROM under a charted treatment of a moved
// patient's chart patient.
void AddAChartMarkToFrom(GenDB& into, GenDB& from) {
  int64_t chartPatient = 0;
  const int64_t treatment =
      FirstRowOf(from,
                 "SELECT TREATME2_PId, TREATME2_AutoDec FROM %sTREATME2 WHERE TREATME2_Status = 3 ORDER BY "
                 "TREATME2_AutoDec",
                 Moved(into, "TPAT_FROMCHARTID"), &chartPatient);
  EXPECT_TRUE(from.dbExecute(from.Prefixed("INSERT INTO %sGRAPHP2 (GRAPHP2_AutoDec, GRAPHP2_PId, GRAPHP2_TxId) "
                                           "SELECT MAX(GRAPHP2_AutoDec) + 1, ?, ? FROM %sGRAPHP2"),
                             {chartPatient, treatment}))
      << from.LastError();
}

// A coverage (dependent link) that appeared in FROM for a moved patient: the
// run neither placed it nor noted it.
void AddACoverageToFrom(GenDB& into, GenDB& from) {
  int64_t patient = 0;
  (void)FirstRowOf(from, "SELECT PAT_ID, PAT_ID FROM %sPATIENT ORDER BY PAT_ID", Moved(into, "TPAT_FROMPATID"),
                   &patient);
  EXPECT_TRUE(from.dbExecute(from.Prefixed("INSERT INTO %sPATDEP (PDEP_ID, PDEP_PATID) SELECT MAX(PDEP_ID) + 1, ? "
                                           "FROM %sPATDEP"),
                             {patient}))
      << from.LastError();
}

// Changes the journaled outcome of `kind` of the first moved patient for
// which `change` returns true.
void AlterJournaledOutcome(GenDB& into, Kind kind, bool (*change)(const JournalPatient&, KindTally&)) {
  RunJournal journal(into);
  const std::optional<JournalRun> run = journal.NewestRun();
  ASSERT_TRUE(run);
  std::vector<int64_t> ids;
  ASSERT_TRUE(into.dbOpenQuery(into.Prefixed("SELECT TPAT_ID FROM %sTESSEL_PAT WHERE TPAT_RUNID = ? ORDER BY TPAT_ID"),
                               cursor::kRows, {run->id}));
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    ids.push_back(into.dbGetLong(1, cursor::kRows));
  }
  into.dbCloseQuery(cursor::kRows);
  const std::vector<JournalPatient> patients = journal.Patients(run->id);
  ASSERT_EQ(ids.size(), patients.size());
  for (size_t i = 0; i < patients.size(); ++i) {
    std::map<Kind, KindTally> tallies = patients[i].tallies.ToMap();
    if (patients[i].intoPatientId == 0 || !change(patients[i], tallies[kind])) continue;
    ASSERT_TRUE(into.dbExecute(into.Prefixed("UPDATE %sTESSEL_PAT SET TPAT_TALLIES = ? WHERE TPAT_ID = ?"),
                               {EncodeKindTallies(tallies), ids[i]}))
        << into.LastError();
    return;
  }
  ADD_FAILURE() << "no moved patient's outcome to change";
}

// The journal forgets a moved patient's duplicate claim treatment.
void ForgetADuplicate(GenDB& into, GenDB&) {
  AlterJournaledOutcome(into, Kind::ClaimTreatment, [](const JournalPatient&, KindTally& tally) {
    if (tally.duplicates == 0) return false;
    --tally.duplicates;
    return true;
  });
}

// The journal says the medical record of a patient the run added was merged
// into one INTO held.
void JournalANewPatientsMedicalRecordAsMerged(GenDB& into, GenDB&) {
  AlterJournaledOutcome(into, Kind::Medical, [](const JournalPatient& patient, KindTally& tally) {
    if (patient.matched || tally.added != 1) return false;
    tally.added = 0;
    tally.merged = 1;
    return true;
  });
}

// The journal says the run wrote a second policy note for a patient.
void JournalASecondPolicyNote(GenDB& into, GenDB&) {
  AlterJournaledOutcome(into, Kind::PatientNote, [](const JournalPatient&, KindTally& tally) {
    if (tally.made != 1 || tally.notWritten != 0) return false;
    ++tally.made;
    ++tally.added;
    return true;
  });
}

const Damage kDamages[] = {
    {"AnAddedRowDeleted",
     {"DELETE FROM PATRCL WHERE PRCL_ID = (SELECT MAX(PRCL_ID) FROM PATRCL)"},
     false,
     {"PATRCL: INTO patient ", "row(s) the run added", "the run added "}},
    {"AnExtraNoteInserted",
     {"INSERT INTO PATNOTE (PNOT_ID, PNOT_PATID, PNOT_PCLMID, PNOT_TYPE, PNOT_COMMENT) SELECT MAX(PNOT_ID) + 1, "
      "(SELECT MAX(PAT_ID) FROM PATIENT), 0, 'GEN', 'extra' FROM PATNOTE"},
     false,
     {"PATNOTE: INTO patient ", "PATNOTE: INTO holds "}},
    {"AnOwnerColumnSetTo0",
     {"UPDATE PATAPT SET PAPT_PATID = 0 WHERE PAPT_ID = (SELECT MAX(PAPT_ID) FROM PATAPT)"},
     false,
     {"row(s) of PATAPT have no PATIENT (PAPT_PATID is 0): PATAPT ", "reach no patient (PATAPT "}},
    {"AClaimTreatmentsChartLinkPointingNowhere",
     {"UPDATE CLMTRT SET ctrt_t2autodec = 987654321 WHERE CTRT_ID = (SELECT MAX(CTRT_ID) FROM CLMTRT WHERE "
      "ctrt_t2autodec <> 0)"},
     false,
     {"row(s) of CLMTRT link to no chart treatment of their own patient's chart patient: CLMTRT ",
      "names TREATME2 987654321, which INTO does not hold; expected a chart treatment of chart patient "}},
    {"ARecallMovedToAPatientOfAnotherAccount",
     {"UPDATE PATRCL SET PRCL_PATID = (SELECT MIN(o.PAT_ID) FROM PATIENT o, PATIENT p, PATRCL r WHERE r.PRCL_ID = "
      "(SELECT MAX(PRCL_ID) FROM PATRCL) AND p.PAT_ID = r.PRCL_PATID AND o.PAT_ACCID <> p.PAT_ACCID) WHERE PRCL_ID = "
      "(SELECT MAX(PRCL_ID) FROM PATRCL)"},
     false,
     {" for it", "into which the run moved no FROM patient, holds 1 row(s) the run added (PATRCL "}},
    {"AnAppointmentMovedToAPatientOfAnotherAccount",
     {"UPDATE PATAPT SET PAPT_PATID = (SELECT MIN(o.PAT_ID) FROM PATIENT o, PATIENT p, PATAPT a WHERE a.PAPT_ID = "
      "(SELECT MAX(PAPT_ID) FROM PATAPT) AND p.PAT_ID = a.PAPT_PATID AND o.PAT_ACCID <> p.PAT_ACCID) WHERE PAPT_ID = "
      "(SELECT MAX(PAPT_ID) FROM PATAPT)"},
     false,
     {"PATAPT: INTO patient ", " for it", "holds 1 row(s) the run added (PATAPT "}},
    {"APatientNoteMovedToAPatientOfAnotherAccount",
     {"UPDATE PATNOTE SET PNOT_PATID = (SELECT MIN(o.PAT_ID) FROM PATIENT o, PATIENT p, PATNOTE n WHERE n.PNOT_ID = "
      "(SELECT MAX(PNOT_ID) FROM PATNOTE) AND p.PAT_ID = n.PNOT_PATID AND o.PAT_ACCID <> p.PAT_ACCID) WHERE PNOT_ID = "
      "(SELECT MAX(PNOT_ID) FROM PATNOTE)"},
     false,
     {"PATNOTE: INTO patient ", " for it", "holds 1 row(s) the run added (PATNOTE "}},
    {"APatientMovedToAnotherAccount",
     {"UPDATE PATIENT SET PAT_ACCID = (SELECT MIN(a.ACC_ID) FROM ACCOUNT a, PATIENT p WHERE p.PAT_ID = (SELECT "
      "MAX(PAT_ID) FROM PATIENT) AND a.ACC_ID <> p.PAT_ACCID) WHERE PAT_ID = (SELECT MAX(PAT_ID) FROM PATIENT)"},
     false,
     {"PATIENT: INTO patient ", "the run filed it under account "}},
    {"AClaimTreatmentMovedToAnotherPatientsClaim",
     {"UPDATE CLMTRT SET CTRT_PCLMID = (SELECT MIN(o.PCLM_ID) FROM PATCLM o, PATCLM c, CLMTRT t WHERE t.CTRT_ID = "
      "(SELECT MAX(CTRT_ID) FROM CLMTRT) AND c.PCLM_ID = t.CTRT_PCLMID AND o.PCLM_PATID <> c.PCLM_PATID) WHERE "
      "CTRT_ID = (SELECT MAX(CTRT_ID) FROM CLMTRT)"},
     false,
     {"CLMTRT: INTO patient ", " for it", "row(s) the run added (CLMTRT "}},
    {"ANotePointingAtAnotherPatientsChartNote",
     {"UPDATE PATNOTE SET PNOT_N2AUTODEC = (SELECT MIN(x.NOTES2_AutoDec) FROM NOTES2 x, NOTES2 y, PATNOTE n WHERE "
      "n.PNOT_ID = (SELECT MAX(PNOT_ID) FROM PATNOTE WHERE PNOT_N2AUTODEC <> 0) AND y.NOTES2_AutoDec = "
      "n.PNOT_N2AUTODEC AND x.NOTES2_PId <> y.NOTES2_PId) WHERE PNOT_ID = (SELECT MAX(PNOT_ID) FROM PATNOTE WHERE "
      "PNOT_N2AUTODEC <> 0)"},
     false,
     {"row(s) of PATNOTE link to no chart note of their own patient's chart patient: PATNOTE "}},
    {"ATreatmentNotePointingAtAnotherPatientsChartNote",
     {"UPDATE TXNOTE SET TNOT_N2AUTODEC = (SELECT MIN(x.NOTES2_AutoDec) FROM NOTES2 x, NOTES2 y, TXNOTE n WHERE "
      "n.TNOT_ID = (SELECT MAX(TNOT_ID) FROM TXNOTE WHERE TNOT_N2AUTODEC <> 0) AND y.NOTES2_AutoDec = "
      "n.TNOT_N2AUTODEC AND x.NOTES2_PId <> y.NOTES2_PId) WHERE TNOT_ID = (SELECT MAX(TNOT_ID) FROM TXNOTE WHERE "
      "TNOT_N2AUTODEC <> 0)"},
     false,
     {"row(s) of TXNOTE link to no chart note of their own patient's chart patient under their treatment's chart "
      "treatment: TXNOTE ",
      " of INTO patient ", "; expected a chart note of chart patient "}},
    {"ASecondChartPatientRowWithTheSameChartId",
     {"INSERT INTO PATIENT2 (PATIENT2_AutoDec, PATIENT2_ChartId, PATIENT2_FamId) SELECT PATIENT2_AutoDec + 1, "
      "PATIENT2_ChartId, PATIENT2_FamId FROM PATIENT2 WHERE PATIENT2_AutoDec = (SELECT MAX(PATIENT2_AutoDec) FROM "
      "PATIENT2)"},
     false,
     {"1 chart id(s) of PATIENT2 are carried more than once: ", "PATIENT2: INTO chart patient "}},
    {"AnEmptyChartNumberOnANewPatient",
     {"UPDATE PATIENT SET PAT_CHARTNO = '' WHERE PAT_ID = (SELECT MAX(PAT_ID) FROM PATIENT)"},
     false,
     {"1 new patient(s) have no chart number: PATIENT "}},
    {"AMovedDocumentWhoseFileIsBackInFrom", {}, true, {"1 moved file(s) are not in INTO's folder: "}},
    {"AClaimTreatmentInFromThatTheRunNeverSaw",
     {},
     false,
     {"CLMTRT: FROM patient ", " row(s) in FROM (CLMTRT ", ", the run accounts for ",
      "CLMTRT: the moved patients have "},
     AddAClaimTreatmentToFrom,
     true},
    {"AChartMarkInFromThatTheRunNeverSaw",
     {},
     false,
     {"GRAPHP2: FROM patient ", " row(s) in FROM (GRAPHP2 ", ", the run accounts for ",
      "GRAPHP2: the moved patients have "},
     AddAChartMarkToFrom,
     true},
    {"ACoverageInFromThatTheRunNeverSaw",
     {},
     false,
     {"PATDEP: FROM patient ", " row(s) in FROM (PATDEP ", "PATDEP: the moved patients have "},
     AddACoverageToFrom,
     true},
    {"ADuplicateTheJournalForgot",
     {},
     false,
     {"CLMTRT: FROM patient ", " row(s) in FROM (CLMTRT ", ", the run accounts for "},
     ForgetADuplicate,
     true},
    {"ANewPatientsMedicalRecordJournaledAsMerged",
     {},
     false,
     {"MEDICAL: FROM patient ", "the run merged 1 FROM record(s) into INTO's own for a patient it added",
      "MEDICAL: INTO patient "},
     JournalANewPatientsMedicalRecordAsMerged},
    {"APolicyNoteJournaledTwice",
     {},
     false,
     {"PATNOTE: FROM patient ", "the run made 2 policy note(s), INTO holds 1 INS note(s) the run added for it"},
     JournalASecondPolicyNote},
    {"ACodeOfAMergedMedicalRecordReplaced",
     {},
     false,
     {"MEDICAL: FROM patient ", "the merged record MEDICAL ", "holds \"QQ\" in slot 1, INTO held \""},
     ReplaceACodeIntoHeld},
    {"ACopiedPhotoWhoseFileIsBackInFrom",
     {},
     true,
     {"1 photo(s) the run copied are not in INTO's photo folder: ",
      "1 photo row(s) of PATPICT name a file that is not there: PATPICT "},
     nullptr,
     false,
     true},
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class CheckDamageTest : public ::testing::TestWithParam<Damage> {
 protected:
  TempDir dir;
};

std::string RunLog(const SampleFolder& sample) {
  return ReadTextFile(sample.File("TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log"));
}

// The "*** VERIFY" lines of `log`.
std::vector<std::string> ProblemLines(const std::string& log) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(log)) {
    if (line.find("*** VERIFY : ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Puts the first document the run moved (or the first photo it copied)
// back into FROM's folder.
void MoveAFileBack(const SampleFolder& sample, GenDB& into, bool photo) {
  ASSERT_TRUE(into.dbOpenQuery(
      into.Prefixed(photo ? "SELECT TPHO_FROMPATH, TPHO_INTOPATH FROM %sTESSEL_PHOTO ORDER BY TPHO_ID"
                          : "SELECT TFIL_FROMPATH, TFIL_INTOPATH FROM %sTESSEL_FILE ORDER BY TFIL_ID"),
      cursor::kRows));
  ASSERT_EQ(into.dbFetch(Fetch::First, cursor::kRows), 0) << "the run moved no such file";
  std::string fromPath, intoPath;
  into.dbGetField(1, fromPath, cursor::kRows);
  into.dbGetField(2, intoPath, cursor::kRows);
  into.dbCloseQuery(cursor::kRows);
  const fs::path from = fs::path(fromPath).is_absolute() ? fs::path(fromPath) : fs::path(sample.path) / fromPath;
  std::error_code error;
  fs::rename(intoPath, from, error);
  ASSERT_FALSE(error) << intoPath << " -> " << from << ": " << error.message();
}

TEST_P(CheckDamageTest, TheVerifyTaskAloneNamesTheDamage) {
  const Damage& damage = GetParam();
  SampleFolder sample;
  ASSERT_TRUE(MakeSampleFolder(dir.File("work"), 150, 11, &sample));
  const ProgramResult merged = sample.Tessel(kMerge);
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  const ProgramResult clean = sample.Tessel(kVerify);
  ASSERT_EQ(clean.exitCode, 0) << clean.out << testing::PrintToString(ProblemLines(RunLog(sample)));
  {
    std::unique_ptr<GenDB> into = OpenSampleSide(sample, "clinora.ini", false);
    ASSERT_TRUE(into);
    for (const char* sql : damage.sql) {
      ASSERT_TRUE(into->dbExecute(sql)) << sql << ": " << into->LastError();
    }
    if (damage.fileBackInFrom) MoveAFileBack(sample, *into, damage.photo);
    if (damage.edit) {
      std::unique_ptr<GenDB> from = OpenSampleSide(sample, "clinora2.ini", false);
      ASSERT_TRUE(from);
      damage.edit(*into, *from);
    }
  }
  // With FROM and then without it (a practice retired after its merge).
  for (const bool fromGone : {false, true}) {
    SCOPED_TRACE(fromGone ? "FROM gone" : "FROM there");
    if (fromGone) fs::rename(sample.File("clinora2.ini"), sample.File("retired.ini"));
    const size_t before = RunLog(sample).size();
    const ProgramResult found = sample.Tessel(kVerify);
    if (fromGone && damage.onlyFromShows) {
      EXPECT_EQ(found.exitCode, 0) << found.out;
      EXPECT_NE(found.out.find("Verification: INTO is sound.\nFROM is gone: the checks that need it were not made"),
                std::string::npos)
          << found.out;
      continue;
    }
    EXPECT_EQ(found.exitCode, kUnsound) << found.out;
    EXPECT_NE(found.out.find("Verification found "), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("FROM is gone: the checks that need it were not made") != std::string::npos, fromGone)
        << found.out;
    const std::vector<std::string> problems = ProblemLines(RunLog(sample).substr(before));
    for (const char* text : damage.logged) {
      bool named = false;
      for (const std::string& line : problems) named = named || line.find(text) != std::string::npos;
      EXPECT_TRUE(named) << "no problem names \"" << text << "\": " << testing::PrintToString(problems);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.name); });

}  // namespace
}  // namespace tessel::test
