#include "transfer/claim_plan_copy.h"

#include <cstdio>
#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "context/row_images.h"
#include "platform/db/cursors.h"
#include "platform/util/dates.h"
#include "platform/util/text.h"
#include "transfer/chart_notes.h"
#include "transfer/chart_rows.h"
#include "transfer/chart_treatments.h"
#include "transfer/lookups.h"
#include "transfer/note_copy.h"

namespace tessel {

namespace {

// A one-character field as a log line shows it: a blank when it is not set.
char Shown(char c) { return c == '\0' ? ' ' : c; }

std::string FirstCharacter(const std::string& text) { return std::string(CutToChars(text, 1)); }

std::string OwnerDuplicateLine(const TreatmentGroup& group, const Record& owner) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%9.2f", static_cast<double>(owner.LongAt(group.ownerAmount)) / 100.0);
  return group.ownerDuplicate + std::to_string(owner.LongAt(owner::kDate)) + " " + owner.TextAt(owner::kText) + " " +
         owner.TextAt(owner::kProducer) + " " + Shown(owner.CharAt(owner::kMark)) + " $" + amount;
}

std::string TreatmentDuplicateLine(const TreatmentGroup& group, const Record& treatment) {
  return group.treatmentDuplicate + std::to_string(treatment.LongAt(trt::kDate)) + " " +
         treatment.TextAt(trt::kOwnerText) + " " + treatment.TextAt(trt::kCode) + " " +
         treatment.TextAt(trt::kFullProducer) + " " + treatment.TextAt(trt::kStatus) + " " +
         treatment.TextAt(trt::kTooth) + " " + treatment.TextAt(trt::kSurface);
}

// The values of the lookup of an INTO treatment of the patient like
// `treatment` (active, the same date, code, first status character, tooth
// and surface).
SqlParams TreatmentDuplicateValues(int64_t intoPatientId, const Record& treatment) {
  return {intoPatientId, treatment.LongAt(trt::kDate), treatment.TextAt(trt::kCode),
          FirstCharacter(treatment.TextAt(trt::kStatus)), treatment.TextAt(trt::kTooth),
          treatment.TextAt(trt::kSurface)};
}

// What follows the current FROM treatment, which is not copied (a duplicate,
// or it or its owner could not be written), goes with it: its notes with the
// chart notes they link to, and under TIER 3 the chart treatment it links to
// with its marks, each counted as left out.
void LeaveOutTreatmentRows(MergeContext& ctx, const TreatmentGroup& group, const Record& treatment) {
  RecordList& notes = group.fromTreatments.chain().List(Kind::TreatmentNote);
  EmptiedOnExit emptied(notes);
  for (const Record& note : Members(ctx, group.fromTreatments, Kind::TreatmentNote, group.treatmentNotesLink)) {
    LeftOut(ctx, Kind::TreatmentNote);
    if (ctx.Tier3 && note.Long(col::TNOT_N2AUTODEC) != 0) LeftOut(ctx, Kind::ChartNote);
  }
  const int64_t chartLink = treatment.LongAt(trt::kChartLink);
  if (ctx.Tier3 && ctx.IntoChartPatId != 0 && ctx.FromChartPatId != 0 && chartLink != 0) {
    LeaveOutChartTreatment(ctx, chartLink);
  }
}

// For a matched patient: marks as deleted (today) each loaded FROM treatment
// of the current owner that INTO has already for the patient, logging it.
// True when every treatment is now deleted (also when there is none): the
// owner is a duplicate. Nothing is written between the lookups, so they
// are read together where the engine can.
bool AllTreatmentsKnown(MergeContext& ctx, const TreatmentGroup& group, int64_t intoPatientId) {
  GenDB& into = *ctx.IntoDb;
  if (into.ReadsBeforeWriting()) {
    std::vector<SqlQuery> lookups;
    for (const Record& treatment : Each(group.fromTreatments)) {
      if (treatment.LongAt(trt::kDeleteDate) != 0) continue;
      lookups.push_back(
          {into.Prefixed(group.treatmentDuplicateSql), TreatmentDuplicateValues(intoPatientId, treatment)});
    }
    if (lookups.size() > 1) into.dbReadBeforeWriting(lookups);
  }
  size_t known = 0;
  for (Record& treatment : Each(group.fromTreatments)) {
    if (treatment.LongAt(trt::kDeleteDate) != 0) {
      ++known;
      continue;
    }
    if (!lookup::FirstLong(into, cursor::kLookup, group.treatmentDuplicateSql,
                           TreatmentDuplicateValues(intoPatientId, treatment))) {
      continue;
    }
    ++known;
    treatment.SetAt(trt::kDeleteDate, int64_t{ldate_today()});
    LogDuplicate(ctx, group.fromTreatments.kind(), TreatmentDuplicateLine(group, treatment));
    LeaveOutTreatmentRows(ctx, group, treatment);
  }
  return known == group.fromTreatments.Count();
}

// The chart copy of treatment note `fromNote`, just added as INTO note
// `intoNoteId`, under INTO chart treatment `chartTreatment`; the two INTO rows
// are linked both ways.
void TransferTreatmentChartNote(MergeContext& ctx, const ChartNoteOwner& fromNote, int64_t intoNoteId,
                                int64_t chartTreatment) {
  Record chart(Kind::ChartNote);
  if (!ReadFromChartNote(ctx, fromNote, &chart)) return;
  chart.Set(col::NOTES2_PId, ctx.IntoChartPatId);
  chart.Set(col::NOTES2_LTime, chartTreatment);
  chart.Set(col::NOTES2_ProvId, MapProvider(ctx, static_cast<long>(chart.Long(col::NOTES2_ProvId))));
  chart.Set(col::NOTES2_VnxId, intoNoteId);
  chart.SetId(0);
  if (!InsertChartRecord(ctx, ctx.AppNoteTable, chart)) return;
  GenDB& into = *ctx.IntoDb;
  if (!BeforeChange(ctx, Kind::TreatmentNote, intoNoteId) ||
      !into.dbExecute(into.Prefixed("UPDATE %sTXNOTE SET TNOT_N2AUTODEC = ? WHERE TNOT_ID = ?"),
                      {chart.Id(), intoNoteId})) {
    LogRecordFailure(ctx, "TXNOTE.TNOT_N2AUTODEC");
  }
}

// The notes of the current FROM treatment, filed under the treatment just
// added, with their chart copies under INTO chart treatment `chartTreatment`
// (the copy of FROM chart treatment `fromChartTreatment`).
void TransferTreatmentNotes(MergeContext& ctx, const TreatmentGroup& group, int64_t fromChartTreatment,
                            int64_t chartTreatment) {
  EmptiedOnExit lists(ctx.IntoTxNoteInfo, ctx.FromTxNoteInfo);
  for (Record& note : Members(ctx, group.fromTreatments, Kind::TreatmentNote, group.treatmentNotesLink)) {
    const int64_t fromLink = note.Long(col::TNOT_N2AUTODEC);
    ctx.IntoTxNoteInfo.InitRec();
    CopyTxNote(ctx.IntoTxNoteInfo.Buffer(), note);
    const bool added = AddRecordUnder(ctx, ctx.IntoTxNoteInfo, group.treatmentNoteOwners);
    FreeTxNoteTexts(ctx.IntoTxNoteInfo.Buffer(), note);
    if (!ctx.Tier3 || fromLink == 0) continue;
    if (!added || chartTreatment == 0) {
      LeftOut(ctx, Kind::ChartNote);  // its note or its chart treatment stayed behind
      continue;
    }
    if (const int64_t* intoNoteId = ctx.IntoTxNoteInfo.GetCurrRecIdPtr()) {
      const ChartNoteOwner fromNote{.table = "TXNOTE",
                                    .link = fromLink,
                                    .noteId = note.Id(),
                                    .chartPatient = ctx.FromChartPatId,
                                    .chartTreatment = fromChartTreatment};
      TransferTreatmentChartNote(ctx, fromNote, *intoNoteId, chartTreatment);
    } else {
      LeftOut(ctx, Kind::ChartNote);
    }
  }
}

// The notes of a duplicate owner stay behind with it, each named in the log.
void LeaveOutOwnerNotes(MergeContext& ctx, const TreatmentGroup& group, const Record& owner) {
  EmptiedOnExit emptied(group.fromOwnerNotes);
  const Kind noteKind = group.fromOwnerNotes.kind();
  for (const Record& note : Members(ctx, group.fromOwners, noteKind, group.ownerNotesLink)) {
    ctx.WriteLog(std::string("*** NOTE LEFT OUT : ") + Describe(noteKind).name + " " + std::to_string(note.Id()) +
                     " OF DUPLICATE " + group.ownerTag + " " + owner.TextAt(owner::kText),
                 ctx.PatientPrefix());
    LeftOut(ctx, noteKind);
  }
}

// The active treatments of an owner that is not written go with it, with
// what follows them, and so do its notes. The treatments count as not
// written when the owner could not be made ready (no claim number left),
// else (INTO refused the owner, and its log line names it alone) as left
// out.
void TreatmentsWithOwner(MergeContext& ctx, const TreatmentGroup& group, bool notWritten) {
  for (const Record& treatment : Each(group.fromTreatments)) {
    if (treatment.LongAt(trt::kDeleteDate) != 0) continue;
    if (notWritten) {
      NotWrittenWithOwner(ctx, group.fromTreatments.kind());
    } else {
      LeftOut(ctx, group.fromTreatments.kind());
    }
    LeaveOutTreatmentRows(ctx, group, treatment);
  }
  LeftOutMembers(ctx, group.fromOwners, group.fromOwnerNotes.kind(), group.ownerNotesLink);
}

// The owner's notes, filed under the owner just added.
void TransferOwnerNotes(MergeContext& ctx, const TreatmentGroup& group) {
  for (Record& note : Each(group.fromOwnerNotes)) {
    group.intoOwnerNotes.InitRec();
    group.copyNote(group.intoOwnerNotes.Buffer(), note);
    (void)AddRecordUnder(ctx, group.intoOwnerNotes, group.ownerNoteOwners);  // a failure is logged
    group.freeNoteTexts(group.intoOwnerNotes.Buffer(), note);
  }
  group.intoOwnerNotes.DeleteList();
}

// The reads of the treatments loaded in group.fromTreatments, as they will
// be run: their notes and, under TIER 3, the charted treatments they link to
// with their marks.
void AppendTreatmentRowQueries(MergeContext& ctx, const TreatmentGroup& group, std::vector<SqlQuery>* queries) {
  const GenDB& from = *ctx.FromDb;
  const std::vector<SqlQuery> notes = group.fromTreatments.MemberQueries(group.treatmentNotesLink);
  queries->insert(queries->end(), notes.begin(), notes.end());
  if (!ctx.Tier3 || ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0) return;
  for (size_t i = 0; i < group.fromTreatments.Count(); ++i) {
    const Record& fromTreatment = group.fromTreatments.At(i);
    const int64_t chartLink = fromTreatment.LongAt(trt::kChartLink);
    if (fromTreatment.LongAt(trt::kDeleteDate) != 0 || chartLink == 0) continue;
    queries->push_back(ChartTreatmentQuery(from, chartLink, ctx.FromChartPatId));
    queries->push_back(ChartMarksQuery(from, ctx.FromChartPatId, chartLink));
  }
}

// On an engine that reads ahead, what the owners loaded in group.fromOwners
// need once their treatment lists are known (the treatments' notes, charted
// treatments and marks) comes back in one round trip for the patient instead
// of one per owner. The treatment lists are read for this, and read again in
// the same round trip for the walk.
void ReadAheadTreatmentRows(MergeContext& ctx, const TreatmentGroup& group) {
  GenDB& from = *ctx.FromDb;
  if (!from.ReadsAhead() || group.fromOwners.Count() == 0) return;
  std::vector<SqlQuery> queries;
  for (const Record& owner : Each(group.fromOwners)) {
    if (std::optional<SqlQuery> treatments = group.fromOwners.MemberQuery(group.treatmentLink, owner.Id())) {
      queries.push_back(std::move(*treatments));
    }
    (void)Members(ctx, group.fromOwners, group.fromTreatments.kind(), group.treatmentLink);
    AppendTreatmentRowQueries(ctx, group, &queries);
  }
  group.fromTreatments.DeleteList();
  from.dbReadAhead(queries);
}

// The active treatments of the current FROM owner, filed under the owner
// just added (`owner` as copied).
void TransferTreatments(MergeContext& ctx, const TreatmentGroup& group, const Record& owner) {
  EmptiedOnExit lists(group.intoTreatments);
  for (Record& fromTreatment : Each(group.fromTreatments)) {
    if (fromTreatment.LongAt(trt::kDeleteDate) != 0) continue;
    Record treatment = fromTreatment;
    treatment.SetAt(trt::kOwnerText, owner.TextAt(owner::kText));
    treatment.SetAt(trt::kProducer, owner.TextAt(owner::kProducer));
    treatment.SetAt(trt::kFullProducer, MapCode(ctx, treatment.TextAt(trt::kFullProducer), true));
    if (group.clearFieldsUnlessPending && FirstCharacter(treatment.TextAt(trt::kStatus)) != "P") {
      for (size_t field = trt::kFirstField; field <= trt::kLastField; ++field) treatment.SetAt(field, int64_t{0});
    }
    // The INTO treatment links to its own chart copy once it has one; a FROM
    // chart number would name some other INTO chart treatment.
    const int64_t chartLink = treatment.LongAt(trt::kChartLink);
    treatment.SetAt(trt::kChartLink, int64_t{0});
    group.intoTreatments.SetBuffer(treatment);
    if (!AddRecordUnder(ctx, group.intoTreatments, {&group.intoOwners}, treatment.TextAt(trt::kCode))) {
      LeaveOutTreatmentRows(ctx, group, fromTreatment);
      continue;
    }
    const int64_t* intoTreatmentId = group.intoTreatments.GetCurrRecIdPtr();
    if (!intoTreatmentId) {
      LeaveOutTreatmentRows(ctx, group, fromTreatment);
      continue;
    }
    const int64_t chartTreatment =
        ctx.Tier3 ? LinkChartTreatment(ctx, group.chartLink, fromTreatment.Id(), chartLink, *intoTreatmentId) : 0;
    TransferTreatmentNotes(ctx, group, chartLink, chartTreatment);
  }
}

}  // namespace

void TransferTreatmentGroup(MergeContext& ctx, bool matched, const TreatmentGroup& group) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(group.intoOwners, group.fromOwners, group.intoTreatments, group.fromTreatments,
                      group.intoOwnerNotes, group.fromOwnerNotes);
  (void)Members(ctx, ctx.FromPersInfo, group.ownerKind, group.ownerLink);
  ReadAheadTreatmentRows(ctx, group);

  for (const Record& fromOwner : Each(group.fromOwners)) {
    (void)Members(ctx, group.fromOwners, group.fromTreatments.kind(), group.treatmentLink);
    if (matched && AllTreatmentsKnown(ctx, group, patient->intoId)) {
      LogDuplicate(ctx, group.ownerKind, OwnerDuplicateLine(group, fromOwner));
      LeaveOutOwnerNotes(ctx, group, fromOwner);
      continue;
    }
    Record owner = fromOwner;
    owner.SetAt(owner::kProducer, MapCode(ctx, owner.TextAt(owner::kProducer), false));
    if (!group.prepareOwner(owner)) {
      TreatmentsWithOwner(ctx, group, true);
      continue;
    }
    (void)Members(ctx, group.fromOwners, group.intoOwnerNotes.kind(), group.ownerNotesLink);
    if (group.fromTreatments.Count() == 0 && group.fromOwnerNotes.Count() == 0) {
      LeftOut(ctx, group.ownerKind);  // nothing to carry
      continue;
    }

    group.intoOwners.SetBuffer(owner);
    if (!AddRecordUnder(ctx, group.intoOwners, {&ctx.IntoPersInfo}, owner.TextAt(owner::kText)) ||
        !group.intoOwners.GetItem(Item::Current)) {
      TreatmentsWithOwner(ctx, group, false);
      continue;
    }
    TransferOwnerNotes(ctx, group);
    TransferTreatments(ctx, group, owner);
  }
}

int64_t LinkChartTreatment(MergeContext& ctx, const ChartLinkColumn& column, int64_t fromTreatmentId,
                           int64_t chartLink, int64_t intoTreatmentId) {
  if (ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0 || chartLink == 0) return 0;
  Record from(Kind::ChartTreatment);
  const SqlQuery treatment = ChartTreatmentQuery(*ctx.FromDb, chartLink, ctx.FromChartPatId);
  if (!ReadFromChartRow(ctx, cursor::kLookup, treatment.sql, treatment.params, &from)) {
    ctx.WriteLog(std::string("*** NO CHART TREATMENT : ") + column.table + " " + std::to_string(fromTreatmentId) +
                     " LINKS TO " + std::to_string(chartLink),
                 ctx.PatientPrefix());
    LeftOut(ctx, Kind::ChartTreatment);
    return 0;
  }
  Record chart = IntoChartTreatment(ctx, from, intoTreatmentId);
  if (!AddChartTreatment(ctx, chart, from)) return 0;
  GenDB& into = *ctx.IntoDb;
  Kind linked = Kind::ClaimTreatment;
  const bool known = KindOfTable(column.table, &linked);
  if (!known || !BeforeChange(ctx, linked, intoTreatmentId) ||
      !into.dbExecute(into.Prefixed(column.update), {chart.Id(), intoTreatmentId})) {
    LogRecordFailure(ctx, column.column);
  }
  return chart.Id();
}

}  // namespace tessel
