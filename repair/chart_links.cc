#include "repair/chart_links.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "context/members.h"
#include "context/start_ids.h"
#include "context/record_failure.h"
#include "merge/merge_run.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/text.h"
#include "repair/repair_sql.h"
#include "transfer/chart_alerts.h"

namespace tessel {

namespace {

// One chart row to point at the INTO chart patient.
struct Move {
  Kind kind;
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
bool Repoint(MergeContext& ctx, const Move& move, long intoChart, bool* refused) {
  if (!ctx.ReportInfo) {
    GenDB& into = *ctx.IntoDb;
    if (!into.dbExecute(into.Prefixed(move.sql), {int64_t{intoChart}, move.id})) {
      LogRecordFailure(ctx, std::string(move.table) + " " + Change(move, intoChart));
      *refused = true;
      return false;
    }
  }
  ctx.WriteLog("Found " + std::string(move.label) + " " + Change(move, intoChart), nullptr);
  ++ctx.Counters.linksMoved[move.kind];
  return true;
}

// Runs one of a chart treatment's follow-up updates (its chart marks, its
// treatment notes, where they are not under intoChart); a failure is logged.
void MoveWithTreatment(MergeContext& ctx, const char* sql, const char* what, int64_t treatmentId, long intoChart,
                       bool* refused) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbExecute(into.Prefixed(sql), {int64_t{intoChart}, treatmentId, int64_t{intoChart}})) {
    LogRecordFailure(ctx, std::string(what) + " " + std::to_string(treatmentId));
    *refused = true;
  }
}

void LogNotRead(MergeContext& ctx, const char* table, const GenDB& db) {
  std::string message = std::string("*** NOT READ : ") + table;
  if (!db.LastError().empty()) message += " : " + db.LastError();
  ctx.WriteLog(message, ctx.PatientPrefix());
}

// The chart notes behind the patient's notes that are not under intoChart.
void RepairNotes(MergeContext& ctx, const ChartLinkIds& ids, bool* refused) {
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
    moves.push_back({Kind::ChartNote, "NOTES2", "NOTES2 ", repair_sql::kMoveChartNote, into.dbGetLong(1, cursor::kNotes), chartPatient});
  }
  into.dbCloseQuery(cursor::kNotes);
  for (const Move& move : moves) {
    if (DatabaseBroken(ctx) || *refused) return;
    (void)Repoint(ctx, move, ids.intoChart, refused);  // a failed note is logged; the patient rolls back
  }
}

// A chart alert as the alerts pass compares them: its time (FROM) or id
// (INTO), its text and its definition's code and description.
struct AlertFace {
  int64_t key = 0;
  std::string text;
  std::string code;
  std::string description;
};

AlertFace ReadAlertFace(GenDB& db, int cursor) {
  AlertFace alert;
  alert.key = db.dbGetLong(1, cursor);
  for (auto [column, field] : {std::pair{2, &alert.text}, {3, &alert.code}, {4, &alert.description}}) {
    if (!db.dbGetField(column, *field, cursor)) field->clear();
  }
  return alert;
}

// True when INTO alert `into` is the copy a merge made of FROM alert `from`:
// on the definition of the same code or description with the same text, or
// left to be checked with the FROM code in its text.
bool CopyOf(const AlertFace& into, const AlertFace& from) {
  if (into.code == kCheckChartAlertCode) {
    return into.text == CheckedAlertText(from.text, from.code) || into.text == from.text;
  }
  return into.text == from.text &&
         (into.code == from.code || EqualsIgnoreCaseAscii(into.description, from.description));
}

// The open FROM chart alerts of the FROM chart patient.
std::vector<AlertFace> FromAlerts(MergeContext& ctx, long fromChart) {
  std::vector<AlertFace> alerts;
  GenDB& from = *ctx.FromDb;
  if (!from.dbOpenQuery(from.Prefixed(repair_sql::kFromChartAlerts), cursor::kRepairRows, {int64_t{fromChart}})) {
    LogNotRead(ctx, "ALERTP2", from);
    return alerts;
  }
  for (int rc = from.dbFetch(Fetch::First, cursor::kRepairRows); rc == 0;
       rc = from.dbFetch(Fetch::Next, cursor::kRepairRows)) {
    alerts.push_back(ReadAlertFace(from, cursor::kRepairRows));
  }
  from.dbCloseQuery(cursor::kRepairRows);
  return alerts;
}

// The INTO chart alerts still under the FROM chart patient that came with the
// FROM patient's alerts (the same time).
void RepairAlerts(MergeContext& ctx, const ChartLinkIds& ids, bool* refused) {
  // Without a FROM chart patient there are no FROM chart alerts: the INTO
  // alerts under 0 belong to no patient. Under the same number on both sides
  // the alerts are where they belong.
  if (ids.fromChart == 0 || ids.fromChart == ids.intoChart) return;
  GenDB& into = *ctx.IntoDb;
  std::set<int64_t> seen;  // two FROM alerts alike find the same INTO alert
  for (const AlertFace& fromAlert : FromAlerts(ctx, ids.fromChart)) {
    if (DatabaseBroken(ctx) || *refused) return;
    if (!into.dbOpenQuery(into.Prefixed(repair_sql::kIntoChartAlertsAt), cursor::kNotes,
                          {int64_t{ids.fromChart}, fromAlert.key, ids.alertsAfter})) {
      LogNotRead(ctx, "ALERTP2", into);
      continue;
    }
    std::vector<Move> moves;
    for (int rc = into.dbFetch(Fetch::First, cursor::kNotes); rc == 0;
         rc = into.dbFetch(Fetch::Next, cursor::kNotes)) {
      const AlertFace intoAlert = ReadAlertFace(into, cursor::kNotes);
      // An INTO patient's own alert of that time stays where it is.
      if (!CopyOf(intoAlert, fromAlert) || !seen.insert(intoAlert.key).second) continue;
      moves.push_back({Kind::ChartAlert, "ALERTP2", "ALERTP2", repair_sql::kMoveChartAlert, intoAlert.key, ids.fromChart});
    }
    into.dbCloseQuery(cursor::kNotes);
    for (const Move& move : moves) {
      if (DatabaseBroken(ctx) || *refused) return;
      (void)Repoint(ctx, move, ids.intoChart, refused);
    }
  }
}

// The chart treatment behind one claim treatment: moved with its chart marks
// and treatment notes, or reported when it is missing.
void RepairTreatment(MergeContext& ctx, const ChartLinkIds& ids, const Record& claimTreatment,
                     std::set<int64_t>& seen, bool* refused) {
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
  if (ids.intoChart <= 0) return;
  // Two claim treatments of one chart treatment: it moves (and is logged) once.
  if (!seen.insert(chart.Id()).second) return;
  if (chartPatient != ids.intoChart) {
    const Move move{Kind::ChartTreatment, "TREATME2", "Treatme2", repair_sql::kMoveChartTreatment, chart.Id(),
                    chartPatient};
    if (!Repoint(ctx, move, ids.intoChart, refused)) return;
  }
  if (ctx.ReportInfo) return;
  // The marks and notes follow the treatment, also those an earlier pass
  // left behind when the treatment itself moved.
  MoveWithTreatment(ctx, repair_sql::kMoveTreatmentMarks, "GRAPHP2 TXID", chart.Id(), ids.intoChart, refused);
  MoveWithTreatment(ctx, repair_sql::kMoveTreatmentNotes, "NOTES2 LTIME", chart.Id(), ids.intoChart, refused);
}

void RepairTreatments(MergeContext& ctx, const ChartLinkIds& ids, bool* refused) {
  EmptiedOnExit lists(ctx.IntoPatClmInfo, ctx.IntoClmTrtInfo);
  std::set<int64_t> seen;
  // Each claim is current in IntoPatClmInfo while its treatments are read.
  for ([[maybe_unused]] Record& claim : Members(ctx, ctx.IntoPersInfo, Kind::Claim, Link::PatientClaims)) {
    for (Record& treatment : Members(ctx, ctx.IntoPatClmInfo, Kind::ClaimTreatment, Link::ClaimTreatments)) {
      if (DatabaseBroken(ctx) || *refused) return;
      if (treatment.Long(col::CTRT_DEL_DATE) != 0 || treatment.Long(col::ctrt_t2autodec) <= 0) continue;
      RepairTreatment(ctx, ids, treatment, seen, refused);
    }
  }
}

}  // namespace

int64_t AlertsOfMergesAfter(MergeContext& ctx, const std::string& from) {
  RecordList& runs = ctx.IntoChain.List(Kind::JournalRun);
  EmptiedOnExit emptied(runs);
  // Without a journal no run is known: every alert is looked at.
  if (!runs.GetAll()) return 0;
  std::optional<int64_t> first;
  for (const Record& run : Each(runs)) {
    if (!from.empty() && run.Text(col::TRUN_FROM) != from) continue;
    const StartIds start = DecodeStartIds(run.Text(col::TRUN_START_IDS));
    const auto alerts = start.find(Kind::ChartAlert);
    const int64_t after = alerts == start.end() ? 0 : alerts->second;
    if (!first || after < *first) first = after;
  }
  return first.value_or(0);
}

bool RepairChartLinks(MergeContext& ctx, const ChartLinkIds& ids) {
  bool refused = false;
  if (ids.intoChart == 0) {
    ctx.WriteLog("*** NO CHART PATIENT : chart notes and alerts left as they are", ctx.PatientPrefix());
  } else {
    RepairNotes(ctx, ids, &refused);
    if (!DatabaseBroken(ctx) && !refused) RepairAlerts(ctx, ids, &refused);
  }
  if (!DatabaseBroken(ctx) && !refused) RepairTreatments(ctx, ids, &refused);
  return !refused;
}

}  // namespace tessel
