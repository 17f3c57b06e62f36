#pragma once
// The chart patient (PATIENT2) of a patient just added to INTO.

#include "context/merge_context.h"
#include "platform/records/record.h"
#include "transfer/read_ahead.h"

namespace tessel {

// For the FROM patient current in FromPersInfo, just added to INTO as the
// current record of IntoPersInfo: finds its FROM chart patient (by the
// PAT_P2AUTODEC of `patient`, else by its FROM chart number, PAT_PREVCHART;
// the first row only), creates a new INTO chart patient for it and links the INTO patient
// to it. Sets ctx.FromChartPatId when the FROM row is found and
// ctx.IntoChartPatId when the INTO row is created; both stay 0 otherwise.
// Does nothing when either patient list has no current record.
//
// `patient` is the record as added (new chart number, mapped producer codes)
// but still holding the FROM PAT_P2AUTODEC. The INTO patient is added with
// PAT_P2AUTODEC 0 and gets the new number here; without a new chart patient
// it stays 0, so it never points at a FROM number.
void TransferChartPatient(MergeContext& ctx, const Record& patient);

// The query by which TransferChartPatient reads the FROM chart patient of
// FROM patient `patient`; none when it has neither link nor chart number.
std::optional<SqlQuery> FromChartPatientQuery(const GenDB& from, const Record& patient);

// What TransferChartPatient reads first: the FROM chart patient its link names.
void AppendChartPatientReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
