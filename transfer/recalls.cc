#include "transfer/recalls.h"

#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/note_copy.h"

namespace tessel {

namespace {

// A note that would reach this many characters keeps its text.
constexpr size_t kNoteRoom = 50;

// The INTO recall code that stands for FROM code `code`: the first INTO code
// of the same kind (both kind values equal) that is a prefix of the FROM code
// or has it as a prefix. Null when the FROM code is unknown or empty, or no
// INTO code fits.
const Record* IntoRecallCode(MergeContext& ctx, const std::string& code) {
  const Record* fromCode = nullptr;
  for (size_t i = 0; i < ctx.FromRclCodeInfo.Count() && !fromCode; ++i) {
    if (ctx.FromRclCodeInfo.At(i).Text(col::RCOD_CODE) == code) fromCode = &ctx.FromRclCodeInfo.At(i);
  }
  if (!fromCode || fromCode->Text(col::RCOD_CODE).empty()) return nullptr;
  const std::string& fromText = fromCode->Text(col::RCOD_CODE);
  for (size_t i = 0; i < ctx.IntoRclCodeInfo.Count(); ++i) {
    const Record& intoCode = ctx.IntoRclCodeInfo.At(i);
    if (intoCode.Long(col::RCOD_KIND1) != fromCode->Long(col::RCOD_KIND1) ||
        intoCode.Long(col::RCOD_KIND2) != fromCode->Long(col::RCOD_KIND2)) {
      continue;
    }
    const std::string& intoText = intoCode.Text(col::RCOD_CODE);
    if (fromText.starts_with(intoText) || intoText.starts_with(fromText)) return &intoCode;
  }
  return nullptr;
}

// A code without INTO counterpart: the recall keeps it and says "CHECK CODE",
// or, when it has a note already, becomes "CHK" with the FROM code in the note.
void MarkForChecking(MergeContext& ctx, Record& recall) {
  const std::string fromCode = recall.Text(col::PRCL_CODE);
  const std::string note = recall.Text(col::PRCL_NOTE);
  if (note.empty()) {
    recall.Set(col::PRCL_NOTE, "CHECK CODE");
  } else {
    if (CharCount(fromCode) + 2 + CharCount(note) < kNoteRoom) recall.Set(col::PRCL_NOTE, note + ", " + fromCode);
    recall.Set(col::PRCL_CODE, "CHK");
  }
  if (ctx.ReportInfo) {
    ctx.WriteLog("RECALLS : " + recall.Text(col::PRCL_CODE) + " " + recall.Text(col::PRCL_NOTE), ctx.PatientPrefix());
  }
}

// For a matched patient: true when INTO has a recall of the patient on the
// same date for the same producer; it is then the current INTO recall.
bool FindDuplicate(MergeContext& ctx, int64_t intoPatientId, const Record& recall) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbOpenQuery(
          into.Prefixed("SELECT PRCL_ID FROM %sPATRCL WHERE PRCL_PATID = ? AND PRCL_DATE = ? AND PRCL_PRODUCER = ? "
                        "ORDER BY PRCL_ID"),
          cursor::kRecallDuplicate, {intoPatientId, recall.Long(col::PRCL_DATE), recall.Text(col::PRCL_PRODUCER)})) {
    return false;
  }
  bool duplicate = false;
  if (into.dbFetch(Fetch::First, cursor::kRecallDuplicate) == 0) {
    const int64_t id = into.dbGetLong(1, cursor::kRecallDuplicate);
    if (ctx.IntoRecallInfo.DBFindRecById(id)) {
      duplicate = true;
      LogDuplicate(ctx, Kind::Recall,
                   "*** DUP RECALL : " + recall.Text(col::PRCL_CODE) + " " +
                       std::to_string(recall.Long(col::PRCL_DATE)) + " " + recall.Text(col::PRCL_PRODUCER));
    }
  }
  into.dbCloseQuery(cursor::kRecallDuplicate);
  return duplicate;
}

// The notes of the current FROM recall, filed under the current INTO recall.
void TransferRecallNotes(MergeContext& ctx) {
  EmptiedOnExit lists(ctx.IntoTxNoteInfo, ctx.FromTxNoteInfo);
  for (Record& note : Members(ctx, ctx.FromRecallInfo, Kind::TreatmentNote, Link::RecallNotes)) {
    ctx.IntoTxNoteInfo.InitRec();
    CopyTxNote(ctx.IntoTxNoteInfo.Buffer(), note);
    // Under the recall alone; a failed note is logged, the others follow.
    (void)AddRecordUnder(ctx, ctx.IntoTxNoteInfo, {&ctx.IntoRecallInfo});
    FreeTxNoteTexts(ctx.IntoTxNoteInfo.Buffer(), note);
  }
}

}  // namespace

void TransferRecalls(MergeContext& ctx, bool matched) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoRecallInfo, ctx.FromRecallInfo);

  for (const Record& fromRecall : Members(ctx, ctx.FromPersInfo, Kind::Recall, Link::PatientRecalls)) {
    Record recall = fromRecall;
    recall.Set(col::PRCL_FLAG, 'N');
    recall.Set(col::PRCL_SENT1, 0);
    recall.Set(col::PRCL_SENT2, 0);
    recall.Set(col::PRCL_PRODUCER, MapCode(ctx, recall.Text(col::PRCL_PRODUCER), true));

    if (const Record* intoCode = IntoRecallCode(ctx, recall.Text(col::PRCL_CODE))) {
      recall.Set(col::PRCL_CODE, intoCode->Text(col::RCOD_CODE));
    } else {
      MarkForChecking(ctx, recall);
    }

    const bool duplicate = matched && FindDuplicate(ctx, patient->intoId, recall);
    if (!duplicate) {
      ctx.IntoRecallInfo.SetBuffer(recall);
      (void)AddRecord(ctx, ctx.IntoRecallInfo);  // on failure there is no current recall
    }
    // The notes go under the recall just added or the INTO duplicate; a
    // recall that could not be added takes its notes with it.
    if (ctx.IntoRecallInfo.GetItem(Item::Current)) {
      TransferRecallNotes(ctx);
    } else {
      LeftOutMembers(ctx, ctx.FromRecallInfo, Kind::TreatmentNote, Link::RecallNotes);
    }
  }
}

void AppendRecallReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  AppendOwnedRowQueries(ctx, patient.fromId, ctx.FromRecallInfo, Link::PatientRecalls, {Link::RecallNotes}, queries);
}

}  // namespace tessel
