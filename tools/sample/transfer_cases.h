#pragma once
// Cases for the claim, plan, office-charge and chart transfers of a merge that
// a practice's everyday records give too rarely for a sample to hold them:
// claims and plans with nothing in them, claims with notes only, chart links
// that name no chart treatment, treatment notes whose chart note is found
// only through its back link, charted treatments whose procedure is gone,
// office charges whose description holds '%' or '_', and an INTO claim
// counter that lags behind INTO's last claims.

#include "tools/sample/patient_history.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

// INTO's SYS_LAST_CLMNO is this far behind its last claim number (claims
// keyed in while the counter was not kept), so a merge must skip the numbers
// in use.
constexpr long kIntoClaimCounterLag = 3;

// Adds some of the cases to the history of a FROM patient.
void AddFromTransferCases(SampleRandom& rng, PatientHistory* history);

// For the INTO twin of a FROM patient: office charges on the days of the FROM
// patient's charges with '%' or '_' whose description that FROM one matches
// as a LIKE pattern, though it is another.
void AddTwinTransferCases(SampleRandom& rng, const PatientHistory& from, PatientHistory* into);

}  // namespace tessel::sample
