#pragma once
// Reading FROM's chart rows (TREATME2, GRAPHP2, PERIOP2, PROCEDU2, NOTES2,
// DETAIL2) for the transfers that copy them: "SELECT *" read by column
// number into a record of the row's kind.

#include <functional>
#include <string_view>
#include <vector>

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// The FROM chart rows of one chart patient (its number the one value) that
// the transfers copy: open chart alerts, chart details, charted treatments,
// open perio rows.
namespace chart_query {
inline constexpr const char* kAlerts =
    "SELECT * FROM %sALERTP2 where ALERTP2_PID = ? and ALERTP2_Flag = 0 ORDER BY ALERTP2_AutoDec";
inline constexpr const char* kDetails = "SELECT * FROM %sDETAIL2 where DETAIL2_PID = ? ORDER BY DETAIL2_AutoDec";
inline constexpr const char* kTreatments =
    "SELECT * FROM %sTREATME2 WHERE TREATME2_PId = ? and TREATME2_Status  = 3 ORDER BY TREATME2_AutoDec";
inline constexpr const char* kPerio =
    "SELECT * FROM %sPERIOP2 where PERIOP2_PID = ? and PERIOP2_Status = 0 ORDER BY PERIOP2_AutoDec";
// One charted treatment (its number, then its chart patient's), and the
// chart marks of one (the chart patient's number, then the treatment's).
inline constexpr const char* kTreatment =
    "SELECT * FROM %sTREATME2 WHERE TREATME2_AutoDec = ? AND TREATME2_PId = ? ORDER BY TREATME2_AutoDec";
inline constexpr const char* kMarks =
    "SELECT * FROM %sGRAPHP2 where GRAPHP2_PID = ? AND GRAPHP2_TXID = ? ORDER BY GRAPHP2_AutoDec";
inline constexpr const char* kNote = "SELECT * FROM %sNOTES2 WHERE NOTES2_AutoDec = ? ORDER BY NOTES2_AutoDec";
}  // namespace chart_query

// chart_query::kTreatment for charted treatment `number` of chart patient
// `chartPatient`, and chart_query::kMarks for the marks of treatment
// `treatment` of `chartPatient` (prefixed), each, on an engine that reads
// ahead, with the form that reads those of several treatments as one
// statement.
SqlQuery ChartTreatmentQuery(const GenDB& from, int64_t number, int64_t chartPatient);
SqlQuery ChartMarksQuery(const GenDB& from, int64_t chartPatient, int64_t treatment);
// chart_query::kNote for chart note `number` (prefixed), with the form that
// reads several as one statement where the engine reads ahead.
SqlQuery ChartNoteQuery(const GenDB& from, int64_t number);

// The chart rows the transfers will read for FROM chart patient
// `fromChartPatient` (chart_query, as the tasks chosen and `matched` ask for
// them); none without TIER 3 or without a chart patient.
std::vector<SqlQuery> PatientChartRowQueries(const MergeContext& ctx, bool matched, long fromChartPatient);

// On an engine that reads ahead, the chart rows the transfers will read for
// the current patient (PatientChartRowQueries) come back in one round trip.
// Nothing when the patient has no chart patient on either side.
void ReadAheadPatientChartRows(MergeContext& ctx, bool matched);

// Reads the current row of `cursor` on `db` into `rec` (of its kind). False
// when a number of the row does not fit its column (the copy would hold
// another number); the row is then logged as
// "*** NOT READ : <TABLE> <number> : <COLUMN> OUT OF RANGE" and counted as
// not written (LogNotRead).
bool ReadChartRow(MergeContext& ctx, GenDB& db, int cursor, Record& rec);

// Reads the first row of `sql` ("%s" before each table) on FROM into *row,
// which gives the kind. False when there is no row or it cannot be read.
// Closes the cursor.
bool ReadFromChartRow(MergeContext& ctx, int cursor, std::string_view sql, const SqlParams& params, Record* row);

// The rows of `sql` on FROM, in the query's order, read into records of
// `kind`; a row that cannot be read is left out. A query that cannot run is
// logged ("*** NOT READ : <TABLE> : <reason>") and gives no rows. The cursor
// is closed when this returns.
std::vector<Record> FromChartRows(MergeContext& ctx, int cursor, Kind kind, std::string_view sql,
                                  const SqlParams& params);

// Calls `each` for every row of FromChartRows (the cursor is free again by
// then).
void ForEachFromChartRow(MergeContext& ctx, int cursor, Kind kind, std::string_view sql, const SqlParams& params,
                         const std::function<void(Record&)>& each);

// What the chart transfers read first: the rows of the patient's FROM chart
// patient (for a patient just added, the one its link names).
void AppendChartRowReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
