#pragma once
// Treatment plans of a moved patient (PATTXP) with their notes, plan
// treatments (TXPTRT), treatment notes and chart copies.

#include <cstdint>

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Copies the treatment plans of the FROM patient current in FromPersInfo to
// the INTO patient current in IntoPersInfo as TransferTreatmentGroup
// describes. Unlike a claim, a plan keeps its own text, which each of its
// treatments takes, and a plan treatment keeps its five further fields
// whatever its status; there is no counter. Does nothing when either patient
// list has no current record. Leaves no plan list loaded.
void TransferTreatmentPlans(MergeContext& ctx, bool matched);

// The chart copy of FROM plan treatment `treatment` for its INTO copy
// `intoTreatmentId` (LinkChartTreatment); its number, or 0.
int64_t LinkPlanTreatment(MergeContext& ctx, const Record& treatment, int64_t intoTreatmentId);

// What TransferTreatmentPlans reads first: the plans, their treatments and notes.
void AppendPlanReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
