#pragma once
// Makes the records a practice holds for one of its patients: past visits
// with their claims and chart entries, the next booked appointment, recalls,
// notes, medical history, alerts, plans, perio charts, photos and documents,
// all spread between the patient's first visit and the sample's today (and
// the booked ones after it).

#include "tools/sample/patient_history.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/sample_family.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

PatientHistory MakeHistory(SampleRandom& rng, const PracticeRefs& refs, const Person& person);

// The start time of a visit at hour:minute as the schedule writes it ("0930").
std::string ScheduleTime(int hour, int minute);

// A weekday on or after `date` (Saturday and Sunday move to Monday).
long NextWeekday(long date);

}  // namespace tessel::sample
