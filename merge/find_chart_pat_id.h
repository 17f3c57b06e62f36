#pragma once
// The chart patient (PATIENT2_AutoDec) of an INTO patient that a FROM patient
// was matched to. Used by the family loop and by the chart-link repair.

#include "context/merge_context.h"
#include "platform/records/record.h"

namespace tessel {

// The patient's PAT_P2AUTODEC when it is not 0; otherwise the
// PATIENT2_AutoDec of the first FROM chart patient with the patient's chart
// number. 0 when there is none, or when FromPersInfo or IntoPersInfo has no
// current record.
long FindChartPatId(MergeContext& ctx, const Record& patient);

}  // namespace tessel
