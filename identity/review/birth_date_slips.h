#pragma once
// The slips a birth date commonly suffers when it is typed: day and month
// swapped, one digit wrong, the year one off, two neighbouring digits
// swapped. A date typed wrong need not be a real day, so the slips are those
// of the eight digits of YYYYMMDD, whatever they make.

#include <vector>

#include "platform/util/dates.h"

namespace tessel {

enum class DateSlip { None, DayMonthSwapped, OneDigit, YearOff, DigitsSwapped };

// True for a date of eight digits (a real day or not; a slip of the
// century's digit makes a year before 1800): the dates that have slips.
bool Slippable(LDate date);

// How `b` differs from `a` by one slip: the day and month swapped (same
// year), the year one off (same day and month), else one digit of the eight
// off, else two neighbouring digits swapped. None when the two are equal,
// when either is not Slippable, or when they differ otherwise.
DateSlip SlipBetween(LDate a, LDate b);

// True when `b` is two slips of the digits from `a` and not one: two digits
// off, one digit off and two neighbours swapped, or two pairs of neighbours
// swapped (what two typing slips in one date make). False when either is
// not Slippable.
bool TwoDigitSlipsBetween(LDate a, LDate b);

// Every date one slip away from `date` from the year 1800 to `latest`,
// ascending, each once. Empty when `date` is not Slippable.
std::vector<LDate> SlipsOf(LDate date, LDate latest);

// The same slips that change the year. Those within the year a search finds
// by the year alone; these it has to look up.
std::vector<LDate> SlipsToOtherYears(LDate date, LDate latest);

}  // namespace tessel
