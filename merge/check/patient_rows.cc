/*
 * Groups the rows INTO gained by the patient they lead to and compares each group's size with the
 * sum of the tallies of the FROM patients moved there. A table of queries drives this, one per
 * kind, and each kind is read and compared on its own, so one whose rows cannot be read adds a
 * problem and the others are still checked. The comparison runs both ways, from the expected
 * owners to the rows and from the rows back to the owners. The accounts of the moved patients are
 * checked last, with a query of their own.
 */
#include "merge/check/patient_rows.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/cursors.h"

namespace tessel {

namespace {

// How many differences of one kind are named, and how many rows each names.
constexpr long kDifferencesNamed = 20;
constexpr size_t kRowsNamed = 5;

// The rows of one kind the run added and the INTO patient (or chart patient)
// each reaches through its owners: "SELECT <owner>, <row id> ... WHERE <row
// id> > ?". An owner that is missing reads as 0.
struct AddedRows {
  // Selects the start id bound to the query, the tally compared and the table name in the
  // messages.
  Kind kind;
  // Says which id the first column holds, and so whether it is matched with a patient's
  // intoChartPatId or its intoPatientId.
  bool byChartPatient;
  // Must select the owner first and the row id second, and take exactly one parameter, the start
  // id.
  const char* sql;
};

// Rows that reach their patient through another table use LEFT JOIN on purpose: an inner join
// would drop a row whose claim or plan is missing, and it would never be reported. PATIENT and
// PATIENT2 rows are their own owners, so a matched patient, whose id is not beyond the start id,
// has no row here.
const AddedRows kAddedRows[] = {
    {Kind::Patient, false, "SELECT PAT_ID, PAT_ID FROM %sPATIENT WHERE PAT_ID > ?"},
    {Kind::Medical, false, "SELECT MED_PATID, MED_ID FROM %sMEDICAL WHERE MED_ID > ?"},
    {Kind::Recall, false, "SELECT PRCL_PATID, PRCL_ID FROM %sPATRCL WHERE PRCL_ID > ?"},
    {Kind::Claim, false, "SELECT PCLM_PATID, PCLM_ID FROM %sPATCLM WHERE PCLM_ID > ?"},
    {Kind::ClaimTreatment, false,
     "SELECT c.PCLM_PATID, t.CTRT_ID FROM %sCLMTRT t LEFT JOIN %sPATCLM c ON c.PCLM_ID = t.CTRT_PCLMID WHERE "
     "t.CTRT_ID > ?"},
    {Kind::Appointment, false, "SELECT PAPT_PATID, PAPT_ID FROM %sPATAPT WHERE PAPT_ID > ?"},
    {Kind::OfficeCharge, false, "SELECT POCH_PATID, POCH_ID FROM %sPATOCH WHERE POCH_ID > ?"},
    {Kind::PatientNote, false, "SELECT PNOT_PATID, PNOT_ID FROM %sPATNOTE WHERE PNOT_ID > ?"},
    {Kind::HistoryAppointment, false, "SELECT PHAP_PATID, PHAP_ID FROM %sPATHAPT WHERE PHAP_ID > ?"},
    {Kind::TreatmentPlan, false, "SELECT PTXP_PATID, PTXP_ID FROM %sPATTXP WHERE PTXP_ID > ?"},
    {Kind::PlanTreatment, false,
     "SELECT p.PTXP_PATID, t.TTRT_ID FROM %sTXPTRT t LEFT JOIN %sPATTXP p ON p.PTXP_ID = t.TTRT_TXPID WHERE "
     "t.TTRT_ID > ?"},
    // A treatment note belongs to a recall, a claim treatment, a plan
    // treatment or a plan, in that order.
    {Kind::TreatmentNote, false,
     "SELECT CASE WHEN n.TNOT_RCLID <> 0 THEN r.PRCL_PATID WHEN n.TNOT_CTRTID <> 0 THEN c.PCLM_PATID WHEN "
     "n.TNOT_TTRTID <> 0 THEN tp.PTXP_PATID ELSE p.PTXP_PATID END, n.TNOT_ID FROM %sTXNOTE n LEFT JOIN %sPATRCL r ON "
     "r.PRCL_ID = n.TNOT_RCLID LEFT JOIN %sCLMTRT ct ON ct.CTRT_ID = n.TNOT_CTRTID LEFT JOIN %sPATCLM c ON c.PCLM_ID "
     "= ct.CTRT_PCLMID LEFT JOIN %sTXPTRT tt ON tt.TTRT_ID = n.TNOT_TTRTID LEFT JOIN %sPATTXP tp ON tp.PTXP_ID = "
     "tt.TTRT_TXPID LEFT JOIN %sPATTXP p ON p.PTXP_ID = n.TNOT_PTXPID WHERE n.TNOT_ID > ?"},
    {Kind::Photo, false, "SELECT PPIC_PATID, PPIC_ID FROM %sPATPICT WHERE PPIC_ID > ?"},
    {Kind::Document, false, "SELECT DDOC_PATID, DDOC_ID FROM %sDMDOC WHERE DDOC_ID > ?"},
    {Kind::ChartPatient, true, "SELECT PATIENT2_AutoDec, PATIENT2_AutoDec FROM %sPATIENT2 WHERE PATIENT2_AutoDec > ?"},
    {Kind::ChartNote, true, "SELECT NOTES2_PId, NOTES2_AutoDec FROM %sNOTES2 WHERE NOTES2_AutoDec > ?"},
    {Kind::ChartAlert, true, "SELECT ALERTP2_PId, ALERTP2_AutoDec FROM %sALERTP2 WHERE ALERTP2_AutoDec > ?"},
    {Kind::ChartTreatment, true, "SELECT TREATME2_PId, TREATME2_AutoDec FROM %sTREATME2 WHERE TREATME2_AutoDec > ?"},
    {Kind::ChartMark, true, "SELECT GRAPHP2_PId, GRAPHP2_AutoDec FROM %sGRAPHP2 WHERE GRAPHP2_AutoDec > ?"},
    {Kind::Perio, true, "SELECT PERIOP2_PID, PERIOP2_AutoDec FROM %sPERIOP2 WHERE PERIOP2_AutoDec > ?"},
    {Kind::ChartDetail, true, "SELECT DETAIL2_PID, DETAIL2_AutoDec FROM %sDETAIL2 WHERE DETAIL2_AutoDec > ?"},
};

// The rows found under one owner: how many, and the first few ids.
struct OwnerRows {
  long count = 0;
  std::vector<int64_t> ids;
};

// What the run says it added under one owner, and the FROM patients moved
// to it.
struct OwnerExpected {
  // Summed over all the patients below, as several FROM patients can end up in one INTO patient.
  long added = 0;
  // Points into RunReach::patients, which must not change or go away while these entries are in
  // use.
  std::vector<const JournalPatient*> patients;
};

// A kind without a start id reads as 0, so every row with a positive id then counts as added.
int64_t StartOf(const StartIds& start, Kind kind) {
  const auto found = start.find(kind);
  return found == start.end() ? 0 : found->second;
}

// Starts with a space so that it can follow a count directly: two claims give " (PATCLM 7, PATCLM
// 8)". With nine rows, five are listed and the text ends in ", ...)". No ids give an empty text.
std::string RowList(Kind kind, const OwnerRows& rows) {
  std::string text;
  for (int64_t id : rows.ids) text += (text.empty() ? " (" : ", ") + std::string(Describe(kind).name) + " " +
                                      std::to_string(id);
  if (text.empty()) return "";
  return text + (rows.count > static_cast<long>(rows.ids.size()) ? ", ...)" : ")");
}

// "INTO patient 340 (FROM patient 12)" / "INTO chart patient 55 (INTO
// patient 340, FROM patient 12)".
std::string OwnerName(bool byChartPatient, int64_t owner, const OwnerExpected* expected) {
  std::string name = std::string(byChartPatient ? "INTO chart patient " : "INTO patient ") + std::to_string(owner);
  // An owner nobody was moved to has no FROM patient to name, so only its own id is given.
  if (!expected || expected->patients.empty()) return name;
  std::string moved;
  for (const JournalPatient* patient : expected->patients) {
    if (!moved.empty()) moved += ", ";
    if (byChartPatient) moved += "INTO patient " + std::to_string(patient->intoPatientId) + ", ";
    moved += "FROM patient " + std::to_string(patient->fromPatientId);
  }
  return name + " (" + moved + ")";
}

bool ReadAddedRows(GenDB& into, const AddedRows& kind, const StartIds& start,
                   std::unordered_map<int64_t, OwnerRows>* rows, Verification* result) {
  const std::string cannot = std::string("Cannot reconcile the rows of ") + Describe(kind.kind).name + ": ";
  if (!into.dbOpenQuery(into.Prefixed(kind.sql), cursor::kRows, {StartOf(start, kind.kind)})) {
    result->problems.push_back(cannot + into.LastError());
    return false;
  }
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    // Creates the entry on an owner's first row; rows without an owner gather under 0.
    OwnerRows& owner = (*rows)[into.dbGetLong(1, cursor::kRows)];
    // The count goes on after the fifth id, since the comparison needs the full number. The
    // queries set no order, so the ids kept are the first ones fetched, not necessarily the
    // lowest.
    if (++owner.count <= static_cast<long>(kRowsNamed)) owner.ids.push_back(into.dbGetLong(2, cursor::kRows));
  }
  into.dbCloseQuery(cursor::kRows);
  // The loop also ends on a fetch error. False keeps the caller from comparing a partial read,
  // which would report rows as absent that were just not read.
  if (into.Broken()) {
    result->problems.push_back(cannot + into.LastError());
    return false;
  }
  return true;
}

void ReconcileKind(GenDB& into, const AddedRows& kind, const RunReach& reach, Verification* result) {
  std::unordered_map<int64_t, OwnerRows> rows;
  if (!ReadAddedRows(into, kind, reach.startIds, &rows, result)) return;
  std::unordered_map<int64_t, OwnerExpected> expected;
  expected.reserve(reach.patients.size());
  for (const JournalPatient& patient : reach.patients) {
    const int64_t owner = kind.byChartPatient ? patient.intoChartPatId : patient.intoPatientId;
    // Owner 0 must stay out of `expected`: rows that reach nobody are grouped under 0 too, and
    // they get their own message below only because no entry exists for it.
    if (owner == 0) continue;
    OwnerExpected& entry = expected[owner];
    entry.patients.push_back(&patient);
    // A patient without a tally for this kind adds nothing but remains an expected owner, so rows
    // found under it still show as a difference. Two FROM patients with 3 and 2 rows added, moved
    // to one INTO patient, make 5 expected.
    if (const auto tally = patient.tallies.find(kind.kind); tally != patient.tallies.end()) {
      entry.added += tally->second.added;
    }
  }
  // The owners whose rows differ, sorted, so that a run names the same ones
  // each time.
  std::vector<int64_t> differ;
  const OwnerRows none;
  // Finds owners with too few or too many rows, including those with none at all. If a patient
  // expects 2 rows and one of them was filed under another patient, it differs here with 1 against
  // 2.
  for (const auto& [owner, entry] : expected) {
    const auto found = rows.find(owner);
    if ((found == rows.end() ? none : found->second).count != entry.added) differ.push_back(owner);
  }
  // Adds the owners that have rows although no patient was moved to them. It takes only owners
  // absent from `expected`, so none is listed twice.
  for (const auto& [owner, held] : rows) {
    if (expected.count(owner) == 0) differ.push_back(owner);
  }
  std::sort(differ.begin(), differ.end());
  const std::string table = Describe(kind.kind).name;
  long differing = 0;
  for (int64_t owner : differ) {
    // Goes on counting past the limit, since the closing line needs the total.
    if (++differing > kDifferencesNamed) continue;
    const auto found = rows.find(owner);
    const OwnerRows& held = found == rows.end() ? none : found->second;
    const auto entry = expected.find(owner);
    std::string problem;
    // Three cases: an expected owner with the wrong number of rows, rows that reach no owner, and
    // rows under an owner the run moved nobody to.
    if (entry != expected.end()) {
      problem = OwnerName(kind.byChartPatient, owner, &entry->second) + " holds " + std::to_string(held.count) +
                " row(s) the run added" + RowList(kind.kind, held) + ", the run added " +
                std::to_string(entry->second.added) + " for it";
    } else if (owner == 0) {
      problem = std::to_string(held.count) + " row(s) the run added reach no " +
                (kind.byChartPatient ? "chart patient" : "patient") + RowList(kind.kind, held) + ", none was expected";
    } else {
      problem = OwnerName(kind.byChartPatient, owner, nullptr) + ", into which the run moved no FROM patient, holds " +
                std::to_string(held.count) + " row(s) the run added" + RowList(kind.kind, held) + ", none was expected";
    }
    result->problems.push_back(table + ": " + problem);
  }
  // With 27 differing owners, 20 are named and this line reports 7 more.
  if (differing > kDifferencesNamed) {
    result->problems.push_back(table + ": " + std::to_string(differing - kDifferencesNamed) +
                               " more patient(s) whose added rows differ from what the run added");
  }
}

// Every moved patient is filed under the INTO account the run filed it
// under.
void ReconcileAccounts(GenDB& into, const RunReach& reach, Verification* result) {
  std::unordered_map<int64_t, int64_t> accountOf;
  for (const JournalPatient& patient : reach.patients) {
    // 0 stays in place when INTO holds no such patient, which the message then gives as "no
    // account", the same as a patient whose PAT_ACCID is 0.
    if (patient.intoPatientId != 0) accountOf[patient.intoPatientId] = 0;
  }
  // Without a moved patient there is nothing to look up, and the read of the whole PATIENT table
  // is spared.
  if (accountOf.empty()) return;
  if (!into.dbOpenQuery(into.Prefixed("SELECT PAT_ID, PAT_ACCID FROM %sPATIENT"), cursor::kRows)) {
    result->problems.push_back("Cannot check the accounts of the moved patients: " + into.LastError());
    return;
  }
  for (int rc = into.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kRows)) {
    // One pass over the table serves all the patients; rows of patients the run did not move are
    // passed over.
    if (const auto found = accountOf.find(into.dbGetLong(1, cursor::kRows)); found != accountOf.end()) {
      found->second = into.dbGetLong(2, cursor::kRows);
    }
  }
  into.dbCloseQuery(cursor::kRows);
  long differing = 0;
  for (const JournalPatient& patient : reach.patients) {
    if (patient.intoPatientId == 0) continue;
    const int64_t account = accountOf[patient.intoPatientId];
    // Compared per FROM patient, not per INTO patient: if two were moved to the same INTO patient
    // but recorded under accounts 8 and 9, at least one of them is reported.
    if (account == patient.intoAccountId) continue;
    if (++differing > kDifferencesNamed) continue;
    result->problems.push_back("PATIENT: INTO patient " + std::to_string(patient.intoPatientId) + " (FROM patient " +
                               std::to_string(patient.fromPatientId) + ") is filed under " +
                               (account == 0 ? std::string("no account") : "account " + std::to_string(account)) +
                               ", the run filed it under account " + std::to_string(patient.intoAccountId));
  }
  if (differing > kDifferencesNamed) {
    result->problems.push_back("PATIENT: " + std::to_string(differing - kDifferencesNamed) +
                               " more moved patient(s) filed under another account");
  }
}

}  // namespace

// `reach.startIds` must hold the ids from before the run. ReadRunReach does not fill them, and
// with an empty map rows INTO held long before would count as added.
void ReconcileIntoPatients(GenDB& into, const RunReach& reach, Verification* result) {
  for (const AddedRows& kind : kAddedRows) ReconcileKind(into, kind, reach, result);
  ReconcileAccounts(into, reach, result);
}

}  // namespace tessel
