#include "repair/chart_links.h"

#include <set>
#include <string>
#include <vector>

#include "context/members.h"
#include "context/record_failure.h"
#include "merge/merge_run.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "repair/repair_sql.h"

namespace tessel {

namespace {

// One chart row to point at the INTO chart patient.
struct Move {
  const char* table;  // its table, for the failure line
  const char* label;  // its name in the Found line
  const char* sql;    // the UPDATE: (new chart patient, row id)
  int64_t id;
  int64_t oldChart;
};

std::string Change(const Move& move, long intoChart) {
  return std::to_string(move.id) + ": changing " + std::to_string(move.oldChart) + " to " + std::to_string(intoChart);
}

// Points one row at `intoChart` (with Report Info: only says so). Logs the
// Found line when the row was (or would be) changed; a failed update is
// logged as not written instead. True when the row is changed (or would be).
bool Repoint(MergeContext& ctx, const Move& move, long intoChart) {
  if (!ctx.ReportInfo) {
    GenDB& into = *ctx.IntoDb;
    if (!into.dbExecute(into.Prefixed(move.sql), {int64_t{intoChart}, move.id})) {
      LogRecordFailure(ctx, std::string(move.table) + " " + Change(move, intoChart));
      return false;
    }
  }
  ctx.WriteLog("Found " + std::string(move.label) + " " + Change(move, intoChart), nullptr);
  return true;
}

// Runs one of a chart treatment's follow-up updates (its chart marks, its
// treatment notes); a failure is logged.
void MoveWithTreatment(MergeContext& ctx, const char* sql, const char* what, int64_t treatmentId, long intoChart) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbExecute(into.Prefixed(sql), {int64_t{intoChart}, treatmentId})) {
    LogRecordFailure(ctx, std::string(what) + " " + std::to_string(treatmentId));
  }
}

void LogNotRead(MergeContext& ctx, const char* table, const GenDB& db) {
  std::string message = std::string("*** NOT READ : ") + table;
  if (!db.LastError().empty()) message += " : " + db.LastError();
  ctx.WriteLog(message, ctx.PatientPrefix());
}

// The chart notes behind the patient's notes that are not under intoChart.
void RepairNotes(MergeContext& ctx, const ChartLinkIds& ids) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbOpenQuery(into.Prefixed(repair_sql::kPatientChartNotes), cursor::kNotes, {ids.intoPatientId})) {
    LogNotRead(ctx, "NOTES2", into);
    return;
  }
  // Read first, then changed: the rows are not updated under an open query.
  std::vector<Move> moves;
  for (int rc = into.dbFetch(Fetch::First, cursor::kNotes); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kNotes)) {
    const int64_t chartPatient = into.dbGetLong(2, cursor::kNotes);
    if (chartPatient == ids.intoChart) continue;
    moves.push_back({"NOTES2", "NOTES2 ", repair_sql::kMoveChartNote, into.dbGetLong(1, cursor::kNotes), chartPatient});
  }
  into.dbCloseQuery(cursor::kNotes);
  for (const Move& move : moves) {
    if (DatabaseBroken(ctx)) return;
    (void)Repoint(ctx, move, ids.intoChart);  // a failed note is logged; the others follow
  }
}

// The times of the FROM chart alerts of the FROM chart patient (flag 0).
std::vector<int64_t> FromAlertTimes(MergeContext& ctx, long fromChart) {
  std::vector<int64_t> times;
  GenDB& from = *ctx.FromDb;
  if (!from.dbOpenQuery(from.Prefixed(repair_sql::kFromChartAlerts), cursor::kRepairRows, {int64_t{fromChart}})) {
    LogNotRead(ctx, "ALERTP2", from);
    return times;
  }
  Record alert(Kind::ChartAlert);
  for (int rc = from.dbFetch(Fetch::First, cursor::kRepairRows); rc == 0;
       rc = from.dbFetch(Fetch::Next, cursor::kRepairRows)) {
    ReadRecord(from, cursor::kRepairRows, alert);
    times.push_back(alert.Long(col::ALERTP2_Time));
  }
  from.dbCloseQuery(cursor::kRepairRows);
  return times;
}

// The INTO chart alerts still under the FROM chart patient that came with the
// FROM patient's alerts (the same time).
void RepairAlerts(MergeContext& ctx, const ChartLinkIds& ids) {
  // Without a FROM chart patient there are no FROM chart alerts: the INTO
  // alerts under 0 belong to no patient. Under the same number on both sides
  // the alerts are where they belong.
  if (ids.fromChart == 0 || ids.fromChart == ids.intoChart) return;
  GenDB& into = *ctx.IntoDb;
  std::set<int64_t> seen;  // two FROM alerts of one time find the same INTO alert
  for (const int64_t time : FromAlertTimes(ctx, ids.fromChart)) {
    if (DatabaseBroken(ctx)) return;
    if (!into.dbOpenQuery(into.Prefixed(repair_sql::kIntoChartAlertsAt), cursor::kNotes,
                          {int64_t{ids.fromChart}, time})) {
      LogNotRead(ctx, "ALERTP2", into);
      continue;
    }
    std::vector<Move> moves;
    for (int rc = into.dbFetch(Fetch::First, cursor::kNotes); rc == 0;
         rc = into.dbFetch(Fetch::Next, cursor::kNotes)) {
      const int64_t id = into.dbGetLong(1, cursor::kNotes);
      if (seen.insert(id).second) moves.push_back({"ALERTP2", "ALERTP2", repair_sql::kMoveChartAlert, id, ids.fromChart});
    }
    into.dbCloseQuery(cursor::kNotes);
    for (const Move& move : moves) {
      if (DatabaseBroken(ctx)) return;
      (void)Repoint(ctx, move, ids.intoChart);
    }
  }
}

// The chart treatment behind one claim treatment: moved with its chart marks
// and treatment notes, or reported when it is missing.
void RepairTreatment(MergeContext& ctx, const ChartLinkIds& ids, const Record& claimTreatment,
                     std::set<int64_t>& seen) {
  GenDB& into = *ctx.IntoDb;
  const int64_t link = claimTreatment.Long(col::ctrt_t2autodec);
  if (!into.dbOpenQuery(into.Prefixed(repair_sql::kChartTreatment), cursor::kLookup, {link})) {
    LogNotRead(ctx, "TREATME2", into);
    return;
  }
  if (into.dbFetch(Fetch::First, cursor::kLookup) != 0) {
    into.dbCloseQuery(cursor::kLookup);
    if (DatabaseBroken(ctx)) return;
    ctx.WriteLog("NO Treatme2 Link: " + std::to_string(link) + " " +
                     std::to_string(claimTreatment.Long(col::CTRT_DATE)) + " " + claimTreatment.Text(col::CTRT_CODE) +
                     " " + claimTreatment.Text(col::CTRT_TOOTH),
                 ctx.PatientPrefix());
    return;
  }
  Record chart(Kind::ChartTreatment);
  ReadRecord(into, cursor::kLookup, chart);
  into.dbCloseQuery(cursor::kLookup);
  const int64_t chartPatient = chart.Long(col::TREATME2_PId);
  if (chartPatient == ids.intoChart || ids.intoChart <= 0) return;
  // Two claim treatments of one chart treatment: it moves (and is logged) once.
  if (!seen.insert(chart.Id()).second) return;
  const Move move{"TREATME2", "Treatme2", repair_sql::kMoveChartTreatment, chart.Id(), chartPatient};
  // The marks and notes follow only a treatment that moved.
  if (!Repoint(ctx, move, ids.intoChart) || ctx.ReportInfo) return;
  MoveWithTreatment(ctx, repair_sql::kMoveTreatmentMarks, "GRAPHP2 TXID", move.id, ids.intoChart);
  MoveWithTreatment(ctx, repair_sql::kMoveTreatmentNotes, "NOTES2 LTIME", move.id, ids.intoChart);
}

void RepairTreatments(MergeContext& ctx, const ChartLinkIds& ids) {
  EmptiedOnExit lists(ctx.IntoPatClmInfo, ctx.IntoClmTrtInfo);
  std::set<int64_t> seen;
  // Each claim is current in IntoPatClmInfo while its treatments are read.
  for ([[maybe_unused]] Record& claim : Members(ctx, ctx.IntoPersInfo, Kind::Claim, Link::PatientClaims)) {
    for (Record& treatment : Members(ctx, ctx.IntoPatClmInfo, Kind::ClaimTreatment, Link::ClaimTreatments)) {
      if (DatabaseBroken(ctx)) return;
      if (treatment.Long(col::CTRT_DEL_DATE) != 0 || treatment.Long(col::ctrt_t2autodec) <= 0) continue;
      RepairTreatment(ctx, ids, treatment, seen);
    }
  }
}

}  // namespace

void RepairChartLinks(MergeContext& ctx, const ChartLinkIds& ids) {
  if (ids.intoChart == 0) {
    ctx.WriteLog("*** NO CHART PATIENT : chart notes and alerts left as they are", ctx.PatientPrefix());
  } else {
    RepairNotes(ctx, ids);
    if (!DatabaseBroken(ctx)) RepairAlerts(ctx, ids);
  }
  if (!DatabaseBroken(ctx)) RepairTreatments(ctx, ids);
}

}  // namespace tessel
