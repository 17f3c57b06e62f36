/*
 * Copies chart treatments and their chart marks from the FROM chart patient to the INTO chart
 * patient held in ctx. TransferChartTreatments loads the whole treatment list first, reads ahead
 * what the list will need, then builds, checks and inserts one treatment at a time.
 * IntoChartTreatment only builds the record; AddChartTreatment must follow, because marks can be
 * filed only once the insert has given the treatment its INTO number. Where a treatment is not
 * copied, its marks are still read, so that they can be counted as left out.
 */
#include "transfer/chart_treatments.h"

#include <set>
#include <string>
#include <vector>

#include "context/code_maps.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"
#include "transfer/lookups.h"
#include "transfer/procedures.h"

namespace tessel {

namespace {

// On an engine that reads ahead, the marks and procedures of `treatments`
// come back together, in one round trip instead of two per treatment.
void ReadAheadChartMarksAndProcedures(MergeContext& ctx, const std::vector<Record>& treatments) {
  GenDB& from = *ctx.FromDb;
  if (!from.ReadsAhead() || treatments.empty()) return;
  std::vector<SqlQuery> queries;
  std::set<long> procedures;
  for (const Record& treatment : treatments) {
    // Built from the same two values that CopyChartMarks and the duplicate path use later, so the
    // query read ahead is the one then run.
    queries.push_back(ChartMarksQuery(from, treatment.Long(col::TREATME2_PId), treatment.Id()));
    const long procedure = static_cast<long>(treatment.Long(col::TREATME2_CodeId));
    // A procedure is asked for once, and not at all when it is mapped already. Three treatments
    // with unmapped codes 7, 7 and 9 give three mark queries and two procedure queries.
    if (!ProcedureMapped(ctx, procedure) && procedures.insert(procedure).second) {
      queries.push_back(FromProcedureQuery(from, procedure));
    }
  }
  from.dbReadAhead(queries);
}

// The chart marks of FROM chart treatment `from`, under INTO chart treatment
// `intoNumber` of the INTO chart patient.
void CopyChartMarks(MergeContext& ctx, const Record& from, int64_t intoNumber) {
  const SqlQuery marks = ChartMarksQuery(*ctx.FromDb, from.Long(col::TREATME2_PId), from.Id());
  ForEachFromChartRow(ctx, cursor::kRows, Kind::ChartMark, marks.sql, marks.params, [&](Record& mark) {
                        // Taken before the insert, after which the record can carry its INTO
                        // number.
                        const std::string fromNumber = std::to_string(mark.Id());
                        mark.Set(col::GRAPHP2_PId, ctx.IntoChartPatId);
                        mark.Set(col::GRAPHP2_TxId, intoNumber);
                        (void)InsertChartRecord(ctx, ctx.ChartGraphTable, mark, fromNumber);  // a failure is logged
                      });
}

// The chart marks of FROM chart treatment `treatment` of FROM chart patient
// `chartPatient`, which go with a treatment that is not copied: counted as
// left out.
void LeaveOutChartMarks(MergeContext& ctx, int64_t chartPatient, int64_t treatment) {
  const SqlQuery marks = ChartMarksQuery(*ctx.FromDb, chartPatient, treatment);
  const long count =
      static_cast<long>(FromChartRows(ctx, cursor::kRows, Kind::ChartMark, marks.sql, marks.params).size());
  if (count > 0) LeftOut(ctx, Kind::ChartMark, count);
}

}  // namespace

void LeaveOutChartTreatment(MergeContext& ctx, int64_t treatment) {
  LeftOut(ctx, Kind::ChartTreatment);
  // The caller has only the linked number and no FROM row, so the chart patient comes from ctx.
  LeaveOutChartMarks(ctx, ctx.FromChartPatId, treatment);
}

Record IntoChartTreatment(MergeContext& ctx, const Record& from, int64_t vnxId) {
  // Starting from the whole row carries over unchanged each column not set below.
  Record chart = from;
  chart.Set(col::TREATME2_PId, ctx.IntoChartPatId);
  chart.Set(col::TREATME2_CodeId, MapProcedure(ctx, static_cast<long>(from.Long(col::TREATME2_CodeId))));
  chart.Set(col::TREATME2_FIELD06, 0);
  chart.Set(col::TREATME2_ProvId, MapProvider(ctx, static_cast<long>(from.Long(col::TREATME2_ProvId))));
  chart.Set(col::TREATME2_VnxId, vnxId);
  chart.SetId(0);
  return chart;
}

bool AddChartTreatment(MergeContext& ctx, Record& chart, const Record& from) {
  if (!InsertChartRecord(ctx, ctx.TreatmentTable, chart, std::to_string(from.Id()))) {
    // `from` still holds the FROM patient and number, which the marks are stored under; `chart`
    // already names the INTO patient.
    LeaveOutChartMarks(ctx, from.Long(col::TREATME2_PId), from.Id());
    return false;
  }
  CopyChartMarks(ctx, from, chart.Id());
  return true;
}

void TransferChartTreatments(MergeContext& ctx, bool matched) {
  if (ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0) return;
  const std::vector<Record> treatments =
      FromChartRows(ctx, cursor::kLookup, Kind::ChartTreatment, chart_query::kTreatments, {int64_t{ctx.FromChartPatId}});
  ReadAheadChartMarksAndProcedures(ctx, treatments);
  for (const Record& from : treatments) {
    // Built before the duplicate check, which has to compare INTO values: if FROM code 12 maps to
    // 40, the lookup searches for 40 under the INTO chart patient.
    Record chart = IntoChartTreatment(ctx, from, 0);
    if (matched) {
      const std::optional<int64_t> found = lookup::FirstLong(
          *ctx.IntoDb, cursor::kRows, lookup::kChartTreatmentDuplicate,
          {chart.Long(col::TREATME2_PId), chart.Long(col::TREATME2_Days), chart.Long(col::TREATME2_CodeId),
           chart.Long(col::TREATME2_Site), chart.Long(col::TREATME2_Surface), chart.Long(col::TREATME2_Deleted)});
      if (found) {
        LogDuplicate(ctx, Kind::ChartTreatment,
                     "*** DUP PRE : " + std::to_string(*found) + " " + std::to_string(chart.Long(col::TREATME2_Days)) +
                         " " + std::to_string(chart.Long(col::TREATME2_CodeId)) + " " +
                         std::to_string(chart.Long(col::TREATME2_Site)));
        LeaveOutChartMarks(ctx, from.Long(col::TREATME2_PId), from.Id());
        continue;
      }
    }
    (void)AddChartTreatment(ctx, chart, from);  // a failure is logged
  }
}

}  // namespace tessel
