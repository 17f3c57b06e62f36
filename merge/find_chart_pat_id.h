#pragma once
// The chart patients (PATIENT2_AutoDec) of a FROM patient and of the INTO
// patient it was matched to. Used by the family loop and by the chart-link
// repair.

#include "context/merge_context.h"
#include "platform/records/record.h"

namespace tessel {

// The patient's PAT_P2AUTODEC when it is not 0; otherwise the
// PATIENT2_AutoDec of the first FROM chart patient with the patient's chart
// number. 0 when there is none, or when FromPersInfo or IntoPersInfo has no
// current record.
long FindChartPatId(MergeContext& ctx, const Record& patient);

// The INTO chart patient of an INTO patient: its PAT_P2AUTODEC when it is not
// 0, otherwise the first INTO chart patient with its chart number; 0 when
// there is none.
long FindIntoChartPatId(MergeContext& ctx, const Record& intoPatient);

// Links the INTO patient `intoPatientId` to its chart patient `chartPatId`
// (PAT_P2AUTODEC), in the database and in the loaded record when it is
// IntoPersInfo's current one, so that the patient reaches the chart rows
// filed under it. A failed update is logged.
void LinkIntoChartPatient(MergeContext& ctx, int64_t intoPatientId, long chartPatId);

}  // namespace tessel
