#pragma once
// What the INTO office holds of a patient that the FROM office holds too:
// some of the same booked appointments, recalls, notes, claims, plans,
// office charges, chart treatments, perio charts, alerts and document file
// names, recorded in INTO's own codes. They are what a merge of the two
// must recognise as already there (or as clashing with what is there).

#include "tools/sample/patient_history.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

// Adds to *into copies of part of `from` (a FROM patient's written history),
// translated from `fromRefs` to `intoRefs`: producers and chairs through the
// producer and chair maps, procedures, recall, alert and chart alert codes
// to INTO's of the same meaning. Records INTO has no counterpart code for
// are not copied.
void AddSharedHistory(SampleRandom& rng, const PatientHistory& from, const PracticeRefs& fromRefs,
                      const PracticeRefs& intoRefs, PatientHistory* into);

}  // namespace tessel::sample
