/*
 * Runs the FROM chart queries, turns their rows into records, and builds queries that an engine
 * can read ahead. Single rows and lists both go through ReadChartRow, so a row with a number out
 * of range is logged and refused in either case. The read-ahead lists are built from the same
 * chart_query texts that the transfers run.
 */
#include "transfer/chart_rows.h"

#include <memory>
#include <string>
#include <utility>

#include "context/record_writes.h"
#include "platform/records/record_io.h"

namespace tessel {

bool ReadChartRow(MergeContext& ctx, GenDB& db, int cursor, Record& rec) {
  size_t outOfRange = 0;
  ReadRecord(db, cursor, rec, &outOfRange);
  const auto& columns = rec.table().columns;
  // ReadRecord leaves the index of the column that does not fit, or the column count when all fit.
  // With 12 columns, 12 accepts the row, while 3 refuses it and logs columns[3].
  if (outOfRange == columns.size()) return true;
  LogNotRead(ctx, rec.kind(), db.dbGetLong(1, cursor), columns[outOfRange].name);
  return false;
}

bool ReadFromChartRow(MergeContext& ctx, int cursor, std::string_view sql, const SqlParams& params, Record* row) {
  GenDB& from = *ctx.FromDb;
  // On false *row may already hold values of a refused row, so callers must go by the result.
  const bool found = from.dbOpenQuery(from.Prefixed(sql), cursor, params) &&
                     from.dbFetch(Fetch::First, cursor) == 0 && ReadChartRow(ctx, from, cursor, *row);
  from.dbCloseQuery(cursor);
  return found;
}

std::vector<Record> FromChartRows(MergeContext& ctx, int cursor, Kind kind, std::string_view sql,
                                  const SqlParams& params) {
  GenDB& from = *ctx.FromDb;
  std::vector<Record> rows;
  if (!from.dbOpenQuery(from.Prefixed(sql), cursor, params)) {
    ctx.WriteLog(std::string("*** NOT READ : ") + Describe(kind).name + " : " + from.LastError(), ctx.PatientPrefix());
    return rows;
  }
  for (int rc = from.dbFetch(Fetch::First, cursor); rc == 0; rc = from.dbFetch(Fetch::Next, cursor)) {
    Record row(kind);
    // A refused row does not end the read; the rows after it are still collected.
    if (ReadChartRow(ctx, from, cursor, row)) rows.push_back(std::move(row));
  }
  from.dbCloseQuery(cursor);
  return rows;
}

namespace {

// `sql` (prefixed) with `params`; on an engine that reads ahead, with the
// group form of `before` (prefixed).
SqlQuery GroupedChartQuery(const GenDB& from, const char* sql, SqlParams params, const char* before,
                           const char* groupedAfter, size_t keyParam, int keyColumn) {
  SqlQuery query{from.Prefixed(sql), std::move(params)};
  if (from.ReadsAhead()) {
    // The grouped statement is split at its key column: `before` ends with that column's name and
    // groupedAfter follows the condition on the keys. Only `before` is prefixed, so groupedAfter
    // must not name a table by "%s". keyParam counts from 0.
    query.group =
        std::make_shared<SqlGroupForm>(SqlGroupForm{from.Prefixed(before), groupedAfter, keyParam, keyColumn});
  }
  return query;
}

}  // namespace

SqlQuery ChartTreatmentQuery(const GenDB& from, int64_t number, int64_t chartPatient) {
  // The key is parameter 0, the treatment number; the chart patient stays bound in the text after
  // it. The + 1 turns the record's column index into a result column number, which counts from 1.
  return GroupedChartQuery(from, chart_query::kTreatment, {number, chartPatient},
                           "SELECT * FROM %sTREATME2 WHERE TREATME2_AutoDec",
                           " AND TREATME2_PId = ? ORDER BY TREATME2_AutoDec", 0, col::TREATME2_AutoDec + 1);
}

SqlQuery ChartMarksQuery(const GenDB& from, int64_t chartPatient, int64_t treatment) {
  // Here the key is parameter 1. Ordering by treatment first keeps each one's marks together: for
  // treatments 5 and 9, all marks of 5 come first, in number order as in the single query.
  return GroupedChartQuery(from, chart_query::kMarks, {chartPatient, treatment},
                           "SELECT * FROM %sGRAPHP2 where GRAPHP2_PID = ? AND GRAPHP2_TXID",
                           " ORDER BY GRAPHP2_TXID, GRAPHP2_AutoDec", 1, col::GRAPHP2_TxId + 1);
}

SqlQuery ChartNoteQuery(const GenDB& from, int64_t number) {
  return GroupedChartQuery(from, chart_query::kNote, {number}, "SELECT * FROM %sNOTES2 WHERE NOTES2_AutoDec",
                           " ORDER BY NOTES2_AutoDec", 0, col::NOTES2_AutoDec + 1);
}

std::vector<SqlQuery> PatientChartRowQueries(const MergeContext& ctx, bool matched, long fromChartPatient) {
  std::vector<SqlQuery> queries;
  if (!ctx.Tier3 || fromChartPatient == 0) return queries;
  const GenDB& from = *ctx.FromDb;
  const SqlParams chartPatient{int64_t{fromChartPatient}};
  // Perio rows need no Tier2 task. With it, an added patient gives four queries and a matched one
  // three; without it, either gives one.
  if (ctx.Tasks.Chosen(Task::Tier2)) {
    queries.push_back({from.Prefixed(chart_query::kAlerts), chartPatient});
    if (!matched) queries.push_back({from.Prefixed(chart_query::kDetails), chartPatient});
    queries.push_back({from.Prefixed(chart_query::kTreatments), chartPatient});
  }
  queries.push_back({from.Prefixed(chart_query::kPerio), chartPatient});
  return queries;
}

void ReadAheadPatientChartRows(MergeContext& ctx, bool matched) {
  GenDB& from = *ctx.FromDb;
  if (!from.ReadsAhead() || ctx.IntoChartPatId == 0) return;
  from.dbReadAhead(PatientChartRowQueries(ctx, matched, ctx.FromChartPatId));
}

void ForEachFromChartRow(MergeContext& ctx, int cursor, Kind kind, std::string_view sql, const SqlParams& params,
                         const std::function<void(Record&)>& each) {
  // The list lives until the loop ends, so `each` may change its row or run queries on the same
  // cursor.
  for (Record& row : FromChartRows(ctx, cursor, kind, sql, params)) each(row);
}

void AppendChartRowReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  const long chartPatient =
      patient.matched ? ctx.FromChartPatId : static_cast<long>(ctx.CurPatient.Long(col::PAT_P2AUTODEC));
  const std::vector<SqlQuery> rows = PatientChartRowQueries(ctx, patient.matched, chartPatient);
  queries->insert(queries->end(), rows.begin(), rows.end());
}

}  // namespace tessel
