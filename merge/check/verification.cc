#include "merge/check/verification.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/db/cursors.h"
#include "platform/records/links.h"
#include "platform/util/paths.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

// How many offending rows a problem names by id.
constexpr int kExamples = 5;
constexpr long kUnreachedListed = 200;

int64_t StartOf(const StartIds& start, Kind kind) {
  const auto found = start.find(kind);
  return found == start.end() ? 0 : found->second;
}

void QueryFailed(GenDB& db, const std::string& what, Verification* result) {
  result->problems.push_back("Cannot check " + what + ": " + db.LastError());
}

// Runs `sql` (bound to `params`), whose rows are each one offending row, and
// adds "<count> <heading>: <example>, ..." when there is any, the first
// kExamples rows described by `example` (called on the current row).
void ListOffenders(GenDB& into, const std::string& sql, const SqlParams& params, const std::string& what,
                   const std::string& heading, const std::function<std::string()>& example, Verification* result) {
  if (!into.dbOpenQuery(sql, cursor::kRows, params)) {
    QueryFailed(into, what, result);
    return;
  }
  long count = 0;
  std::string examples;
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    if (++count > kExamples) continue;
    examples += (examples.empty() ? "" : ", ") + example();
  }
  into.dbCloseQuery(cursor::kRows);
  if (into.Broken()) QueryFailed(into, what, result);
  if (count > 0) {
    result->problems.push_back(std::to_string(count) + " " + heading + ": " + examples +
                               (count > kExamples ? ", ..." : ""));
  }
}

// The rows of `sql` each name one offending row by their first column (and
// what it names by their second, when `names` is set):
// "<count> <what>: <TABLE> <id> names <value>, ...".
void NameOffenders(GenDB& into, const std::string& sql, const SqlParams& params, const char* table, bool names,
                   const std::string& what, Verification* result) {
  ListOffenders(into, sql, params, what, what, [&] {
    std::string example = std::string(table) + " " + std::to_string(into.dbGetLong(1, cursor::kRows));
    if (names) example += " names " + std::to_string(into.dbGetLong(2, cursor::kRows));
    return example;
  }, result);
}

// Why a chart number can be carried twice when the chart mode did it.
std::string MadeByChartMode(int chartMode) {
  if (chartMode == 0) {
    return " (made by ChartMode 0: FROM's first nine characters and the suffix can give two patients one number)";
  }
  if (chartMode == 2) return " (made by ChartMode 2: FROM's numbers are kept, and some are INTO's or FROM's twice)";
  return "";
}

// The chart patient of INTO patient `p` as the program finds it: its link,
// else the first chart patient with its chart number.
constexpr const char* kChartPatientOfP =
    "CASE WHEN p.PAT_P2AUTODEC <> 0 THEN p.PAT_P2AUTODEC ELSE COALESCE((SELECT MIN(q.PATIENT2_AutoDec) FROM "
    "%sPATIENT2 q WHERE q.PATIENT2_ChartId = p.PAT_CHARTNO AND p.PAT_CHARTNO <> ''), 0) END";

}  // namespace

void VerifyOwners(GenDB& into, const StartIds& start, Verification* result) {
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + into.dbTablePrefix() + table.name + " WHERE " +
                            table.IdColumn() + " > ?";
    if (!into.dbOpenQuery(sql, cursor::kRows, {StartOf(start, table.kind)}) ||
        into.dbFetch(Fetch::First, cursor::kRows) != 0) {
      QueryFailed(into, table.name, result);
    } else {
      const long rows = static_cast<long>(into.dbGetLong(1, cursor::kRows));
      result->rowsChecked += rows;
      result->rowsBeyond[table.kind] = rows;
    }
    into.dbCloseQuery(cursor::kRows);
  }
  for (const OwnerReference& owner : AllOwnerReferences()) {
    const TableDesc& member = Describe(owner.member);
    const TableDesc& ownerTable = Describe(owner.owner);
    const std::string column = member.columns[owner.column].name;
    const std::string what = std::string(member.name) + "." + column;
    // Index seeks only: the member's id range, then the owner by its id.
    const std::string sql = std::string("SELECT m.") + member.IdColumn() + ", m." + column + " FROM " +
                            into.dbTablePrefix() + member.name + " m WHERE m." + member.IdColumn() + " > ? AND m." +
                            column + " <> 0 AND NOT EXISTS (SELECT 1 FROM " + into.dbTablePrefix() + ownerTable.name +
                            " o WHERE o." + ownerTable.IdColumn() + " = m." + column + ") ORDER BY m." +
                            member.IdColumn();
    if (!into.dbOpenQuery(sql, cursor::kRows, {StartOf(start, owner.member)})) {
      QueryFailed(into, what, result);
      continue;
    }
    long count = 0;
    std::string examples;
    for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
      if (++count <= kExamples) {
        if (!examples.empty()) examples += ", ";
        examples += std::string(member.name) + " " + std::to_string(into.dbGetLong(1, cursor::kRows)) + " names " +
                    std::to_string(into.dbGetLong(2, cursor::kRows));
      }
    }
    into.dbCloseQuery(cursor::kRows);
    if (into.Broken()) QueryFailed(into, what, result);
    if (count > 0) {
      result->problems.push_back(std::to_string(count) + " row(s) of " + member.name + " name a " + ownerTable.name +
                                 " row that INTO does not hold (" + column + "): " + examples +
                                 (count > kExamples ? ", ..." : ""));
    }
  }
}

void VerifyRequiredOwners(GenDB& into, const StartIds& start, Verification* result) {
  // The kinds that cannot be without their owner.
  const OwnerReference required[] = {
      {Kind::Patient, col::PAT_ACCID, Kind::Account},
      {Kind::Medical, col::MED_PATID, Kind::Patient},
      {Kind::Recall, col::PRCL_PATID, Kind::Patient},
      {Kind::Claim, col::PCLM_PATID, Kind::Patient},
      {Kind::ClaimTreatment, col::CTRT_PCLMID, Kind::Claim},
      {Kind::Appointment, col::PAPT_PATID, Kind::Patient},
      {Kind::OfficeCharge, col::POCH_PATID, Kind::Patient},
      {Kind::PatientNote, col::PNOT_PATID, Kind::Patient},
      {Kind::HistoryAppointment, col::PHAP_PATID, Kind::Patient},
      {Kind::TreatmentPlan, col::PTXP_PATID, Kind::Patient},
      {Kind::PlanTreatment, col::TTRT_TXPID, Kind::TreatmentPlan},
      {Kind::Photo, col::PPIC_PATID, Kind::Patient},
      {Kind::Document, col::DDOC_PATID, Kind::Patient},
      {Kind::ChartNote, col::NOTES2_PId, Kind::ChartPatient},
      {Kind::ChartAlert, col::ALERTP2_PId, Kind::ChartPatient},
      {Kind::ChartTreatment, col::TREATME2_PId, Kind::ChartPatient},
      {Kind::ChartMark, col::GRAPHP2_PId, Kind::ChartPatient},
      {Kind::Perio, col::PERIOP2_PID, Kind::ChartPatient},
      {Kind::ChartDetail, col::DETAIL2_PID, Kind::ChartPatient},
  };
  for (const OwnerReference& owner : required) {
    const TableDesc& member = Describe(owner.member);
    const std::string column = member.columns[owner.column].name;
    NameOffenders(into,
                  std::string("SELECT ") + member.IdColumn() + " FROM " + into.dbTablePrefix() + member.name +
                      " WHERE " + member.IdColumn() + " > ? AND " + column + " = 0 ORDER BY " + member.IdColumn(),
                  {StartOf(start, owner.member)}, member.name, false,
                  std::string("row(s) of ") + member.name + " have no " + Describe(owner.owner).name + " (" + column +
                      " is 0)",
                  result);
  }
  NameOffenders(into,
                into.Prefixed("SELECT TNOT_ID FROM %sTXNOTE WHERE TNOT_ID > ? AND TNOT_RCLID = 0 AND TNOT_CTRTID = 0 "
                              "AND TNOT_PTXPID = 0 AND TNOT_TTRTID = 0 ORDER BY TNOT_ID"),
                {StartOf(start, Kind::TreatmentNote)}, "TXNOTE", false,
                "row(s) of TXNOTE have no recall, claim treatment, plan or plan treatment", result);
}

void VerifyChartLinks(GenDB& into, const StartIds& start, Verification* result) {
  // Each query gives, per added row whose chart link is not as it should be:
  // its id, its link, its INTO patient, the chart patient (and, for a chart
  // note of a treatment, the chart treatment) the link should lead to, and
  // the row it names (0 when INTO holds none) and what that row is of. @ stands for
  // the patient's chart patient, # for the chart treatment expected.
  struct ChartLink {
    Kind kind;
    const char* target;       // what the link names
    const char* targetTable;  // its table
    bool underTreatment;      // a chart note under the chart copy of the row's own treatment
    const char* sql;
  };
  const ChartLink links[] = {
      // A claim or plan treatment's chart copy is a chart treatment of its
      // own patient's chart patient.
      {Kind::ClaimTreatment, "chart treatment", "TREATME2", false,
       "SELECT t.CTRT_ID, t.ctrt_t2autodec, p.PAT_ID, @, 0, COALESCE(x.TREATME2_AutoDec, 0), "
       "COALESCE(x.TREATME2_PId, 0), 0 FROM %sCLMTRT t JOIN %sPATCLM o ON o.PCLM_ID = t.CTRT_PCLMID JOIN %sPATIENT p "
       "ON p.PAT_ID = o.PCLM_PATID LEFT JOIN %sTREATME2 x ON x.TREATME2_AutoDec = t.ctrt_t2autodec WHERE t.CTRT_ID > ? "
       "AND t.ctrt_t2autodec <> 0 AND (x.TREATME2_AutoDec IS NULL OR x.TREATME2_PId <> @) ORDER BY t.CTRT_ID"},
      {Kind::PlanTreatment, "chart treatment", "TREATME2", false,
       "SELECT t.TTRT_ID, t.ttrt_t2autodec, p.PAT_ID, @, 0, COALESCE(x.TREATME2_AutoDec, 0), "
       "COALESCE(x.TREATME2_PId, 0), 0 FROM %sTXPTRT t JOIN %sPATTXP o ON o.PTXP_ID = t.TTRT_TXPID JOIN %sPATIENT p "
       "ON p.PAT_ID = o.PTXP_PATID LEFT JOIN %sTREATME2 x ON x.TREATME2_AutoDec = t.ttrt_t2autodec WHERE t.TTRT_ID > ? "
       "AND t.ttrt_t2autodec <> 0 AND (x.TREATME2_AutoDec IS NULL OR x.TREATME2_PId <> @) ORDER BY t.TTRT_ID"},
      // A patient note's chart note is one of its patient's chart patient.
      {Kind::PatientNote, "chart note", "NOTES2", false,
       "SELECT n.PNOT_ID, n.PNOT_N2AUTODEC, p.PAT_ID, @, 0, COALESCE(x.NOTES2_AutoDec, 0), COALESCE(x.NOTES2_PId, 0), "
       "0 FROM %sPATNOTE n JOIN %sPATIENT p ON p.PAT_ID = n.PNOT_PATID LEFT JOIN %sNOTES2 x ON x.NOTES2_AutoDec = "
       "n.PNOT_N2AUTODEC WHERE n.PNOT_ID > ? AND n.PNOT_N2AUTODEC <> 0 AND (x.NOTES2_AutoDec IS NULL OR "
       "x.NOTES2_PId <> @) ORDER BY n.PNOT_ID"},
      // A treatment note's chart note is one of its patient's chart patient,
      // under the chart copy of the note's own claim or plan treatment; a
      // note without such a treatment has no chart note to name.
      {Kind::TreatmentNote, "chart note", "NOTES2", true,
       "SELECT n.TNOT_ID, n.TNOT_N2AUTODEC, COALESCE(p.PAT_ID, 0), COALESCE(@, 0), COALESCE(#, 0), "
       "COALESCE(x.NOTES2_AutoDec, 0), COALESCE(x.NOTES2_PId, 0), COALESCE(x.NOTES2_LTime, 0) FROM %sTXNOTE n "
       "LEFT JOIN %sCLMTRT ct ON n.TNOT_CTRTID <> 0 AND ct.CTRT_ID = n.TNOT_CTRTID LEFT JOIN %sPATCLM c ON "
       "c.PCLM_ID = ct.CTRT_PCLMID LEFT JOIN %sTXPTRT tt ON n.TNOT_TTRTID <> 0 AND tt.TTRT_ID = n.TNOT_TTRTID "
       "LEFT JOIN %sPATTXP tp ON tp.PTXP_ID = tt.TTRT_TXPID LEFT JOIN %sPATIENT p ON p.PAT_ID = "
       "COALESCE(c.PCLM_PATID, tp.PTXP_PATID) LEFT JOIN %sNOTES2 x ON x.NOTES2_AutoDec = n.TNOT_N2AUTODEC WHERE "
       "n.TNOT_ID > ? AND n.TNOT_N2AUTODEC <> 0 AND (x.NOTES2_AutoDec IS NULL OR p.PAT_ID IS NULL OR "
       "x.NOTES2_PId <> @ OR x.NOTES2_LTime <> COALESCE(#, 0)) ORDER BY n.TNOT_ID"},
  };
  for (const ChartLink& link : links) {
    std::string sql = link.sql;
    for (size_t at; (at = sql.find('@')) != std::string::npos;) sql.replace(at, 1, kChartPatientOfP);
    for (size_t at; (at = sql.find('#')) != std::string::npos;) {
      sql.replace(at, 1, "COALESCE(ct.ctrt_t2autodec, tt.ttrt_t2autodec)");
    }
    const char* table = Describe(link.kind).name;
    const std::string what = std::string(table) + " chart links";
    const std::string heading = "row(s) of " + std::string(table) + " link to no " + link.target +
                                " of their own patient's chart patient" +
                                (link.underTreatment ? " under their treatment's chart treatment" : "");
    ListOffenders(into, into.Prefixed(sql), {StartOf(start, link.kind)}, what, heading, [&] {
      const auto number = [&](int column) { return std::to_string(into.dbGetLong(column, cursor::kRows)); };
      const bool ofAPatient = into.dbGetLong(3, cursor::kRows) != 0;
      std::string example = std::string(table) + " " + number(1) +
                            (ofAPatient ? " of INTO patient " + number(3) : " of no claim or plan treatment") +
                            " names " + link.targetTable + " " + number(2);
      if (into.dbGetLong(6, cursor::kRows) == 0) {
        example += ", which INTO does not hold";
      } else {
        example +=
            ", of chart patient " + number(7) + (link.underTreatment ? " under chart treatment " + number(8) : "");
      }
      if (ofAPatient) {
        example += "; expected a " + std::string(link.target) + " of chart patient " + number(4) +
                   (link.underTreatment ? " under chart treatment " + number(5) : "");
      }
      return example;
    }, result);
  }
}

void VerifyNumbersGiven(GenDB& into, const StartIds& start, Verification* result) {
  NameOffenders(into, into.Prefixed("SELECT PAT_ID FROM %sPATIENT WHERE PAT_ID > ? AND PAT_CHARTNO = '' ORDER BY PAT_ID"),
                {StartOf(start, Kind::Patient)}, "PATIENT", false, "new patient(s) have no chart number", result);
  NameOffenders(into,
                into.Prefixed("SELECT PCLM_ID FROM %sPATCLM WHERE PCLM_ID > ? AND PCLM_CLAIMNO = '' ORDER BY PCLM_ID"),
                {StartOf(start, Kind::Claim)}, "PATCLM", false, "new claim(s) have no claim number", result);
}

void VerifyUniqueNumbers(GenDB& into, const StartIds& start, int chartMode, Verification* result) {
  struct Numbered {
    Kind kind;
    const char* column;
    const char* what;
  };
  for (const Numbered& n : {Numbered{Kind::Patient, "PAT_CHARTNO", "chart number"},
                            Numbered{Kind::Claim, "PCLM_CLAIMNO", "claim number"},
                            Numbered{Kind::ChartPatient, "PATIENT2_ChartId", "chart id"}}) {
    // Only a number the run wrote can be the run's repeat; looking up just
    // those keeps the check from reading the whole of a large INTO.
    const TableDesc& table = Describe(n.kind);
    const std::string from = into.dbTablePrefix() + table.name;
    const std::string sql = std::string("SELECT ") + n.column + ", COUNT(*) FROM " + from + " WHERE " + n.column +
                            " IN (SELECT " + n.column + " FROM " + from + " WHERE " + table.IdColumn() + " > ? AND " +
                            n.column + " <> '') GROUP BY " + n.column + " HAVING COUNT(*) > 1 ORDER BY 1";
    if (!into.dbOpenQuery(sql, cursor::kRows, {StartOf(start, n.kind)})) {
      QueryFailed(into, std::string(table.name) + "." + n.column, result);
      continue;
    }
    long repeated = 0;
    std::string examples;
    for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
      std::string number;
      into.dbGetField(1, number, cursor::kRows);
      if (++repeated <= kExamples) {
        if (!examples.empty()) examples += ", ";
        examples += "\"" + number + "\" " + std::to_string(into.dbGetLong(2, cursor::kRows)) + " times";
      }
    }
    into.dbCloseQuery(cursor::kRows);
    if (repeated > 0) {
      result->problems.push_back(std::to_string(repeated) + " " + n.what + "(s) of " + table.name +
                                 " are carried more than once: " + examples + (repeated > kExamples ? ", ..." : "") +
                                 (n.kind == Kind::Patient ? MadeByChartMode(chartMode) : ""));
    }
  }
}

namespace {

// The files the rows of `kind` (documents not marked deleted, or photos)
// beyond `start` name: each row's id, the file's path in INTO (a document's
// in its patient's folder under `folder`, a photo's in `folder` itself) and
// whether its name is one a folder can hold. False when the query failed.
template <typename Take>
bool ForEachAddedFile(GenDB& into, const StartIds& start, Kind kind, const std::string& folder, Take take) {
  const bool photo = kind == Kind::Photo;
  const std::string sql = into.Prefixed(
      photo ? "SELECT PPIC_ID, PPIC_PATID, PPIC_FILENAME FROM %sPATPICT WHERE PPIC_ID > ? ORDER BY PPIC_ID"
            : "SELECT DDOC_ID, DDOC_PATID, DDOC_FILENAME FROM %sDMDOC WHERE DDOC_ID > ? AND DDOC_ISDELETED = 0 "
              "ORDER BY DDOC_ID");
  if (!into.dbOpenQuery(sql, cursor::kRows, {StartOf(start, kind)})) return false;
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    std::string name;
    into.dbGetField(3, name, cursor::kRows);
    const std::string path =
        photo ? folder + name : JoinPath(PatientDocumentDir(folder, into.dbGetLong(2, cursor::kRows)), name);
    take(into.dbGetLong(1, cursor::kRows), path, SafeFileName(name));
  }
  into.dbCloseQuery(cursor::kRows);
  return !into.Broken();
}

// Every added row of `kind` names a file that exists; counted in *checked.
void VerifyAddedFiles(GenDB& into, const StartIds& start, Kind kind, const std::string& folder, bool filesMoved,
                      long* checked, Verification* result) {
  const TableDesc& table = Describe(kind);
  long missing = 0;
  std::string examples;
  const bool read = ForEachAddedFile(into, start, kind, folder, [&](int64_t id, const std::string& path, bool safe) {
    ++*checked;
    if (!filesMoved || (safe && FileExists(path))) return;
    if (++missing <= kExamples) {
      examples +=
          (examples.empty() ? "" : ", ") + std::string(table.name) + " " + std::to_string(id) + " names " + path;
    }
  });
  if (!read) QueryFailed(into, std::string("the files of ") + table.name, result);
  if (missing > 0) {
    result->problems.push_back(std::to_string(missing) + (kind == Kind::Photo ? " photo" : " document") +
                               " row(s) of " + table.name + " name a file that is not there: " + examples +
                               (missing > kExamples ? ", ..." : ""));
  }
}

}  // namespace

void VerifyDocumentFiles(GenDB& into, const StartIds& start, const std::string& intoDocumentDir, bool filesMoved,
                         Verification* result) {
  VerifyAddedFiles(into, start, Kind::Document, intoDocumentDir, filesMoved, &result->documentsChecked, result);
}

void VerifyPhotoFiles(GenDB& into, const StartIds& start, const std::string& intoPhotoDir, bool filesMoved,
                      Verification* result) {
  VerifyAddedFiles(into, start, Kind::Photo, intoPhotoDir, filesMoved, &result->photosChecked, result);
}

void VerifyMovedFiles(GenDB& into, const StartIds& start, const std::vector<JournalFile>& files,
                      const std::string& intoDocumentDir, const std::string& intoPhotoDir, Verification* result) {
  for (const Kind kind : {Kind::Document, Kind::Photo}) {
    const bool photo = kind == Kind::Photo;
    if (std::none_of(files.begin(), files.end(), [&](const JournalFile& file) { return file.kind == kind; })) continue;
    // The files the added rows name, in the form the journal holds paths in.
    std::set<std::string> recorded;
    if (!ForEachAddedFile(into, start, kind, photo ? intoPhotoDir : intoDocumentDir,
                          [&](int64_t, const std::string& path, bool) { recorded.insert(AbsolutePath(path)); })) {
      QueryFailed(into, std::string("the files of ") + Describe(kind).name, result);
      continue;
    }
    long missing = 0, unrecorded = 0;
    std::string missingExamples, unrecordedExamples;
    for (const JournalFile& file : files) {
      if (file.kind != kind) continue;
      if (!FileExists(file.intoPath)) {
        // A document's FROM file is gone once it moved; a photo's stays.
        const bool inFrom = !photo && FileExists(file.fromPath);
        if (++missing <= kExamples) {
          missingExamples += (missingExamples.empty() ? "" : ", ") + file.intoPath +
                             (inFrom ? " (back in FROM as " : photo ? " (copied from " : " (moved from ") +
                             file.fromPath + ")";
        }
      } else if (!recorded.count(AbsolutePath(file.intoPath))) {
        if (++unrecorded <= kExamples) unrecordedExamples += (unrecordedExamples.empty() ? "" : ", ") + file.intoPath;
      }
    }
    const std::string moved = photo ? " photo(s) the run copied" : " moved file(s)";
    const std::string folder = photo ? "INTO's photo folder" : "INTO's folder";
    if (missing > 0) {
      result->problems.push_back(std::to_string(missing) + moved + " are not in " + folder + ": " + missingExamples +
                                 (missing > kExamples ? ", ..." : ""));
    }
    if (unrecorded > 0) {
      result->problems.push_back(std::to_string(unrecorded) + moved + " are in " + folder + " without a row of " +
                                 Describe(kind).name + " the run added that names them: " + unrecordedExamples +
                                 (unrecorded > kExamples ? ", ..." : ""));
    }
  }
}

void FindUnreachedPatients(GenDB& from, Verification* result) {
  const std::string sql = from.Prefixed(
      "SELECT p.PAT_ID, p.PAT_CHARTNO, p.PAT_LNAME, p.PAT_FNAME, p.PAT_ACCID FROM %sPATIENT p WHERE "
      "p.PAT_DELETE_DATE <= 0 AND NOT EXISTS (SELECT 1 FROM %sACCOUNT a WHERE a.ACC_ID = p.PAT_ACCID AND "
      "a.ACC_DELETE_DATE = 0 AND a.ACC_SKIP = 0) ORDER BY p.PAT_ID");
  if (!from.dbOpenQuery(sql, cursor::kRows)) {
    QueryFailed(from, "the FROM patients without an account", result);
    return;
  }
  for (int rc = from.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = from.dbFetch(Fetch::Next, cursor::kRows)) {
    if (++result->unreachedCount > kUnreachedListed) continue;
    std::string chart, last, first;
    from.dbGetField(2, chart, cursor::kRows);
    from.dbGetField(3, last, cursor::kRows);
    from.dbGetField(4, first, cursor::kRows);
    result->unreached.push_back("PAT_ID " + std::to_string(from.dbGetLong(1, cursor::kRows)) + " chart \"" + chart +
                                "\" " + first + " " + last + " (account " +
                                std::to_string(from.dbGetLong(5, cursor::kRows)) + ")");
  }
  from.dbCloseQuery(cursor::kRows);
}

}  // namespace tessel
