#include "transfer/perio.h"

#include <string>

#include "context/code_maps.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

// The INTO perio row that `row` (already under the INTO chart patient)
// repeats: same day and tooth.
std::optional<int64_t> FindDuplicate(MergeContext& ctx, const Record& row) {
  return lookup::FirstLong(*ctx.IntoDb, cursor::kLookup, lookup::kPerioDuplicate,
                           {row.Long(col::PERIOP2_PID), row.Long(col::PERIOP2_Day), row.Long(col::PERIOP2_Tooth)});
}

std::string AddingLine(const MergeContext& ctx, int64_t fromNumber) {
  const Record& patient = ctx.CurPatient;
  return "ADDING PERIO " + std::to_string(fromNumber) + " " + patient.Text(col::PAT_LNAME) + "," +
         patient.Text(col::PAT_FNAME) + " " + patient.Text(col::PAT_OLDHSCNUM) + " " + patient.Text(col::PAT_CHARTNO) +
         " " + std::to_string(ctx.FromChartPatId) + " " + std::to_string(ctx.IntoChartPatId) + " ";
}

}  // namespace

void TransferPerio(MergeContext& ctx, bool matched) {
  if (ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0) return;
  ForEachFromChartRow(
      ctx, cursor::kRows, Kind::Perio, chart_query::kPerio, {int64_t{ctx.FromChartPatId}}, [&](Record& row) {
        const int64_t fromNumber = row.Id();
        row.Set(col::PERIOP2_PID, ctx.IntoChartPatId);
        row.Set(col::PERIOP2_ProvId, MapProvider(ctx, static_cast<long>(row.Long(col::PERIOP2_ProvId))));
        if (matched) {
          if (const std::optional<int64_t> found = FindDuplicate(ctx, row)) {
            LogDuplicate(ctx, Kind::Perio,
                         "*** DUP PERIO: " + std::to_string(*found) + " " + std::to_string(row.Long(col::PERIOP2_Day)) +
                             " " + std::to_string(row.Long(col::PERIOP2_Tooth)));
            return;
          }
        }
        if (ctx.ReportInfo) {
          ctx.WriteLog(AddingLine(ctx, fromNumber), nullptr);
          LeftOut(ctx, Kind::Perio);  // listed, not written
          return;
        }
        (void)InsertChartRecord(ctx, ctx.PerioTable, row, std::to_string(fromNumber));  // a failure is logged
      });
}

void MergePerio(MergeContext& ctx, bool matched) {
  if (ctx.IntoChartPatId != 0 && ctx.FromChartPatId != 0) TransferPerio(ctx, matched);
}

}  // namespace tessel
