#include "merge/transfer_patient.h"

#include <span>
#include <vector>

#include "context/current_patients.h"
#include "merge/chart_patient.h"
#include "merge/insurance/add_dependant.h"
#include "merge/insurance/insurance_for.h"
#include "transfer/alerts.h"
#include "transfer/appointments.h"
#include "transfer/chart_rows.h"
#include "transfer/claims.h"
#include "transfer/documents.h"
#include "transfer/notes.h"
#include "transfer/perio.h"
#include "transfer/photos.h"
#include "transfer/read_ahead.h"
#include "transfer/recalls.h"
#include "transfer/treatment_plans.h"

namespace tessel {

namespace {

// One kind of record that follows a moved patient: when it moves, what it
// reads first (none: nothing worth reading ahead) and the transfer itself.
// TransferPatient and ReadAheadPatientRows both walk the one table below, so
// the read-ahead never asks for rows a transfer will not read.
struct PatientTransfer {
  bool (*applies)(const MergeContext& ctx, bool matched);
  ReadAheadFn readAhead;
  void (*transfer)(MergeRun& run, bool matched);
};

bool Always(const MergeContext&, bool) { return true; }
bool UnderTier2(const MergeContext& ctx, bool) { return ctx.Tasks.Chosen(Task::Tier2); }
bool UnderTier3(const MergeContext& ctx, bool) { return ctx.Tier3; }
bool NewChartPatient(const MergeContext& ctx, bool matched) { return !matched && ctx.Tier3; }
// The patient's own insurance, when it is not merged per account.
bool OwnInsurance(const MergeContext& ctx, bool matched) {
  return UnderTier2(ctx, matched) && ctx.CurPatient.Char(col::PAT_INSURED) == 'Y' && ctx.MergeInsurance != 'Y';
}

// Without merged insurance, a patient not marked insured takes none.
bool UninsuredCoverages(const MergeContext& ctx, bool matched) {
  return UnderTier2(ctx, matched) && ctx.CurPatient.Char(col::PAT_INSURED) != 'Y' && ctx.MergeInsurance != 'Y';
}

// A member added to a kept family joins the insurance of the INTO family
// when insurance is merged.
bool JoinsKeptFamilyInsurance(const MergeRun& run, bool matched) {
  const MergeContext& ctx = run.ctx;
  return !matched && run.family.kept && ctx.KeepFamily == 'Y' && ctx.MergeInsurance == 'Y' &&
         run.family.intoAccountId > 0 && run.family.guarantorIntoId > 0 &&
         ctx.IntoPersInfo.GetCurrRecIdPtr() != nullptr;
}

template <void (*Transfer)(MergeContext&, bool)>
void OnContext(MergeRun& run, bool matched) {
  Transfer(run.ctx, matched);
}

void ChartPatient(MergeRun& run, bool) { TransferChartPatient(run.ctx, run.ctx.CurPatient); }
// Once the chart patient is known, the rows of a matched patient's chart
// patient (or of one the read-ahead could not name) come in one round trip.
void ChartRows(MergeRun& run, bool matched) { ReadAheadPatientChartRows(run.ctx, matched); }
void KeptFamilyDependant(MergeRun& run, bool matched) {
  if (JoinsKeptFamilyInsurance(run, matched)) AddDependant(run.ctx);
}

// In their fixed order.
constexpr PatientTransfer kPatientTransfers[] = {
    {NewChartPatient, AppendChartPatientReadAhead, ChartPatient},
    {UnderTier3, AppendChartRowReadAhead, ChartRows},
    {Always, AppendRecallReadAhead, OnContext<TransferRecalls>},
    {Always, AppendNoteReadAhead, OnContext<TransferNotes>},
    {UnderTier2, AppendAlertReadAhead, OnContext<TransferAlerts>},
    {UnderTier2, AppendAppointmentReadAhead, OnContext<TransferAppointments>},
    {UnderTier2, AppendClaimReadAhead, OnContext<TransferClaims>},
    {UnderTier2, AppendPlanReadAhead, OnContext<TransferTreatmentPlans>},
    {UnderTier2, nullptr, OnContext<TransferPhotos>},
    {UnderTier2, AppendDocumentReadAhead, OnContext<TransferDocuments>},
    {OwnInsurance, AppendOwnInsuranceReadAhead, MergeInsuranceFor},
    {UninsuredCoverages, nullptr, LogUninsuredCoverages},
    {UnderTier2, nullptr, KeptFamilyDependant},
    {UnderTier3, nullptr, OnContext<MergePerio>},
};

}  // namespace

void ReadAheadPatientRows(MergeContext& ctx, bool matched) {
  const std::optional<MovedPatient> moved = CurrentPatients(ctx);
  if (!ctx.FromDb->ReadsAhead() || !moved) return;
  const ReadAheadPatient patient{moved->fromId, matched};
  std::vector<SqlQuery> queries;
  for (const PatientTransfer& kind : kPatientTransfers) {
    if (kind.readAhead && kind.applies(ctx, matched)) kind.readAhead(ctx, patient, &queries);
  }
  ctx.FromDb->dbReadAhead(queries);
}

void TransferPatient(MergeRun& run, bool matched) {
  MergeContext& ctx = run.ctx;
  // The account's insurance, merged after its last patient, takes in every
  // patient it moved.
  const size_t member = run.account.moved.size();
  if (const std::optional<MovedPatient> moved = CurrentPatients(ctx)) {
    run.account.moved.push_back({moved->fromId, moved->intoId, matched, ctx.CurPatient});
    if (!matched) run.account.added[moved->fromId] = moved->intoId;
  }
  ReadAheadPatientRows(ctx, matched);
  for (const PatientTransfer& kind : kPatientTransfers) {
    if (kind.applies(ctx, matched)) kind.transfer(run, matched);
  }
  // The chart patients its chart rows went by and its INTO account, for the
  // check after the merge.
  if (member < run.account.moved.size()) {
    MovedMember& moved = run.account.moved[member];
    moved.fromChartPatId = ctx.FromChartPatId;
    moved.intoChartPatId = ctx.IntoChartPatId;
    if (const Record* into = ctx.IntoPersInfo.GetItem(Item::Current)) moved.intoAccountId = into->Long(col::PAT_ACCID);
  }
}

}  // namespace tessel
