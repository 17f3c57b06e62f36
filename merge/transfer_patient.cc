#include "merge/transfer_patient.h"

#include "merge/add_dependant.h"
#include "merge/chart_patient.h"
#include "transfer/claims.h"
#include "transfer/notes.h"
#include "transfer/perio.h"
#include "transfer/recalls.h"
#include "transfer/treatment_plans.h"

namespace tessel {

namespace {

// A member added to a kept family joins the insurance of the INTO family
// when insurance is merged.
bool JoinsKeptFamilyInsurance(const MergeRun& run, bool matched) {
  const MergeContext& ctx = run.ctx;
  return !matched && run.family.kept && ctx.KeepFamily == 'Y' && ctx.MergeInsurance == 'Y' &&
         run.family.intoAccountId > 0 && run.family.guarantorIntoId > 0 &&
         ctx.IntoPersInfo.GetCurrRecIdPtr() != nullptr;
}

}  // namespace

void LogTransfersNotBuilt(const MergeContext& ctx) {
  if (ctx.Tasks.Chosen(Task::Tier2)) {
    ctx.WriteLog(
        "TIER 2 : NOT IN THIS VERSION: ALERTS, MEDICAL HISTORY, APPOINTMENTS, PHOTOS, DOCUMENTS, INSURANCE",
        nullptr);
  } else if (ctx.MergeInsurance == 'Y') {
    ctx.WriteLog("MERGE INSURANCE : NOT IN THIS VERSION", nullptr);
  }
}

void TransferPatient(MergeRun& run, bool matched) {
  MergeContext& ctx = run.ctx;
  if (!matched && ctx.Tier3) TransferChartPatient(ctx, ctx.CurPatient);
  TransferRecalls(ctx, matched);
  TransferNotes(ctx, matched);
  if (ctx.Tasks.Chosen(Task::Tier2)) {
    // In this order, as each is built: alerts and medical history,
    // appointments, claims, treatment plans, photos, documents, and the
    // patient's own insurance (MergePolicies, else WritePolicyNote) when
    // PAT_INSURED is 'Y' and insurance is not merged per account.
    TransferClaims(ctx, matched);
    TransferTreatmentPlans(ctx, matched);
    if (JoinsKeptFamilyInsurance(run, matched)) AddDependant(ctx);
  }
  if (ctx.Tier3) MergePerio(ctx, matched);
}

}  // namespace tessel
