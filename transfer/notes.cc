#include "transfer/notes.h"

#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/text.h"
#include "transfer/note_copy.h"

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

// Opens the FROM chart note of a patient note on cursor::kNotes and stands on
// it: by the note's link, else by the chart note's back link to the note.
bool FindFromChartNote(GenDB& from, int64_t fromLink, int64_t fromNoteId) {
  if (from.dbOpenQuery(from.Prefixed("SELECT * FROM %sNOTES2 WHERE NOTES2_AutoDec = ? ORDER BY NOTES2_AutoDec"),
                       cursor::kNotes, {fromLink}) &&
      from.dbFetch(Fetch::First, cursor::kNotes) == 0) {
    return true;
  }
  if (from.dbOpenQuery(from.Prefixed("SELECT * FROM %sNOTES2 WHERE NOTES2_VnxId = ? ORDER BY NOTES2_AutoDec"),
                       cursor::kNotes, {fromNoteId}) &&
      from.dbFetch(Fetch::First, cursor::kNotes) == 0) {
    return true;
  }
  from.dbCloseQuery(cursor::kNotes);
  return false;
}

// The INTO chart note of the INTO note `intoNoteId`, copied from the FROM
// chart note of the FROM note; the two INTO rows are linked both ways.
void TransferChartNote(MergeContext& ctx, int64_t fromLink, int64_t fromNoteId, int64_t intoNoteId) {
  GenDB& from = *ctx.FromDb;
  if (!FindFromChartNote(from, fromLink, fromNoteId)) return;
  Record chart(Kind::ChartNote);
  ReadRecord(from, cursor::kNotes, chart);
  from.dbCloseQuery(cursor::kNotes);
  // Two fields of the FROM row are not carried over.
  chart.Set(col::NOTES2_FIELD10, 0);
  chart.Set(col::NOTES2_FIELD11, 0);

  chart.Set(col::NOTES2_Site, MapSite(ctx, static_cast<long>(chart.Long(col::NOTES2_Site))));
  chart.Set(col::NOTES2_PId, ctx.IntoChartPatId);
  chart.Set(col::NOTES2_VnxId, intoNoteId);
  chart.Set(col::NOTES2_ProvId, MapProvider(ctx, static_cast<long>(chart.Long(col::NOTES2_ProvId))));
  chart.SetId(0);
  if (!InsertChartRecord(ctx, ctx.AppNoteTable, chart)) return;
  GenDB& into = *ctx.IntoDb;
  if (!into.dbExecute(into.Prefixed("UPDATE %sPATNOTE SET PNOT_N2AUTODEC = ? WHERE PNOT_ID = ?"),
                      {chart.Id(), intoNoteId})) {
    LogRecordFailure(ctx, "PATNOTE.PNOT_N2AUTODEC");
  }
}

// The chart note of a patient note that is not copied goes with it: counted
// as left out, when the chart note would have been copied.
void LeaveOutChartNote(MergeContext& ctx, int64_t fromLink, int64_t fromNoteId) {
  if (!ctx.Tier3 || fromLink == 0 || !FindFromChartNote(*ctx.FromDb, fromLink, fromNoteId)) return;
  ctx.FromDb->dbCloseQuery(cursor::kNotes);
  LeftOut(ctx, Kind::ChartNote);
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
      LeaveOutChartNote(ctx, fromLink, fromNoteId);
      continue;
    }
    if (note.Text(col::PNOT_COMMENT).empty()) {
      LeftOut(ctx, Kind::PatientNote);  // an empty note is not copied
      LeaveOutChartNote(ctx, fromLink, fromNoteId);
      continue;
    }

    CopyPatNote(ctx.IntoPatNoteInfo.Buffer(), note);
    const bool added = AddRecord(ctx, ctx.IntoPatNoteInfo);
    FreeNoteTexts(ctx.IntoPatNoteInfo.Buffer(), note);

    const int64_t* intoNoteId = added ? ctx.IntoPatNoteInfo.GetCurrRecIdPtr() : nullptr;
    if (ctx.Tier3 && fromLink != 0 && intoNoteId) {
      TransferChartNote(ctx, fromLink, fromNoteId, *intoNoteId);
    } else {
      LeaveOutChartNote(ctx, fromLink, fromNoteId);
    }
  }
}

}  // namespace tessel
