#pragma once
// A moved patient's insurance copied table by table: employer policies,
// employers, ranges, family insurances, patient-employer links and the
// dependent links of the covered persons.

#include "merge/insurance/coverage_list.h"
#include "merge/merge_run.h"

namespace tessel {

// Copies the coverages of the FROM patient current in FromPersInfo (read into
// `coverages`), who was added to INTO as the patient current in IntoPersInfo,
// as tables. Coverages already in INTO through another member of the account
// (in account.linksInTables) are left as they are.
//  - Each coverage is matched to an INTO policy (FindIntoPolicy). When one
//    finds none and AddPolicy is not 'Y', nothing is written.
//  - Otherwise, for each coverage whose holder was added to INTO by a merge
//    (PAT_OLDHSCNUM): a policy without INTO match is added with its ranges,
//    under the INTO employer of the same name and street (added when INTO has
//    none), "*** EMPPOL ADD ..." logged and PolicyCount counted; the family
//    insurance is added under the INTO holder and policy ("*** POLICY MERGE
//    ..."), unless INTO has it already, with the holder's employer link; and
//    every covered person that the account added to INTO gets the dependent
//    link (recorded in account.linksInTables).
// True when every coverage of the patient is in INTO as tables (also when the
// patient has none); false for a matched patient (`matched`, whose insurance
// is only written as a note) or when some coverage is not in INTO: the caller
// writes those as a note. Leaves IntoPersInfo on the patient and the
// insurance lists empty.
// `linksBefore` is the largest dependent-link id INTO held when the run
// started: a link above it is the run's own.
bool MergePolicies(MergeContext& ctx, bool matched, const CoverageList& coverages, AccountMembers& account,
                   int64_t linksBefore);

}  // namespace tessel
