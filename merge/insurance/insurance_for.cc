/*
 * Reads a FROM patient's coverages into a CoverageList, sends them to INTO's tables or to the
 * policy note, and counts those that reach no table. The single-patient and whole-account entries
 * both end in PlaceCoverages, which works through run.account.linksInTables: MergePolicies adds to
 * that set, then the note and the count read it. The account entry makes each member's FROM and
 * INTO records current itself before placing anything.
 */
#include "merge/insurance/insurance_for.h"

#include <set>
#include <string>
#include <vector>

#include "context/current_patients.h"
#include "context/members.h"
#include "merge/insurance/coverage_list.h"
#include "merge/insurance/link_outcomes.h"
#include "merge/insurance/merge_policies.h"
#include "merge/insurance/policy_note.h"
#include "platform/records/record_io.h"

namespace tessel {

namespace {

// The patient's coverages that are not in INTO as tables (noted, or not
// placed at all) and those dropped are left out of the tables.
void CountCoveragesLeftOut(MergeContext& ctx, int64_t fromPatientId, const CoverageList& coverages,
                           const std::set<int64_t>& inTables) {
  for (const DroppedCoverage& dropped : coverages.Dropped()) {
    CountLinkOutcome(ctx, dropped.linkId, fromPatientId, &KindTally::leftOut);
  }
  for (size_t i = 0; i < coverages.Count(); ++i) {
    const int64_t link = coverages.At(i).link.Id();
    if (inTables.count(link) == 0) CountLinkOutcome(ctx, link, fromPatientId, &KindTally::leftOut);
  }
}

// The coverages of the current patients, read into `coverages`: as tables
// where they can go, else in the note.
void PlaceCoverages(MergeRun& run, bool matched, const CoverageList& coverages) {
  MergeContext& ctx = run.ctx;
  for (const DroppedCoverage& dropped : coverages.Dropped()) {
    ctx.WriteLog("*** COVERAGE LEFT OUT : PATDEP " + std::to_string(dropped.linkId) + " : " + dropped.missing +
                     " NOT FOUND",
                 ctx.PatientPrefix());
  }
  // Link ids up to linksBefore were in INTO before the run. With 500, a held link 480 counts as a
  // duplicate, while 510 is the run's own. Without a start id the bound is 0, so no positive id
  // counts as a duplicate.
  const auto start = run.reach.startIds.find(Kind::Dependent);
  const int64_t linksBefore = start == run.reach.startIds.end() ? 0 : start->second;
  // MergePolicies can also return false after copying some coverages, so the note is given the set
  // of links already in tables.
  if (ctx.MergeInsurance != 'Y' || !MergePolicies(ctx, matched, coverages, run.account, linksBefore)) {
    WritePolicyNote(ctx, matched, coverages, run.account.linksInTables);
  }
  // Must follow MergePolicies: a link counted as left out first and copied afterwards would be
  // counted twice.
  CountCoveragesLeftOut(ctx, ctx.CurPatient.Id(), coverages, run.account.linksInTables);
}

}  // namespace

void MergeInsuranceFor(MergeRun& run, bool matched) {
  MergeContext& ctx = run.ctx;
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  CoverageList coverages(*ctx.FromDb, ctx.FromRowRefusal());
  coverages.Reload(patient->fromId);
  PlaceCoverages(run, matched, coverages);
}

void LogUninsuredCoverages(MergeRun& run, bool /*matched*/) {
  MergeContext& ctx = run.ctx;
  if (!CurrentPatients(ctx)) return;
  EmptiedOnExit emptied(ctx.FromDependentInfo);
  // Walks the plain dependent links rather than a CoverageList, so a link with a missing owner is
  // logged and counted here too.
  for (const Record& link : Members(ctx, ctx.FromPersInfo, Kind::Dependent, Link::PatientDependentLinks)) {
    ctx.WriteLog("*** COVERAGE LEFT OUT : PATDEP " + std::to_string(link.Id()) + " : PATIENT NOT INSURED",
                 ctx.PatientPrefix());
    CountLinkOutcome(ctx, link.Id(), ctx.CurPatient.Id(), &KindTally::leftOut);
  }
}

void MergeAccountInsurance(MergeRun& run, bool matched) {
  MergeContext& ctx = run.ctx;
  // The FROM patients are each read again below.
  std::vector<int64_t> fromIds;
  for (const MovedMember& member : run.account.moved) fromIds.push_back(member.fromId);
  ReadRecordsAhead(*ctx.FromDb, Kind::Patient, fromIds);
  for (const MovedMember& member : run.account.moved) {
    if (DatabaseBroken(ctx)) return;
    CoverageList coverages(*ctx.FromDb, ctx.FromRowRefusal());
    coverages.Reload(member.fromId);
    // A member with only dropped links still goes on, so that PlaceCoverages logs and counts them.
    if (coverages.Count() == 0 && coverages.Dropped().empty()) continue;
    // PlaceCoverages counts left-out links under CurPatient's id, so this comes before it.
    ctx.CurPatient = member.patient;
    if (!ctx.FromPersInfo.DBFindRecById(member.fromId) || !ctx.IntoPersInfo.DBFindRecById(member.intoId)) {
      ctx.WriteLog("*** NOT READ : PATIENT " + std::to_string(member.fromId) + "->" + std::to_string(member.intoId),
                   ctx.PatientPrefix());
      // The empty set passes every coverage as left out; a link already counted through another
      // member adds nothing.
      CountCoveragesLeftOut(ctx, member.fromId, coverages, {});
      continue;
    }
    PlaceCoverages(run, matched || member.matched, coverages);
  }
}

void AppendOwnInsuranceReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  GenDB& from = *ctx.FromDb;
  queries->push_back(RecordByIdQuery(from, Kind::Patient, patient.fromId));
  queries->push_back(CoverageOwnersQuery(from, patient.fromId));
  if (std::optional<SqlQuery> links = ctx.FromPersInfo.MemberQuery(Link::PatientDependentLinks, patient.fromId)) {
    queries->push_back(std::move(*links));
  }
}

}  // namespace tessel
