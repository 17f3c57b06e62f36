#include "transfer/chart_notes.h"

#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"

namespace tessel {

bool ReadFromChartNote(MergeContext& ctx, int64_t link, int64_t ownerId, std::optional<int64_t> chartPatient,
                       Record* chart) {
  const bool found =
      ReadFromChartRow(ctx, cursor::kNotes, "SELECT * FROM %sNOTES2 WHERE NOTES2_AutoDec = ? ORDER BY NOTES2_AutoDec",
                       {link}, chart) ||
      (chartPatient ? ReadFromChartRow(ctx, cursor::kNotes,
                                       "SELECT * FROM %sNOTES2 WHERE NOTES2_VnxId = ? AND NOTES2_PId = ? "
                                       "ORDER BY NOTES2_AutoDec",
                                       {ownerId, *chartPatient}, chart)
                    : ReadFromChartRow(ctx, cursor::kNotes,
                                       "SELECT * FROM %sNOTES2 WHERE NOTES2_VnxId = ? ORDER BY NOTES2_AutoDec",
                                       {ownerId}, chart));
  if (!found) return false;
  chart->Set(col::NOTES2_FIELD10, 0);
  chart->Set(col::NOTES2_FIELD11, 0);
  return true;
}

}  // namespace tessel
