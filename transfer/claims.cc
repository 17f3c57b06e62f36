/*
 * Moves a patient's claims by describing them to the shared treatment-group transfer instead of
 * walking them here. The claim counter is read before that transfer, carried through it by the
 * numbering callback and written back after it, so those three steps must keep their order. Office
 * charges follow, then the chart rows when both sides have a chart patient. The chart link
 * description is shared by the group and by LinkClaimTreatment, so both routes update the same
 * column.
 */
#include "transfer/claims.h"

#include <string>

#include "context/current_patients.h"
#include "context/record_writes.h"
#include "transfer/chart_details.h"
#include "transfer/chart_treatments.h"
#include "transfer/claim_numbers.h"
#include "transfer/claim_plan_copy.h"
#include "transfer/lookups.h"
#include "transfer/note_copy.h"
#include "transfer/office_charges.h"

namespace tessel {

namespace {

constexpr ChartLinkColumn kClaimChartLink = {"CLMTRT", "UPDATE %sCLMTRT set ctrt_t2autodec = ? WHERE CTRT_ID = ?",
                                             "CLMTRT.ctrt_t2autodec"};

// A copied claim's own number; a claim of another type than 'P' loses its
// two further fields. False when no number is left.
bool NumberClaim(MergeContext& ctx, ClaimNumbering* numbering, Record& claim) {
  // The number is drawn before the claim is changed, so the log line for a claim that gets none
  // still names its FROM number.
  const std::optional<std::string> number = NextClaimNumber(ctx, numbering);
  if (!number) {
    LogNotWritten(ctx, Kind::Claim, claim.Text(col::PCLM_CLAIMNO), "NO CLAIM NUMBER LEFT");
    return false;
  }
  claim.Set(col::PCLM_CLAIMNO, *number);
  if (claim.Char(col::PCLM_TYPE) != 'P') {
    claim.Set(col::PCLM_FIELD1, 0);
    claim.Set(col::PCLM_FIELD2, 0);
  }
  return true;
}

}  // namespace

void TransferClaims(MergeContext& ctx, bool matched) {
  if (!CurrentPatients(ctx)) return;
  ClaimNumbering numbering;
  // One numbering serves all claims of this call. The prepareOwner callback holds it by reference,
  // so it must outlive the group transfer.
  numbering.counter = ReadClaimCounter(ctx);
  const TreatmentGroup claims{
      .ownerKind = Kind::Claim,
      .ownerLink = Link::PatientClaims,
      .intoOwners = ctx.IntoPatClmInfo,
      .fromOwners = ctx.FromPatClmInfo,
      .ownerAmount = col::PCLM_AMOUNT,
      .ownerDuplicate = "*** DUP CLM : ",
      .ownerTag = "CLM",
      .prepareOwner = [&](Record& claim) { return NumberClaim(ctx, &numbering, claim); },
      .ownerNotesLink = Link::ClaimNotes,
      .intoOwnerNotes = ctx.IntoPatNoteInfo,
      .fromOwnerNotes = ctx.FromPatNoteInfo,
      .copyNote = CopyPatNote,
      .freeNoteTexts = FreeNoteTexts,
      .ownerNoteOwners = {&ctx.IntoPersInfo, &ctx.IntoPatClmInfo},
      .treatmentLink = Link::ClaimTreatments,
      .intoTreatments = ctx.IntoClmTrtInfo,
      .fromTreatments = ctx.FromClmTrtInfo,
      .treatmentDuplicateSql = lookup::kClaimTreatmentDuplicate,
      .treatmentDuplicate = "*** DUP TRT : ",
      .clearFieldsUnlessPending = true,
      .chartLink = kClaimChartLink,
      .treatmentNotesLink = Link::ClaimTreatmentNotes,
      .treatmentNoteOwners = {&ctx.IntoClmTrtInfo},
  };
  TransferTreatmentGroup(ctx, matched, claims);
  // Takes the counter from the local numbering, which the callback was given by pointer; writing
  // it earlier would store the value from before the claims were numbered.
  WriteClaimCounter(ctx, numbering.counter);

  TransferOfficeCharges(ctx, matched);
  // An id of 0 stands for no chart patient: with 12 in INTO and 0 in FROM, both chart steps are
  // skipped.
  if (ctx.Tier3 && ctx.IntoChartPatId != 0 && ctx.FromChartPatId != 0) {
    CopyDetail2(ctx, matched);
    TransferChartTreatments(ctx, matched);
  }
}

int64_t LinkClaimTreatment(MergeContext& ctx, const Record& treatment, int64_t intoTreatmentId) {
  return LinkChartTreatment(ctx, kClaimChartLink, treatment.Id(), treatment.Long(col::ctrt_t2autodec),
                            intoTreatmentId);
}

void AppendClaimReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  AppendOwnedRowQueries(ctx, patient.fromId, ctx.FromPatClmInfo, Link::PatientClaims,
                        {Link::ClaimTreatments, Link::ClaimNotes}, queries);
}

}  // namespace tessel
