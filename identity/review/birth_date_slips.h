#pragma once
// The slips a birth date commonly suffers when it is typed: day and month
// swapped, one digit wrong, the year one off.

#include <vector>

#include "platform/util/dates.h"

namespace tessel {

enum class DateSlip { None, DayMonthSwapped, OneDigit, YearOff };

// How `b` differs from `a` by one slip: the day and month swapped (same
// year), the year one off (same day and month), else one digit of the eight
// of YYYYMMDD. None when the two are equal, when either is no real day, or
// when they differ otherwise.
DateSlip SlipBetween(LDate a, LDate b);

// Every real day one slip away from `date` (SlipBetween(date, d) is not None)
// from the year 1800 to `latest`, ascending, each once. Empty when `date` is
// no real day.
std::vector<LDate> SlipsOf(LDate date, LDate latest);

// The same slips that change the year: same day and month, the year one off
// or one digit of it off. Those within the year come out of three digits
// and a swap, which a search can test in place; these it has to look up.
std::vector<LDate> SlipsToOtherYears(LDate date, LDate latest);

}  // namespace tessel
