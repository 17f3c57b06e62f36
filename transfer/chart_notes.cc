/*
 * Finds a note's FROM chart note by its link first and by a back-link search second, then clears
 * two columns of the record handed back.
 */
#include "transfer/chart_notes.h"

#include <string>

#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"

namespace tessel {

bool ReadFromChartNote(MergeContext& ctx, const ChartNoteOwner& owner, Record* chart) {
  // The search runs only when the link gives no readable row, which includes a linked row refused
  // for a number out of range. With link 40 and noteId 7, chart note 40 wins if it reads;
  // otherwise the lowest numbered match with NOTES2_VnxId 7 is taken.
  const bool found =
      ReadFromChartRow(ctx, cursor::kNotes, chart_query::kNote, {owner.link}, chart) ||
      (owner.chartTreatment
           ? ReadFromChartRow(ctx, cursor::kNotes,
                              "SELECT * FROM %sNOTES2 WHERE NOTES2_VnxId = ? AND NOTES2_PId = ? AND NOTES2_LTime = ? "
                              "ORDER BY NOTES2_AutoDec",
                              {owner.noteId, owner.chartPatient, *owner.chartTreatment}, chart)
           : ReadFromChartRow(ctx, cursor::kNotes,
                              "SELECT * FROM %sNOTES2 WHERE NOTES2_VnxId = ? AND NOTES2_PId = ? ORDER BY NOTES2_AutoDec",
                              {owner.noteId, owner.chartPatient}, chart));
  if (!found) {
    ctx.WriteLog(std::string("*** NO CHART NOTE : ") + owner.table + " " + std::to_string(owner.noteId) +
                     " LINKS TO " + std::to_string(owner.link),
                 ctx.PatientPrefix());
    LeftOut(ctx, Kind::ChartNote);
    return false;
  }
  chart->Set(col::NOTES2_FIELD10, 0);
  chart->Set(col::NOTES2_FIELD11, 0);
  return true;
}

}  // namespace tessel
