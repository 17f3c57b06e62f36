#include "merge/transfer_patient.h"

#include <functional>

#include "context/current_patients.h"
#include "merge/add_dependant.h"
#include "merge/chart_patient.h"
#include "merge/coverage_list.h"
#include "merge/insurance_for.h"
#include "platform/records/record_io.h"
#include "transfer/alerts.h"
#include "transfer/appointments.h"
#include "transfer/chart_rows.h"
#include "transfer/claims.h"
#include "transfer/documents.h"
#include "transfer/notes.h"
#include "transfer/perio.h"
#include "transfer/photos.h"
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

// The queries of the FROM patient's `owners` by `link` (read ahead with the
// account) and of each owner's members by `memberLinks`. The owners are
// loaded to learn their ids, emptied again, and read again for the transfer
// that walks them.
void AppendOwnedRowQueries(MergeContext& ctx, int64_t fromId, RecordList& owners, Link link,
                           std::initializer_list<Link> memberLinks, std::vector<SqlQuery>* queries,
                           const std::function<void(const Record& owner)>& alsoFor = {}) {
  EmptiedOnExit emptied(owners);
  if (!ctx.FromPersInfo.GetMembers(owners.kind(), link)) return;
  // Also a patient without such owners: the transfer then learns it from
  // what is read here.
  if (std::optional<SqlQuery> again = ctx.FromPersInfo.MemberQuery(link, fromId)) queries->push_back(std::move(*again));
  for (const Link memberLink : memberLinks) {
    const std::vector<SqlQuery> members = owners.MemberQueries(memberLink);
    queries->insert(queries->end(), members.begin(), members.end());
  }
  if (alsoFor) {
    for (const Record& owner : Each(owners)) alsoFor(owner);
  }
}

}  // namespace

// A patient just added has no chart patient number yet: the one its link
// names is read ahead, which the chart patient read then finds. The members
// of its recalls, claims and plans and the chart notes of its notes come in
// the same round trip.
void ReadAheadPatientRows(MergeContext& ctx, bool matched) {
  GenDB& from = *ctx.FromDb;
  const std::optional<MovedPatient> moved = CurrentPatients(ctx);
  if (!from.ReadsAhead() || !moved) return;
  std::vector<SqlQuery> queries;
  long chartPatient = ctx.FromChartPatId;
  if (!matched && ctx.Tier3) {
    if (std::optional<SqlQuery> query = FromChartPatientQuery(from, ctx.CurPatient)) queries.push_back(*query);
    chartPatient = static_cast<long>(ctx.CurPatient.Long(col::PAT_P2AUTODEC));
  }
  const std::vector<SqlQuery> chartRows = PatientChartRowQueries(ctx, matched, chartPatient);
  queries.insert(queries.end(), chartRows.begin(), chartRows.end());
  AppendOwnedRowQueries(ctx, moved->fromId, ctx.FromRecallInfo, Link::PatientRecalls, {Link::RecallNotes}, &queries);
  // The chart notes of the notes that will be copied.
  if (ctx.Tier3) {
    AppendOwnedRowQueries(ctx, moved->fromId, ctx.FromPatNoteInfo, Link::PatientNotes, {}, &queries,
                          [&](const Record& note) {
                            const int64_t chartNote = note.Long(col::PNOT_N2AUTODEC);
                            if (chartNote != 0 && !note.Text(col::PNOT_COMMENT).empty()) {
                              queries.push_back(ChartNoteQuery(from, chartNote));
                            }
                          });
  }
  if (ctx.Tasks.Chosen(Task::Tier2)) {
    AppendOwnedRowQueries(ctx, moved->fromId, ctx.FromPatClmInfo, Link::PatientClaims,
                          {Link::ClaimTreatments, Link::ClaimNotes}, &queries);
    AppendOwnedRowQueries(ctx, moved->fromId, ctx.FromPatTxpInfo, Link::PatientPlans,
                          {Link::PlanTreatments, Link::PlanNotes}, &queries);
    const std::vector<SqlQuery> checks = AppointmentCheckQueries(from, moved->fromId);
    queries.insert(queries.end(), checks.begin(), checks.end());
    queries.push_back(FromMedicalCodesQuery(from, moved->fromId));
    if (!ctx.MergeFromDir.empty() && !ctx.IntoDocumentDir.empty() && !ctx.FromDocumentDir.empty()) {
      queries.push_back({PatientDocumentsSql(from), {moved->fromId}});
    }
    // The patient's own insurance: its coverages begin with the patient, its
    // dependent links and their owners' ids.
    if (ctx.CurPatient.Char(col::PAT_INSURED) == 'Y' && ctx.MergeInsurance != 'Y') {
      queries.push_back(RecordByIdQuery(from, Kind::Patient, moved->fromId));
      queries.push_back(CoverageOwnersQuery(from, moved->fromId));
      if (std::optional<SqlQuery> links = ctx.FromPersInfo.MemberQuery(Link::PatientDependentLinks, moved->fromId)) {
        queries.push_back(std::move(*links));
      }
    }
  }
  from.dbReadAhead(queries);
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
  if (!matched && ctx.Tier3) TransferChartPatient(ctx, ctx.CurPatient);
  ReadAheadPatientChartRows(ctx, matched);
  TransferRecalls(ctx, matched);
  TransferNotes(ctx, matched);
  if (ctx.Tasks.Chosen(Task::Tier2)) {
    TransferAlerts(ctx, matched);
    TransferAppointments(ctx, matched);
    TransferClaims(ctx, matched);
    TransferTreatmentPlans(ctx, matched);
    TransferPhotos(ctx, matched);
    TransferDocuments(ctx, matched);
    // The patient's own insurance, when it is not merged per account.
    if (ctx.CurPatient.Char(col::PAT_INSURED) == 'Y' && ctx.MergeInsurance != 'Y') MergeInsuranceFor(run, matched);
    if (JoinsKeptFamilyInsurance(run, matched)) AddDependant(ctx);
  }
  if (ctx.Tier3) MergePerio(ctx, matched);
  // The chart patients its chart rows went by, for the check after the merge.
  if (member < run.account.moved.size()) {
    run.account.moved[member].fromChartPatId = ctx.FromChartPatId;
    run.account.moved[member].intoChartPatId = ctx.IntoChartPatId;
  }
}

}  // namespace tessel
