#pragma once
// Claims of a moved patient (PATCLM) with their notes, claim treatments
// (CLMTRT), treatment notes and chart copies; then the patient's office
// charges and, under TIER 3, chart details and charted treatments.

#include <cstdint>

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Copies the claims of the FROM patient current in FromPersInfo to the INTO
// patient current in IntoPersInfo as TransferTreatmentGroup describes, each
// under a new claim number from INTO's counter (NextClaimNumber; the counter
// is written back, also when no claim was copied). A claim of another type
// than 'P' loses its two further fields, a claim treatment whose status does
// not begin with 'P' its five. Then the office charges
// (TransferOfficeCharges), and under TIER 3, when the patient has a chart
// patient on both sides, its chart details (CopyDetail2) and charted
// treatments (TransferChartTreatments). Does nothing when either patient list
// has no current record. Leaves no claim list loaded.
void TransferClaims(MergeContext& ctx, bool matched);

// The chart copy of FROM claim treatment `treatment` for its INTO copy
// `intoTreatmentId` (LinkChartTreatment); its number, or 0.
int64_t LinkClaimTreatment(MergeContext& ctx, const Record& treatment, int64_t intoTreatmentId);

// What TransferClaims reads first: the claims, their treatments and notes.
void AppendClaimReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
