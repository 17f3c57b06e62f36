#include "merge/check/kind_counts.h"

#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "merge/resume.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "platform/records/links.h"

namespace tessel {

namespace {

// Which moved FROM rows a query's first column names.
enum class Over {
  Accounts,             // committed FROM accounts
  Patients,             // every moved FROM patient
  AddedPatients,        // the FROM patients added as new INTO patients
  ChartedPatients,      // the moved FROM patients with a chart patient on both sides
  ChartPatients,        // the FROM chart patients of those
  AddedChartPatients,   // the same, of the patients added as new
};

// One way the transfers reach rows of a kind: a query over FROM that gives
// each row (row_id) with its owner (owner_id), and when the transfers take
// that way.
struct FromPath {
  Over over;
  bool (*taken)(const RunShape&);
  std::string (*sql)(const GenDB& from);
};

struct CountedKind {
  Kind kind;
  // False when the tallies of the run do not cover every way the chosen
  // tasks copy rows of the kind: the kind is then not counted at all.
  bool (*countable)(const RunShape&);
  std::vector<FromPath> paths;
};

bool Always(const RunShape&) { return true; }
bool UnderTier2(const RunShape& run) { return run.tier2; }
bool UnderTier3(const RunShape& run) { return run.tier3; }
bool UnderTier2And3(const RunShape& run) { return run.tier2 && run.tier3; }
// The ways a journal from before every kind was counted has no tallies of.
bool EveryKindUnderTier2(const RunShape& run) { return run.tier2 && run.everyKind; }
bool EveryKindUnderTier2And3(const RunShape& run) { return run.tier2 && run.tier3 && run.everyKind; }
// Under TIER 2 claims, plans and treatments bring notes too, and the run
// writes policy notes.
bool NotesCounted(const RunShape& run) { return !run.tier2 || run.everyKind; }
// A moved patient's coverages are placed under TIER 2, and with insurance
// merged per account under any tier.
bool CoveragesPlaced(const RunShape& run) { return (run.tier2 || run.mergeInsurance) && run.everyKind; }
bool PhotosMove(const RunShape& run) { return run.tier2 && run.photosMove; }
bool DocumentsMove(const RunShape& run) { return run.tier2 && run.documentsMove; }

// "SELECT <patient id> AS owner_id, <row> AS row_id" of the rows of the
// first link's member kind (the row's id, or `row`), joined up the links to
// the patient that owns them, each member's own link condition applied:
//   RowsByOwner(from, {Link::RecallNotes, Link::PatientRecalls})
//   SELECT m1.PRCL_PATID AS owner_id, m0.TNOT_ID AS row_id FROM TXNOTE m0
//   JOIN PATRCL m1 ON m1.PRCL_ID = m0.TNOT_RCLID
std::string RowsByOwner(const GenDB& db, std::initializer_list<Link> chain, std::string_view condition = {},
                        std::string row = {}) {
  std::string from;
  std::string where(condition);
  std::string owner;
  int i = 0;
  for (Link link : chain) {
    const LinkDesc& desc = *DescribeLink(link);
    const TableDesc& member = Describe(desc.member);
    const std::string alias = "m" + std::to_string(i);
    if (i == 0) {
      from = db.dbTablePrefix() + member.name + " " + alias;
      if (row.empty()) row = alias + "." + member.IdColumn();
    } else {
      from += " JOIN " + db.dbTablePrefix() + member.name + " " + alias + " ON " + alias + "." + member.IdColumn() +
              " = " + owner;
    }
    if (*desc.memberCondition) where += std::string(where.empty() ? "" : " AND ") + desc.memberCondition;
    owner = alias + "." + member.columns[desc.memberColumn].name;
    ++i;
  }
  return "SELECT " + owner + " AS owner_id, " + row + " AS row_id FROM " + from +
         (where.empty() ? "" : " WHERE " + where);
}

// Claim and plan treatments: the links from the patient down to them and
// their notes, and the columns of their delete date and their chart link.
struct TreatmentKind {
  Link owners;      // patient -> claim or plan
  Link treatments;  // claim or plan -> treatment
  Link notes;       // treatment -> note
  const char* deleted;
  const char* chartLink;
};
constexpr TreatmentKind kClaimTreatments = {Link::PatientClaims, Link::ClaimTreatments, Link::ClaimTreatmentNotes,
                                            "CTRT_DEL_DATE", "ctrt_t2autodec"};
constexpr TreatmentKind kPlanTreatments = {Link::PatientPlans, Link::PlanTreatments, Link::PlanTreatmentNotes,
                                           "TTRT_DEL_DATE", "ttrt_t2autodec"};

// The active treatments of `kind` (deleted ones are not copied); when
// `linked`, the chart treatments those that link to one name.
std::string ActiveTreatments(const GenDB& db, const TreatmentKind& kind, bool linked) {
  const std::string link = std::string("m0.") + kind.chartLink;
  return RowsByOwner(db, {kind.treatments, kind.owners},
                     std::string("m0.") + kind.deleted + " = 0" + (linked ? " AND " + link + " <> 0" : ""),
                     linked ? link : "");
}

// The notes of the active treatments of `kind`; when `linked`, the chart
// notes those that link to one name.
std::string ActiveTreatmentNotes(const GenDB& db, const TreatmentKind& kind, bool linked) {
  return RowsByOwner(db, {kind.notes, kind.treatments, kind.owners},
                     std::string(linked ? "m0.TNOT_N2AUTODEC <> 0 AND " : "") + "m1." + kind.deleted + " = 0",
                     linked ? "m0.TNOT_N2AUTODEC" : "");
}

// The marks of the chart treatments that the active treatments of `kind`
// link to, each under the chart treatment's own chart patient.
std::string LinkedChartMarks(const GenDB& db, const TreatmentKind& kind) {
  const LinkDesc& owners = *DescribeLink(kind.owners);
  const LinkDesc& treatments = *DescribeLink(kind.treatments);
  const TableDesc& owner = Describe(owners.member);
  const TableDesc& treatment = Describe(treatments.member);
  const std::string prefix = db.dbTablePrefix();
  const std::string patient = std::string("o.") + owner.columns[owners.memberColumn].name;
  const std::string link = std::string("t.") + kind.chartLink;
  return "SELECT " + patient + " AS owner_id, g.GRAPHP2_AutoDec AS row_id FROM " + prefix + treatment.name +
         " t JOIN " + prefix + owner.name +
         " o ON o." + owner.IdColumn() + " = t." + treatment.columns[treatments.memberColumn].name + " JOIN " +
         prefix + "TREATME2 x ON x.TREATME2_AutoDec = " + link + " JOIN " + prefix +
         "GRAPHP2 g ON g.GRAPHP2_TxId = x.TREATME2_AutoDec AND g.GRAPHP2_PId = x.TREATME2_PId WHERE t." +
         kind.deleted + " = 0 AND " + link + " <> 0";
}

// Every kind whose FROM rows the transfers reach from the moved patients,
// with those ways. Rows a transfer reaches and then leaves out by its own
// rule are counted by the transfer itself (LeftOut); rows it never looks at
// (a deleted treatment, a closed chart alert) are not counted here either.
const std::vector<CountedKind>& CountedKinds() {
  static const std::vector<CountedKind> kinds = {
      // Every patient of a committed account: added, merged, not written or
      // left out (deleted, or its account could not be written).
      {Kind::Patient, Always,
       {{Over::Accounts, Always, [](const GenDB& db) { return RowsByOwner(db, {Link::AccountPatients}); }}}},
      // The first chart patient of a new patient: by its link, else (no
      // link) by its FROM chart number.
      {Kind::ChartPatient, Always,
       {{Over::AddedPatients, UnderTier3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT p.PAT_ID AS owner_id, CASE WHEN p.PAT_P2AUTODEC <> 0 THEN p.PAT_P2AUTODEC ELSE (SELECT "
               "MIN(c.PATIENT2_AutoDec) FROM %sPATIENT2 c WHERE c.PATIENT2_ChartId = p.PAT_CHARTNO) END AS row_id "
               "FROM %sPATIENT p WHERE (p.PAT_P2AUTODEC <> 0 AND EXISTS (SELECT 1 FROM %sPATIENT2 c WHERE "
               "c.PATIENT2_AutoDec = p.PAT_P2AUTODEC)) OR (p.PAT_P2AUTODEC = 0 AND p.PAT_CHARTNO <> '' AND EXISTS "
               "(SELECT 1 FROM %sPATIENT2 c WHERE c.PATIENT2_ChartId = p.PAT_CHARTNO))");
         }}}},
      // The medical record of a patient: added, or for a matched patient
      // with one in INTO merged into it slot by slot.
      {Kind::Medical, Always,
       {{Over::Patients, EveryKindUnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PatientMedical}); }}}},
      // The patient's dependent links (its coverages): in INTO as tables
      // (added, or held already), or left out (in the policy note, not
      // insured, an owner missing). The links the run makes for a member
      // who joins a kept family's insurance are made (KindTally::made).
      {Kind::Dependent, Always,
       {{Over::Patients, CoveragesPlaced,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PatientDependentLinks}); }}}},
      {Kind::Recall, Always,
       {{Over::Patients, Always, [](const GenDB& db) { return RowsByOwner(db, {Link::PatientRecalls}); }}}},
      // The notes of recalls, and under TIER 2 those of plans and of active
      // claim and plan treatments.
      {Kind::TreatmentNote, NotesCounted,
       {{Over::Patients, Always,
         [](const GenDB& db) { return RowsByOwner(db, {Link::RecallNotes, Link::PatientRecalls}); }},
        {Over::Patients, UnderTier2,
         [](const GenDB& db) { return ActiveTreatmentNotes(db, kClaimTreatments, false); }},
        {Over::Patients, UnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PlanNotes, Link::PatientPlans}); }},
        {Over::Patients, UnderTier2,
         [](const GenDB& db) { return ActiveTreatmentNotes(db, kPlanTreatments, false); }}}},
      // The patient's own notes, and under TIER 2 those of its claims. The
      // policy notes the run writes are made, not copied (KindTally::made).
      {Kind::PatientNote, NotesCounted,
       {{Over::Patients, Always, [](const GenDB& db) { return RowsByOwner(db, {Link::PatientNotes}); }},
        {Over::Patients, UnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::ClaimNotes, Link::PatientClaims}); }}}},
      // The chart note of every patient note and (under TIER 2) of every
      // note of an active claim or plan treatment that links to one: copied,
      // left out with its note or its chart treatment, or named as not found
      // ("*** NO CHART NOTE").
      {Kind::ChartNote, NotesCounted,
       {{Over::Patients, UnderTier3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT PNOT_PATID AS owner_id, PNOT_N2AUTODEC AS row_id FROM %sPATNOTE WHERE PNOT_PCLMID = 0 AND "
               "PNOT_N2AUTODEC <> 0");
         }},
        {Over::Patients, UnderTier2And3,
         [](const GenDB& db) { return ActiveTreatmentNotes(db, kClaimTreatments, true); }},
        {Over::Patients, UnderTier2And3,
         [](const GenDB& db) { return ActiveTreatmentNotes(db, kPlanTreatments, true); }}}},
      {Kind::Appointment, Always,
       {{Over::Patients, UnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PatientAppointments}); }}}},
      {Kind::HistoryAppointment, Always,
       {{Over::Patients, UnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PatientHistoryAppointments}); }}}},
      {Kind::Claim, Always,
       {{Over::Patients, UnderTier2, [](const GenDB& db) { return RowsByOwner(db, {Link::PatientClaims}); }}}},
      // Deleted treatments are not copied.
      {Kind::ClaimTreatment, Always,
       {{Over::Patients, EveryKindUnderTier2,
         [](const GenDB& db) { return ActiveTreatments(db, kClaimTreatments, false); }}}},
      {Kind::OfficeCharge, Always,
       {{Over::Patients, UnderTier2,
         [](const GenDB& db) { return RowsByOwner(db, {Link::PatientOfficeCharges}); }}}},
      {Kind::TreatmentPlan, Always,
       {{Over::Patients, UnderTier2, [](const GenDB& db) { return RowsByOwner(db, {Link::PatientPlans}); }}}},
      {Kind::PlanTreatment, Always,
       {{Over::Patients, EveryKindUnderTier2,
         [](const GenDB& db) { return ActiveTreatments(db, kPlanTreatments, false); }}}},
      {Kind::Photo, Always,
       {{Over::Patients, PhotosMove, [](const GenDB& db) { return RowsByOwner(db, {Link::PatientPhotos}); }}}},
      // Documents marked deleted are not moved.
      {Kind::Document, Always,
       {{Over::Patients, DocumentsMove,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT DDOC_PATID AS owner_id, DDOC_ID AS row_id FROM %sDMDOC WHERE DDOC_ISDELETED = 0");
         }}}},
      // The charted treatments (status 3) of the patient's chart patient, and
      // the chart treatment each active claim and plan treatment links to:
      // copied, a duplicate, left out with its treatment or named as not
      // found ("*** NO CHART TREATMENT").
      {Kind::ChartTreatment, Always,
       {{Over::ChartPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT TREATME2_PId AS owner_id, TREATME2_AutoDec AS row_id FROM %sTREATME2 WHERE TREATME2_Status = "
               "3");
         }},
        {Over::ChartedPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) { return ActiveTreatments(db, kClaimTreatments, true); }},
        {Over::ChartedPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) { return ActiveTreatments(db, kPlanTreatments, true); }}}},
      // The marks of those chart treatments.
      {Kind::ChartMark, Always,
       {{Over::ChartPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT g.GRAPHP2_PId AS owner_id, g.GRAPHP2_AutoDec AS row_id FROM %sGRAPHP2 g JOIN %sTREATME2 t "
               "ON t.TREATME2_AutoDec = g.GRAPHP2_TxId AND t.TREATME2_PId = g.GRAPHP2_PId WHERE t.TREATME2_Status = "
               "3");
         }},
        {Over::ChartedPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) { return LinkedChartMarks(db, kClaimTreatments); }},
        {Over::ChartedPatients, EveryKindUnderTier2And3,
         [](const GenDB& db) { return LinkedChartMarks(db, kPlanTreatments); }}}},
      // The active perio rows of the patient's chart patient.
      {Kind::Perio, Always,
       {{Over::ChartPatients, UnderTier3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT PERIOP2_PID AS owner_id, PERIOP2_AutoDec AS row_id FROM %sPERIOP2 WHERE PERIOP2_Status = 0");
         }}}},
      // The open chart alerts of the patient's chart patient.
      {Kind::ChartAlert, Always,
       {{Over::ChartPatients, UnderTier2And3,
         [](const GenDB& db) {
           return db.Prefixed(
               "SELECT ALERTP2_PId AS owner_id, ALERTP2_AutoDec AS row_id FROM %sALERTP2 WHERE ALERTP2_Flag = 0");
         }}}},
      // The chart details of a new patient's chart patient.
      {Kind::ChartDetail, Always,
       {{Over::AddedChartPatients, UnderTier2And3,
         [](const GenDB& db) {
           return db.Prefixed("SELECT DETAIL2_PID AS owner_id, DETAIL2_AutoDec AS row_id FROM %sDETAIL2");
         }}}},
  };
  return kinds;
}

// Rows per owner id, from one grouped query; false (with a problem) when it
// fails.
bool ReadGrouped(GenDB& db, const char* table, const std::string& rowsSql, std::unordered_map<int64_t, long>* rows,
                 Verification* result) {
  const std::string cannot = std::string("Cannot count the FROM rows of ") + table + ": ";
  const std::string sql = "SELECT owner_id, COUNT(*) FROM (" + rowsSql + ") rows_of_kind GROUP BY owner_id";
  if (!db.dbOpenQuery(sql, cursor::kRows)) {
    result->problems.push_back(cannot + db.LastError());
    return false;
  }
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    (*rows)[db.dbGetLong(1, cursor::kRows)] += static_cast<long>(db.dbGetLong(2, cursor::kRows));
  }
  db.dbCloseQuery(cursor::kRows);
  if (db.Broken()) {
    result->problems.push_back(cannot + db.LastError());
    return false;
  }
  return true;
}

// The FROM owner id the rows of `path` of moved patient `patient` go by (its
// chart patient's or its own), 0 when the path does not reach them.
int64_t OwnerOf(const FromPath& path, const JournalPatient& patient) {
  if (patient.intoPatientId == 0) return 0;
  const bool charted = patient.fromChartPatId != 0 && patient.intoChartPatId != 0;
  const bool byChart = path.over == Over::ChartPatients || path.over == Over::AddedChartPatients;
  const bool chartedOnly = byChart || path.over == Over::ChartedPatients;
  const bool addedOnly = path.over == Over::AddedPatients || path.over == Over::AddedChartPatients;
  if ((chartedOnly && !charted) || (addedOnly && patient.matched)) return 0;
  return byChart ? patient.fromChartPatId : patient.fromPatientId;
}

// The FROM rows of one kind that the run reached: in all, and per moved
// FROM patient (not for the patients themselves, counted per account).
struct FromRows {
  long total = -1;  // -1: not counted
  bool perPatient = false;
  std::unordered_map<int64_t, long> byPatient;
};

// The FROM rows of `counted` that the run reached; total -1 when the
// transfers of the run do not copy the kind, or a query failed.
FromRows CountFromRows(GenDB& from, const RunShape& shape, const RunReach& reach, const CountedKind& counted,
                       Verification* result) {
  FromRows counts;
  if (!counted.countable(shape)) return counts;
  for (const FromPath& path : counted.paths) {
    if (!path.taken(shape)) continue;
    std::unordered_map<int64_t, long> rows;
    if (!ReadGrouped(from, Describe(counted.kind).name, path.sql(from), &rows, result)) return FromRows{};
    if (counts.total < 0) counts.total = 0;
    if (path.over == Over::Accounts) {
      for (int64_t account : reach.accounts) {
        if (const auto found = rows.find(account); found != rows.end()) counts.total += found->second;
      }
      continue;
    }
    counts.perPatient = true;
    for (const JournalPatient& patient : reach.patients) {
      const auto found = rows.find(OwnerOf(path, patient));
      if (found == rows.end()) continue;
      counts.byPatient[patient.fromPatientId] += found->second;
      counts.total += found->second;
    }
  }
  return counts;
}

std::string Tally(const KindTally& t) {
  return "added " + std::to_string(t.added) + ", duplicates " + std::to_string(t.duplicates) + ", not written " +
         std::to_string(t.notWritten) + ", left out " + std::to_string(t.leftOut) +
         (t.merged != 0 ? ", merged " + std::to_string(t.merged) : "") +
         (t.made != 0 ? ", less " + std::to_string(t.made) + " made by the run" : "");
}

// How many FROM rows a difference names.
constexpr size_t kRowsNamed = 5;

// " (CLMTRT 11, CLMTRT 12, ...)": the first FROM rows of `counted` that the
// paths of the run reach for `patient`; "" when they cannot be read.
std::string FromRowList(GenDB& from, const RunShape& shape, const CountedKind& counted,
                        const JournalPatient& patient) {
  std::vector<int64_t> ids;
  for (const FromPath& path : counted.paths) {
    const int64_t owner = OwnerOf(path, patient);
    if (!path.taken(shape) || path.over == Over::Accounts || owner == 0) continue;
    const std::string sql =
        "SELECT row_id FROM (" + path.sql(from) + ") rows_of_kind WHERE owner_id = ? ORDER BY row_id";
    if (!from.dbOpenQuery(sql, cursor::kRows, {owner})) return "";
    for (int rc = from.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = from.dbFetch(Fetch::Next, cursor::kRows)) {
      ids.push_back(from.dbGetLong(1, cursor::kRows));
    }
    from.dbCloseQuery(cursor::kRows);
  }
  std::string text;
  for (size_t i = 0; i < ids.size() && i < kRowsNamed; ++i) {
    text += (text.empty() ? " (" : ", ") + std::string(Describe(counted.kind).name) + " " + std::to_string(ids[i]);
  }
  if (text.empty()) return "";
  return text + (ids.size() > kRowsNamed ? ", ...)" : ")");
}

// Tables that hold the practice's settings and counters, not records.
bool IsSettingsTable(Kind kind) { return kind == Kind::SystemParameters || kind == Kind::PracticeSettings; }

// How many patients a difference of one kind names.
constexpr long kPatientsNamed = 20;


// Each moved FROM patient's rows of `counted` against what the run says
// became of them.
void ReconcileFromPatients(GenDB& from, const RunShape& shape, const CountedKind& counted, const FromRows& rows,
                           const RunReach& reach, Verification* result) {
  const Kind kind = counted.kind;
  // What the run counted for each FROM patient, with what another account
  // counted for it (a covered person's link written with its holder).
  std::unordered_map<int64_t, KindTally> tallies;
  for (const JournalPatient& patient : reach.patients) {
    const auto tally = patient.tallies.find(kind);
    if (tally == patient.tallies.end()) continue;
    KindTally& sum = tallies[patient.fromPatientId];
    sum.added += tally->second.added;
    sum.duplicates += tally->second.duplicates;
    sum.notWritten += tally->second.notWritten;
    sum.leftOut += tally->second.leftOut;
    sum.merged += tally->second.merged;
    sum.made += tally->second.made;
  }
  long differing = 0;
  for (const JournalPatient& patient : reach.patients) {
    if (patient.intoPatientId == 0) continue;
    const auto found = rows.byPatient.find(patient.fromPatientId);
    const long fromRows = found == rows.byPatient.end() ? 0 : found->second;
    const auto tally = tallies.find(patient.fromPatientId);
    const KindTally tallied = tally == tallies.end() ? KindTally{} : tally->second;
    if (fromRows == tallied.Accounted()) continue;
    if (++differing > kPatientsNamed) continue;
    result->problems.push_back(std::string(Describe(kind).name) + ": FROM patient " +
                               std::to_string(patient.fromPatientId) + " (INTO patient " +
                               std::to_string(patient.intoPatientId) + ") has " + std::to_string(fromRows) +
                               " row(s) in FROM" + FromRowList(from, shape, counted, patient) +
                               ", the run accounts for " + std::to_string(tallied.Accounted()) + " (" +
                               Tally(tallied) + ")");
  }
  if (differing > kPatientsNamed) {
    result->problems.push_back(std::string(Describe(kind).name) + ": " + std::to_string(differing - kPatientsNamed) +
                               " more FROM patient(s) whose rows the run does not account for");
  }
}

}  // namespace

RunShape ShapeOf(const MergeContext& ctx) {
  return {ctx.Tasks.Chosen(Task::Tier2),
          ctx.Tier3,
          !ctx.MergeFromDir.empty() && !ctx.DbDirectory.empty(),
          !ctx.MergeFromDir.empty() && !ctx.IntoDocumentDir.empty() && !ctx.FromDocumentDir.empty(),
          ctx.ChartMode,
          ctx.MergeInsurance == 'Y',
          true};
}

RunShape ShapeFromSettings(const std::string& settings, const std::string& counters, const MergeContext& ctx) {
  const std::map<std::string, std::string> lines = SettingsLines(settings);
  const auto value = [&](const char* key) {
    const auto found = lines.find(key);
    return found == lines.end() ? std::string() : found->second;
  };
  const bool fromDir = !value("MergeFromDir").empty();
  return {value("Tier2") == "Y", value("Tier3") == "Y", fromDir && !ctx.DbDirectory.empty(),
          fromDir && !value("IntoDocumentDir").empty() && !value("FromDocumentDir").empty(),
          static_cast<int>(ParseLeadingLong(value("ChartMode"))), value("MergeInsurance") == "Y",
          CountsEveryKind(counters)};
}

void VerifyCounts(GenDB* from, const RunShape& shape, const RunCounters& counters, const RunReach& reach,
                  Verification* result) {
  result->countsChecked = from != nullptr;
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind) || IsSettingsTable(table.kind)) continue;
    KindCount count;
    count.kind = table.kind;
    if (const auto tally = counters.byKind.find(table.kind); tally != counters.byKind.end()) {
      count.tally = tally->second;
    }
    // A matched patient is the duplicate of an INTO patient.
    if (table.kind == Kind::Patient) count.tally.duplicates += counters.MergedCount;
    FromRows rows;
    const CountedKind* counted = nullptr;
    for (const CountedKind& kind : CountedKinds()) {
      if (from && kind.kind == table.kind) counted = &kind;
    }
    if (counted) rows = CountFromRows(*from, shape, reach, *counted, result);
    count.fromRows = rows.total;
    if (const auto beyond = result->rowsBeyond.find(table.kind); beyond != result->rowsBeyond.end()) {
      count.intoRows = beyond->second;
    }
    if (count.fromRows < 0 && count.tally == KindTally{} && count.intoRows <= 0) continue;

    if (count.fromRows >= 0 && count.fromRows != count.tally.Accounted()) {
      result->problems.push_back(std::string(table.name) + ": the moved patients have " +
                                 std::to_string(count.fromRows) + " FROM row(s), the run accounts for " +
                                 std::to_string(count.tally.Accounted()) + " (" + Tally(count.tally) + ")");
    }
    if (counted && rows.total >= 0 && rows.perPatient) {
      ReconcileFromPatients(*from, shape, *counted, rows, reach, result);
    }
    if (count.intoRows >= 0 && count.intoRows != count.tally.added) {
      result->problems.push_back(std::string(table.name) + ": INTO holds " + std::to_string(count.intoRows) +
                                 " row(s) beyond its start, the run added " + std::to_string(count.tally.added));
    }
    result->counts.push_back(count);
  }
}

}  // namespace tessel
