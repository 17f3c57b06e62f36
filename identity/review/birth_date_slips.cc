/*
 * Treats a date as eight decimal digits, from position 0 (first of the year) to 7 (last of the
 * day), and works on them with plain integer arithmetic, never asking whether the day exists. One
 * half compares two given dates and classifies how they differ; the other generates the slips of
 * one date and filters them into a sorted list. Both rest on the same digit helpers, which expect
 * dates that have passed Slippable, so the public functions test that first.
 */
#include "identity/review/birth_date_slips.h"

#include <algorithm>
#include <cstdlib>

namespace tessel {

namespace {

// The earliest date a search looks up.
constexpr LDate kEarliest = 18000101;
constexpr LDate kFirstEightDigits = 10000000;
constexpr LDate kLastEightDigits = 99999999;
constexpr int kDigits = 8;

LDate ScaleOf(int position) {  // position 0 = the first digit of the year
  LDate scale = 1;
  for (int i = kDigits - 1; i > position; --i) scale *= 10;
  return scale;
}

// Position 5 of 19850312: the scale is 100, 19850312 / 100 = 198503, and % 10 leaves 3.
int DigitAt(LDate date, int position) { return static_cast<int>(date / ScaleOf(position) % 10); }

LDate WithDigit(LDate date, int position, int digit) {
  // Adds only the difference at that place, so no other digit changes: 3 to 8 at position 5 adds 5
  // * 100.
  return date + (digit - DigitAt(date, position)) * ScaleOf(position);
}

// `date` with the digits at `position` and the next one swapped.
LDate WithNeighboursSwapped(LDate date, int position) {
  const int left = DigitAt(date, position);
  const int right = DigitAt(date, position + 1);
  return WithDigit(WithDigit(date, position, right), position + 1, left);
}

int DigitsApart(LDate a, LDate b) {
  int apart = 0;
  for (int position = 0; position < kDigits; ++position, a /= 10, b /= 10) apart += a % 10 != b % 10 ? 1 : 0;
  return apart;
}

LDate YearOf(LDate date) { return date / 10000; }
LDate MonthOf(LDate date) { return date / 100 % 100; }
LDate DayOf(LDate date) { return date % 100; }

// A day above 12 gives an impossible month, as 19850325 gives 19852503; it is kept as a slip.
LDate DayMonthSwapped(LDate date) { return YearOf(date) * 10000 + DayOf(date) * 100 + MonthOf(date); }

// Every date one slip from `date`, in no order, some more than once, some
// outside the years wanted.
std::vector<LDate> EverySlip(LDate date) {
  std::vector<LDate> slips{DayMonthSwapped(date), date - 10000, date + 10000};
  for (int position = 0; position < kDigits; ++position) {
    // Includes the digit already there, which yields `date` itself; Kept drops it.
    for (int digit = 0; digit <= 9; ++digit) slips.push_back(WithDigit(date, position, digit));
    if (position + 1 < kDigits) slips.push_back(WithNeighboursSwapped(date, position));
  }
  return slips;
}

std::vector<LDate> Kept(std::vector<LDate> slips, LDate date, LDate latest, bool otherYearsOnly) {
  std::erase_if(slips, [&](LDate slip) {
    return slip == date || slip < kEarliest || slip > latest || (otherYearsOnly && YearOf(slip) == YearOf(date));
  });
  // unique removes only adjacent repeats, so the sort has to come first.
  std::sort(slips.begin(), slips.end());
  slips.erase(std::unique(slips.begin(), slips.end()), slips.end());
  return slips;
}

}  // namespace

bool Slippable(LDate date) { return date >= kFirstEightDigits && date <= kLastEightDigits; }

DateSlip SlipBetween(LDate a, LDate b) {
  if (a == b || !Slippable(a) || !Slippable(b)) return DateSlip::None;
  if (YearOf(a) == YearOf(b) && b == DayMonthSwapped(a)) return DateSlip::DayMonthSwapped;
  // Must precede the one-digit test, which would also claim 1985 to 1986; 1989 to 1990 changes two
  // digits and is caught only here.
  if (std::abs(YearOf(a) - YearOf(b)) == 1 && a % 10000 == b % 10000) return DateSlip::YearOff;
  if (DigitsApart(a, b) == 1) return DateSlip::OneDigit;
  for (int position = 0; position + 1 < kDigits; ++position) {
    if (WithNeighboursSwapped(a, position) == b) return DateSlip::DigitsSwapped;
  }
  return DateSlip::None;
}

bool TwoDigitSlipsBetween(LDate a, LDate b) {
  if (a == b || !Slippable(a) || !Slippable(b)) return false;
  const int apart = DigitsApart(a, b);
  // Each slip changes at most two digits, so two change at most four.
  if (apart < 2 || apart > 4) return false;
  const auto oneDigitSlip = [](LDate x, LDate y) {
    if (DigitsApart(x, y) == 1) return true;
    for (int position = 0; position + 1 < kDigits; ++position) {
      if (WithNeighboursSwapped(x, position) == y) return true;
    }
    return false;
  };
  if (SlipBetween(a, b) != DateSlip::None) return false;
  // The first slip mends a digit where the two differ; the rest must be one.
  for (int position = 0; position < kDigits; ++position) {
    if (DigitAt(a, position) == DigitAt(b, position)) continue;
    if (oneDigitSlip(WithDigit(a, position, DigitAt(b, position)), b)) return true;
    // Only the two swaps that touch the differing digit are tried.
    for (const int pair : {position - 1, position}) {
      if (pair < 0 || pair + 1 >= kDigits) continue;
      const LDate swapped = WithNeighboursSwapped(a, pair);
      // The swap must bring the dates closer. From 19850312 to 19583012 four digits differ;
      // swapping 85 leaves two, and swapping 03 finishes.
      if (swapped != b && DigitsApart(swapped, b) < apart && oneDigitSlip(swapped, b)) return true;
    }
  }
  return false;
}

std::vector<LDate> SlipsOf(LDate date, LDate latest) {
  if (!Slippable(date)) return {};
  return Kept(EverySlip(date), date, latest, false);
}

std::vector<LDate> SlipsToOtherYears(LDate date, LDate latest) {
  if (!Slippable(date)) return {};
  // A swap across the year's end counts too: 19850312 gives 19805312.
  return Kept(EverySlip(date), date, latest, true);
}

}  // namespace tessel
