#include "transfer/notes.h"

#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/chart_notes.h"
#include "transfer/lookups.h"
#include "transfer/note_copy.h"
#include "transfer/chart_rows.h"

namespace tessel {

namespace {

// For a matched patient: true when the first INTO note of the patient with
// the same date, type, due date and display type has the same text, ignoring
// case. A display type that is not set compares equal to a blank.
bool IsDuplicateNote(MergeContext& ctx, int64_t intoPatientId, const Record& note) {
  GenDB& into = *ctx.IntoDb;
  const std::string& display = note.Text(col::PNOT_DISPTYPE);
  const std::string displayOther = display.empty() ? " " : display;
  if (!into.dbOpenQuery(into.Prefixed("SELECT PNOT_ID, PNOT_COMMENT FROM %sPATNOTE WHERE PNOT_PATID = ? AND "
                                      "PNOT_DATE = ? AND PNOT_TYPE = ? AND PNOT_DUEDATE = ? AND "
                                      "PNOT_DISPTYPE IN (?, ?) ORDER BY PNOT_ID"),
                        cursor::kNotes,
                        {intoPatientId, note.Long(col::PNOT_DATE), note.Text(col::PNOT_TYPE),
                         note.Long(col::PNOT_DUEDATE), display, displayOther})) {
    return false;
  }
  bool duplicate = false;
  if (into.dbFetch(Fetch::First, cursor::kNotes) == 0) {
    std::string comment;
    into.dbGetField(2, comment, cursor::kNotes);
    duplicate = EqualsIgnoreCaseAscii(comment, note.Text(col::PNOT_COMMENT));
  }
  into.dbCloseQuery(cursor::kNotes);
  return duplicate;
}

// The INTO chart note of the INTO note `intoNoteId`, copied from the FROM
// chart note of the FROM note; the two INTO rows are linked both ways.
void TransferChartNote(MergeContext& ctx, int64_t fromLink, int64_t fromNoteId, int64_t intoNoteId) {
  Record chart(Kind::ChartNote);
  const ChartNoteOwner fromNote{.table = "PATNOTE",
                                .link = fromLink,
                                .noteId = fromNoteId,
                                .chartPatient = ctx.FromChartPatId,
                                .chartTreatment = std::nullopt};
  if (!ReadFromChartNote(ctx, fromNote, &chart)) return;
  chart.Set(col::NOTES2_Site, MapSite(ctx, static_cast<long>(chart.Long(col::NOTES2_Site))));
  chart.Set(col::NOTES2_PId, ctx.IntoChartPatId);
  chart.Set(col::NOTES2_VnxId, intoNoteId);
  chart.Set(col::NOTES2_ProvId, MapProvider(ctx, static_cast<long>(chart.Long(col::NOTES2_ProvId))));
  chart.SetId(0);
  if (!InsertChartRecord(ctx, ctx.AppNoteTable, chart)) return;
  GenDB& into = *ctx.IntoDb;
  if (!BeforeChange(ctx, Kind::PatientNote, intoNoteId) ||
      !into.dbExecute(into.Prefixed("UPDATE %sPATNOTE SET PNOT_N2AUTODEC = ? WHERE PNOT_ID = ?"),
                      {chart.Id(), intoNoteId})) {
    LogRecordFailure(ctx, "PATNOTE.PNOT_N2AUTODEC");
  }
}

// The chart note a patient note links to goes with a note that is not
// copied: counted as left out.
void LeaveOutChartNote(MergeContext& ctx, int64_t fromLink) {
  if (ctx.Tier3 && fromLink != 0) LeftOut(ctx, Kind::ChartNote);
}

}  // namespace

void TransferNotes(MergeContext& ctx, bool matched) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoPatNoteInfo, ctx.FromPatNoteInfo);

  for (Record& note : Members(ctx, ctx.FromPersInfo, Kind::PatientNote, Link::PatientNotes)) {
    ctx.IntoPatNoteInfo.InitRec();
    const int64_t fromLink = note.Long(col::PNOT_N2AUTODEC);
    const int64_t fromNoteId = note.Id();

    if (matched && !note.Text(col::PNOT_COMMENT).empty() && IsDuplicateNote(ctx, patient->intoId, note)) {
      LogDuplicate(ctx, Kind::PatientNote,
                   "*** DUP NOTE : " + std::to_string(note.Long(col::PNOT_DATE)) + " " + note.Text(col::PNOT_TYPE) +
                       " " + std::string(CutToChars(note.Text(col::PNOT_COMMENT), 50)));
      note.Set(col::PNOT_COMMENT, "");
      LeaveOutChartNote(ctx, fromLink);
      continue;
    }
    if (note.Text(col::PNOT_COMMENT).empty()) {
      LeftOut(ctx, Kind::PatientNote);  // an empty note is not copied
      LeaveOutChartNote(ctx, fromLink);
      continue;
    }

    CopyPatNote(ctx.IntoPatNoteInfo.Buffer(), note);
    // Under the patient alone: never under a claim left current.
    const bool added = AddRecordUnder(ctx, ctx.IntoPatNoteInfo, {&ctx.IntoPersInfo});
    FreeNoteTexts(ctx.IntoPatNoteInfo.Buffer(), note);

    const int64_t* intoNoteId = added ? ctx.IntoPatNoteInfo.GetCurrRecIdPtr() : nullptr;
    if (ctx.Tier3 && fromLink != 0 && intoNoteId) {
      TransferChartNote(ctx, fromLink, fromNoteId, *intoNoteId);
    } else {
      LeaveOutChartNote(ctx, fromLink);
    }
  }
}

void AppendNoteReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  if (!ctx.Tier3) return;
  const GenDB& from = *ctx.FromDb;
  AppendOwnedRowQueries(ctx, patient.fromId, ctx.FromPatNoteInfo, Link::PatientNotes, {}, queries,
                        [&](const Record& note) {
                          const int64_t chartNote = note.Long(col::PNOT_N2AUTODEC);
                          if (chartNote != 0 && !note.Text(col::PNOT_COMMENT).empty()) {
                            queries->push_back(ChartNoteQuery(from, chartNote));
                          }
                        });
}

}  // namespace tessel
