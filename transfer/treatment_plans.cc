/*
 * Describes treatment plans as data for the shared treatment-group transfer, which does the
 * copying. One chart-link constant serves both that transfer and the entry point for a single
 * treatment, so both work on the same column. The read-ahead loads the plan list only to build
 * queries; the transfer reads it again.
 */
#include "transfer/treatment_plans.h"

#include "transfer/claim_plan_copy.h"
#include "transfer/lookups.h"
#include "transfer/note_copy.h"

namespace tessel {

namespace {

// The statement binds the link value first and the plan treatment's id second.
constexpr ChartLinkColumn kPlanChartLink = {"TXPTRT", "UPDATE %sTXPTRT set ttrt_t2autodec = ? WHERE TTRT_ID = ?",
                                            "TXPTRT.ttrt_t2autodec"};

}  // namespace

void TransferTreatmentPlans(MergeContext& ctx, bool matched) {
  // prepareOwner accepts every plan unchanged. A plan's note is filed under the plan alone, a
  // treatment's note under both plan and treatment.
  const TreatmentGroup plans{
      .ownerKind = Kind::TreatmentPlan,
      .ownerLink = Link::PatientPlans,
      .intoOwners = ctx.IntoPatTxpInfo,
      .fromOwners = ctx.FromPatTxpInfo,
      .ownerAmount = col::PTXP_AMOUNT,
      .ownerDuplicate = "*** DUP PROP : ",
      .ownerTag = "PROP",
      .prepareOwner = [](Record&) { return true; },
      .ownerNotesLink = Link::PlanNotes,
      .intoOwnerNotes = ctx.IntoTxNoteInfo,
      .fromOwnerNotes = ctx.FromTxNoteInfo,
      .copyNote = CopyTxNote,
      .freeNoteTexts = FreeTxNoteTexts,
      .ownerNoteOwners = {&ctx.IntoPatTxpInfo},
      .treatmentLink = Link::PlanTreatments,
      .intoTreatments = ctx.IntoTxpTrtInfo,
      .fromTreatments = ctx.FromTxpTrtInfo,
      .treatmentDuplicateSql = lookup::kPlanTreatmentDuplicate,
      .treatmentDuplicate = "*** DUP TTRT : ",
      .clearFieldsUnlessPending = false,
      .chartLink = kPlanChartLink,
      .treatmentNotesLink = Link::PlanTreatmentNotes,
      .treatmentNoteOwners = {&ctx.IntoPatTxpInfo, &ctx.IntoTxpTrtInfo},
  };
  TransferTreatmentGroup(ctx, matched, plans);
}

int64_t LinkPlanTreatment(MergeContext& ctx, const Record& treatment, int64_t intoTreatmentId) {
  // `treatment` must be the FROM row, since its id and chart link are read here.
  return LinkChartTreatment(ctx, kPlanChartLink, treatment.Id(), treatment.Long(col::ttrt_t2autodec),
                            intoTreatmentId);
}

void AppendPlanReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  // Queries reach one level below the plans, so notes of single treatments are not among them.
  // FromPatTxpInfo is emptied on return: don't call this while walking it.
  AppendOwnedRowQueries(ctx, patient.fromId, ctx.FromPatTxpInfo, Link::PatientPlans,
                        {Link::PlanTreatments, Link::PlanNotes}, queries);
}

}  // namespace tessel
