#include "merge/insurance/merge_policies.h"

#include <string>
#include <vector>

#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "merge/chart_numbers.h"
#include "merge/insurance/insurance_queries.h"
#include "merge/insurance/link_outcomes.h"
#include "merge/insurance/policy_match.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

bool InTables(const AccountMembers& account, const CoverageEntry& coverage) {
  return account.linksInTables.count(coverage.link.Id()) != 0;
}

// Makes the INTO employer of the FROM policy current: the employer of the
// policy's employer name and the FROM employer's street, added when INTO has
// none. False when it cannot be added.
bool UseIntoEmployer(MergeContext& ctx, const CoverageEntry& coverage) {
  GenDB& into = *ctx.IntoDb;
  Record employer = coverage.employer;
  employer.Set(col::EMP_NAME, coverage.policy.Text(col::EPOL_EMPNAME));
  const int64_t found = FirstLong(
      into, cursor::kEmployer, EmployerQuery(into, employer.Text(col::EMP_NAME), employer.Text(col::EMP_STREET1)));
  if (found != 0 && ctx.IntoEmpCodeInfo.DBFindRecById(found)) return true;
  ctx.IntoEmpCodeInfo.SetBuffer(employer);
  return AddRecord(ctx, ctx.IntoEmpCodeInfo, employer.Text(col::EMP_NAME));
}

// Adds the FROM policy of `coverage` to INTO with its ranges, under its INTO
// employer. False when the policy cannot be added.
bool AddIntoPolicy(MergeContext& ctx, const CoverageEntry& coverage) {
  const Record& policy = coverage.policy;
  if (!ctx.FromPolicyInfo.DBFindRecById(policy.Id()) || !UseIntoEmployer(ctx, coverage)) return false;
  ctx.IntoPolicyInfo.SetBuffer(policy);
  if (!AddRecord(ctx, ctx.IntoPolicyInfo, std::to_string(policy.Id()))) return false;
  ++ctx.Counters.PolicyCount;
  ctx.WriteLog("*** EMPPOL ADD " + std::to_string(ctx.Counters.PolicyCount) + ": " + policy.Text(col::EPOL_GROUPNO) +
                   " " + policy.Text(col::EPOL_INSURANCE) + " " + policy.Text(col::EPOL_EMPNAME),
               ctx.PatientPrefix());
  for (Record& range : Members(ctx, ctx.FromPolicyInfo, Kind::PolicyRange, Link::PolicyRanges)) {
    ctx.IntoPolRangeInfo.SetBuffer(range);
    (void)AddRecord(ctx, ctx.IntoPolRangeInfo, std::to_string(range.Id()));  // logged; the other ranges follow
  }
  return true;
}

// The holder's link to the INTO employer, copied from the FROM link between
// the two when there is one; none is added when INTO links them already.
void AddEmployerLink(MergeContext& ctx, const CoverageEntry& coverage, int64_t intoHolderId) {
  GenDB& from = *ctx.FromDb;
  GenDB& into = *ctx.IntoDb;
  const int64_t intoEmployerId = *ctx.IntoEmpCodeInfo.GetCurrRecIdPtr();
  if (FirstLong(into, cursor::kEmployer, EmployerLinkQuery(into, intoEmployerId, intoHolderId)) != 0) return;
  ctx.IntoEmployerInfo.InitRec();
  const int64_t fromLink =
      FirstLong(from, cursor::kEmployer, EmployerLinkQuery(from, coverage.employer.Id(), coverage.holder.Id()));
  if (fromLink != 0) {
    if (const Record* link = ctx.FromEmployerInfo.DBFindRecById(fromLink)) ctx.IntoEmployerInfo.SetBuffer(*link);
  }
  (void)AddRecord(ctx, ctx.IntoEmployerInfo);  // logged; the coverage stands without it
}

// The INTO patient a merge added for FROM patient `fromId`: this account's,
// else the one its trace (PAT_OLDHSCNUM) names, added with an earlier
// account or run. 0 when there is none.
int64_t AddedIntoPatient(MergeContext& ctx, const AccountMembers& account, int64_t fromId) {
  if (const auto member = account.added.find(fromId); member != account.added.end()) return member->second;
  GenDB& into = *ctx.IntoDb;
  return FirstLong(into, cursor::kLookup, MovedPatientQuery(into, OldHscNumber(ctx, static_cast<long>(fromId))));
}

// The dependent links of the family insurance's covered persons that a merge
// added to INTO, under the INTO family insurance current in
// IntoInsuranceInfo. Each is counted for its covered person: as a duplicate
// when INTO held it before the run (its id not above `linksBefore`); one the
// run wrote is counted when written.
void AddCoveredPersons(MergeContext& ctx, const CoverageEntry& coverage, AccountMembers& account,
                       int64_t linksBefore) {
  GenDB& into = *ctx.IntoDb;
  const int64_t intoInsuranceId = *ctx.IntoInsuranceInfo.GetCurrRecIdPtr();
  if (!ctx.FromInsuranceInfo.DBFindRecById(coverage.insurance.Id())) return;
  for (Record& link : Members(ctx, ctx.FromInsuranceInfo, Kind::Dependent, Link::FamilyInsuranceDependents)) {
    const int64_t person = link.Long(col::PDEP_PATID);
    const int64_t intoPersonId = AddedIntoPatient(ctx, account, person);
    if (intoPersonId == 0 || !ctx.IntoPersInfo.DBFindRecById(intoPersonId)) continue;
    if (const int64_t held = FirstLong(into, cursor::kLookup, DependentLinkQuery(into, intoInsuranceId, intoPersonId));
        held != 0) {
      account.linksInTables.insert(link.Id());
      if (held <= linksBefore) CountLinkOutcome(ctx, link.Id(), person, &KindTally::duplicates);
      continue;
    }
    ctx.IntoDependentInfo.SetBuffer(link);
    long KindTally::*part = nullptr;
    const bool added = AddRecordUncounted(ctx, ctx.IntoDependentInfo, &part, std::to_string(link.Id()));
    CountLinkOutcome(ctx, link.Id(), person, part);
    if (added) account.linksInTables.insert(link.Id());
  }
}

// One coverage to INTO, through the INTO policy `intoPolicyId` (0: the FROM
// policy is added).
void TransferCoverage(MergeContext& ctx, const CoverageEntry& coverage, int64_t intoPolicyId,
                      AccountMembers& account, int64_t linksBefore) {
  GenDB& into = *ctx.IntoDb;
  ctx.IntoPolicyInfo.DeleteList();
  ctx.IntoEmpCodeInfo.DeleteList();
  ctx.IntoInsuranceInfo.DeleteList();
  const int64_t intoHolderId = FirstLong(
      into, cursor::kLookup, MovedPatientQuery(into, OldHscNumber(ctx, static_cast<long>(coverage.holder.Id()))));
  if (intoHolderId == 0 || !ctx.IntoPersInfo.DBFindRecById(intoHolderId)) return;

  if (intoPolicyId == 0) {
    if (ctx.AddPolicy != 'Y' || !AddIntoPolicy(ctx, coverage)) return;
  } else if (ctx.IntoPolicyInfo.DBFindRecById(intoPolicyId)) {
    ctx.IntoPolicyInfo.GetOwner(Kind::Employer, Link::EmployerPolicies);
  }
  const int64_t* policyId = ctx.IntoPolicyInfo.GetCurrRecIdPtr();
  if (!policyId || !ctx.IntoEmpCodeInfo.GetCurrRecIdPtr()) return;

  const Record& insurance = coverage.insurance;
  const int64_t existing = FirstLong(
      into, cursor::kLookup, FamilyInsuranceQuery(into, intoHolderId, *policyId, insurance.Text(col::FINS_CERTNO)));
  if (existing != 0) {
    // Copied for another member of the family, or by an earlier merge.
    if (!ctx.IntoInsuranceInfo.DBFindRecById(existing)) return;
  } else {
    ctx.IntoInsuranceInfo.SetBuffer(insurance);
    if (!AddRecord(ctx, ctx.IntoInsuranceInfo, std::to_string(insurance.Id()))) return;
    ctx.WriteLog("*** POLICY MERGE: FAMINS:" + std::to_string(insurance.Id()) + "->" +
                     std::to_string(*ctx.IntoInsuranceInfo.GetCurrRecIdPtr()) +
                     " PHOLDER:" + std::to_string(coverage.holder.Id()) + "->" + std::to_string(intoHolderId) +
                     " EMPPOL:" + std::to_string(coverage.policy.Id()) + "->" + std::to_string(intoPolicyId),
                 ctx.PatientPrefix());
    AddEmployerLink(ctx, coverage, intoHolderId);
  }
  AddCoveredPersons(ctx, coverage, account, linksBefore);
}

}  // namespace

bool MergePolicies(MergeContext& ctx, bool matched, const CoverageList& coverages, AccountMembers& account,
                   int64_t linksBefore) {
  if (matched) return false;
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return false;
  EmptiedOnExit lists(ctx.IntoEmployerInfo, ctx.IntoInsuranceInfo, ctx.IntoEmpCodeInfo, ctx.IntoDependentInfo,
                      ctx.IntoPolicyInfo, ctx.IntoPolRangeInfo, ctx.FromDependentInfo, ctx.FromPolicyInfo,
                      ctx.FromPolRangeInfo, ctx.FromInsuranceInfo, ctx.FromEmployerInfo);

  // Matching: every coverage still to copy gets its INTO policy, or 0.
  // Without AddPolicy one coverage that INTO has no plan for sends them all
  // to the note; with it the others are still matched, never added anew.
  std::vector<int64_t> intoPolicies(coverages.Count(), 0);
  for (size_t i = 0; i < coverages.Count(); ++i) {
    if (InTables(account, coverages.At(i))) continue;
    intoPolicies[i] = FindIntoPolicy(ctx, coverages.At(i));
    if (intoPolicies[i] == 0 && ctx.AddPolicy != 'Y') return false;
  }

  for (size_t i = 0; i < coverages.Count() && !DatabaseBroken(ctx); ++i) {
    if (!InTables(account, coverages.At(i))) {
      TransferCoverage(ctx, coverages.At(i), intoPolicies[i], account, linksBefore);
    }
  }
  // The adds above made holders and covered persons current.
  ctx.IntoPersInfo.DBFindRecById(patient->intoId);

  for (size_t i = 0; i < coverages.Count(); ++i) {
    if (!InTables(account, coverages.At(i))) return false;
  }
  return true;
}

}  // namespace tessel
