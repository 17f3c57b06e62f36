/*
 * Copies an added patient's FROM detail rows, which are all read into memory before the first is
 * inserted for the INTO chart patient.
 */
#include "transfer/chart_details.h"

#include <string>

#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"

namespace tessel {

void CopyDetail2(MergeContext& ctx, bool matched) {
  if (matched || ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0) return;
  ChartTable details(*ctx.IntoDb, Kind::ChartDetail);
  ForEachFromChartRow(ctx, cursor::kRows, Kind::ChartDetail, chart_query::kDetails, {int64_t{ctx.FromChartPatId}},
                      [&](Record& detail) {
                        // Taken before the insert gives the record its INTO number, so that a
                        // failure is logged under the FROM number.
                        const std::string fromNumber = std::to_string(detail.Id());
                        detail.Set(col::DETAIL2_PID, ctx.IntoChartPatId);
                        (void)InsertChartRecord(ctx, details, detail, fromNumber);  // a failure is logged
                      });
}

}  // namespace tessel
