#pragma once
// Where a moved patient's insurance goes: into INTO's insurance tables when
// insurance is merged, else, and for whatever cannot go there, into the
// patient's "INS" note.

#include "merge/merge_run.h"
#include "transfer/read_ahead.h"

namespace tessel {

// The insurance of the FROM patient current in FromPersInfo, moved to the
// INTO patient current in IntoPersInfo. With MergeInsurance 'Y' its
// coverages are copied as tables (MergePolicies), and those that are not
// (all of them for a `matched` patient) are written as the patient's policy
// note; otherwise every coverage goes to the note. Dependent links that are
// no coverage (an owner is missing) are logged as
// "*** COVERAGE LEFT OUT : PATDEP <id> : <TABLE> NOT FOUND".
void MergeInsuranceFor(MergeRun& run, bool matched);

// Without MergeInsurance 'Y', a patient whose PAT_INSURED is not 'Y' takes
// no coverage along: each of its dependent links is logged as
// "*** COVERAGE LEFT OUT : PATDEP <id> : PATIENT NOT INSURED".
void LogUninsuredCoverages(MergeRun& run, bool matched);

// After the last patient of an account, with MergeInsurance 'Y': the
// insurance of every patient that the account moved, in the order they
// moved, each current in turn. `matched` (a kept family) sends every
// coverage to the notes; so does a member merged into an existing INTO
// patient.
void MergeAccountInsurance(MergeRun& run, bool matched);

// What MergeInsuranceFor reads first for a patient's own insurance: the
// patient, its coverages' owners and its dependent links.
void AppendOwnInsuranceReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
