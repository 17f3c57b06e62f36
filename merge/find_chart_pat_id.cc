/*
 * Resolves a patient to its chart patient, by the link stored in the patient's record first and by
 * chart number second. The two finders search different databases, and only the FROM one needs a
 * current record in both patient lists. LinkIntoChartPatient stores a number found the second way,
 * so that later lookups can take the link.
 */
#include "merge/find_chart_pat_id.h"

#include "context/record_failure.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// The first chart patient of `db` whose chart number is `chartNumber`, or 0
// (also for an empty number, which would find any unnumbered chart patient).
long ChartPatientByNumber(GenDB& db, const std::string& chartNumber) {
  if (chartNumber.empty()) return 0;
  // Should several chart patients share the number, the ordering makes the lowest PATIENT2_AutoDec
  // the one taken.
  if (!db.dbOpenQuery(db.Prefixed("SELECT PATIENT2_AutoDec FROM %sPATIENT2 WHERE PATIENT2_ChartId = ? "
                                  "ORDER BY PATIENT2_AutoDec"),
                      cursor::kLookup, {chartNumber})) {
    return 0;
  }
  const long found =
      db.dbFetch(Fetch::First, cursor::kLookup) == 0 ? static_cast<long>(db.dbGetLong(1, cursor::kLookup)) : 0;
  db.dbCloseQuery(cursor::kLookup);
  return found;
}

}  // namespace

long FindChartPatId(MergeContext& ctx, const Record& patient) {
  if (!ctx.FromPersInfo.GetCurrRecIdPtr() || !ctx.IntoPersInfo.GetCurrRecIdPtr()) return 0;
  const long linked = static_cast<long>(patient.Long(col::PAT_P2AUTODEC));
  // A stored link wins without a query: with PAT_P2AUTODEC 812 the result is 812, whatever the
  // chart number would find.
  if (linked != 0) return linked;
  return ChartPatientByNumber(*ctx.FromDb, patient.Text(col::PAT_CHARTNO));
}

long FindIntoChartPatId(MergeContext& ctx, const Record& intoPatient) {
  const long linked = static_cast<long>(intoPatient.Long(col::PAT_P2AUTODEC));
  if (linked != 0) return linked;
  return ChartPatientByNumber(*ctx.IntoDb, intoPatient.Text(col::PAT_CHARTNO));
}

void LinkIntoChartPatient(MergeContext& ctx, int64_t intoPatientId, long chartPatId) {
  GenDB& into = *ctx.IntoDb;
  // When BeforeChange returns false the update is not tried; either failure leaves the loaded
  // record as it was.
  if (!BeforeChange(ctx, Kind::Patient, intoPatientId) ||
      !into.dbExecute(into.Prefixed("UPDATE %sPATIENT SET PAT_P2AUTODEC = ? WHERE PAT_ID = ?"),
                      {int64_t{chartPatId}, intoPatientId})) {
    LogRecordFailure(ctx, "PATIENT.PAT_P2AUTODEC");
    return;
  }
  // Only the list's current record is brought into step; a copy taken earlier, such as intoCopy in
  // MergeFoundMember, keeps its old value.
  if (Record* current = ctx.IntoPersInfo.GetItem(Item::Current); current && current->Id() == intoPatientId) {
    current->Set(col::PAT_P2AUTODEC, chartPatId);
  }
}

}  // namespace tessel
