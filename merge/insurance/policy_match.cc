/*
 * Picks an INTO policy for a FROM coverage in two passes, the first of which tests a single
 * candidate and the second the policies PolicyCopyQuery lists. A policy is returned from either
 * pass only when SameRanges gives 0 for it. The queries made here share cursor::kLookup, so the
 * carrier lookup and the candidate lookup each close it before the next begins, while SameRanges
 * reads on two cursors of its own.
 */
#include "merge/insurance/policy_match.h"

#include <string>

#include "merge/insurance/insurance_queries.h"
#include "merge/insurance/same_ranges.h"
#include "platform/db/cursors.h"
#include "platform/util/levenshtein.h"

namespace tessel {

namespace {

// The EDI code of the FROM policy's carrier; "" when the carrier is unknown.
std::string FromCarrierEdi(GenDB& from, const Record& policy) {
  const SqlQuery query = CarrierEdiQuery(from, policy.Text(col::EPOL_INSURANCE));
  std::string edi;
  if (!from.dbOpenQuery(query.sql, cursor::kLookup, query.params)) return edi;
  if (from.dbFetch(Fetch::First, cursor::kLookup) == 0) edi = from.dbGetString(1, 7, cursor::kLookup);
  from.dbCloseQuery(cursor::kLookup);
  return edi;
}

struct Candidate {
  int64_t id = 0;
  std::string employerName;
  std::string carrierEdi;
};

// The first INTO policy of the plan query; id 0 when there is none.
Candidate FirstCandidate(GenDB& into, const Record& policy, bool nameContained) {
  const SqlQuery query = IntoPolicyQuery(into, policy, nameContained);
  Candidate candidate;
  if (!into.dbOpenQuery(query.sql, cursor::kLookup, query.params)) return candidate;
  if (into.dbFetch(Fetch::First, cursor::kLookup) == 0) {
    candidate.id = into.dbGetLong(1, cursor::kLookup);
    candidate.employerName = into.dbGetString(4, 51, cursor::kLookup);
    candidate.carrierEdi = into.dbGetString(5, 7, cursor::kLookup);
  }
  into.dbCloseQuery(cursor::kLookup);
  return candidate;
}

}  // namespace

int64_t FindIntoPolicy(MergeContext& ctx, const CoverageEntry& coverage) {
  GenDB& from = *ctx.FromDb;
  GenDB& into = *ctx.IntoDb;
  const Record& policy = coverage.policy;
  const bool nameContained = ctx.CheckAccuracy == 0 || ctx.CheckAccuracy == 3;
  // The bound is exclusive: with CheckAccuracy 1 a distance of 4 passes (4 < 5) and 5 fails.
  const unsigned limit = ctx.CheckAccuracy == 1 ? 5 : 4;

  const std::string fromEdi = FromCarrierEdi(from, policy);
  const Candidate candidate = FirstCandidate(into, policy, nameContained);
  // The tests run from cheap to costly, so SameRanges queries both databases only for a candidate
  // whose carrier code already agrees.
  if (candidate.id != 0 && candidate.carrierEdi == fromEdi && SameRanges(from, into, policy.Id(), candidate.id) == 0 &&
      (nameContained || Levenshtein(candidate.employerName, policy.Text(col::EPOL_EMPNAME)) < limit)) {
    return candidate.id;
  }
  // A candidate rejected above does not end the search.
  for (const int64_t copy : AllLongs(into, cursor::kLookup, PolicyCopyQuery(into, policy))) {
    if (SameRanges(from, into, policy.Id(), copy) == 0) return copy;
  }
  return 0;
}

}  // namespace tessel
