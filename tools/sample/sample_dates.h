#pragma once
// Day arithmetic on the practice's long dates (year*10000 + month*100 + day)
// for spreading the sample's events over the calendar.

#include "tools/sample/sample_random.h"

namespace tessel::sample {

// Days since 1 January 1970 of a long date, and back.
long DayNumber(long date);
long DateOfDay(long dayNumber);

// The date `days` days after `date` (before it when negative).
long AddDays(long date, long days);
// The same day `months` months later, the last day of a shorter month.
long AddMonths(long date, int months);
// A date from `first` to `last` inclusive; `first` when last is earlier.
long RandomDate(SampleRandom& rng, long first, long last);
// Whole years of someone born on `birth` on the day `on`.
int AgeOn(long birth, long on);

}  // namespace tessel::sample
