/*
 * Decides whether two YYYYMMDD dates differ by one typing slip, and lists the dates one slip away
 * from a given one. SlipBetween classifies a pair; SlipsOf builds candidates by the same three
 * rules and filters them. The digit helpers count positions from the left and rely on eight-digit
 * numbers.
 */
#include "identity/birth_date_slips.h"

#include <algorithm>
#include <cstdlib>

namespace tessel {

namespace {

constexpr LDate kEarliest = 18000101;
constexpr int kDigits = 8;

int DigitAt(LDate date, int position) {  // position 0 = the first digit of the year
  LDate value = date;
  for (int i = kDigits - 1; i > position; --i) value /= 10;
  return static_cast<int>(value % 10);
}

LDate WithDigit(LDate date, int position, int digit) {
  LDate scale = 1;
  for (int i = kDigits - 1; i > position; --i) scale *= 10;
  // The difference may be negative. For 19800312, position 5 and digit 4 it is 1 times 100, giving
  // 19800412.
  return date + (digit - DigitAt(date, position)) * scale;
}

int DigitsApart(LDate a, LDate b) {
  int apart = 0;
  for (int position = 0; position < kDigits; ++position) apart += DigitAt(a, position) != DigitAt(b, position) ? 1 : 0;
  return apart;
}

}  // namespace

DateSlip SlipBetween(LDate a, LDate b) {
  if (a == b || !IsValidLDate(a) || !IsValidLDate(b) || a < 10000000 || b < 10000000) return DateSlip::None;
  int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
  sepldat(a, &ya, &ma, &da);
  sepldat(b, &yb, &mb, &db);
  if (ya == yb && ma == db && da == mb) return DateSlip::DayMonthSwapped;
  // Tested before OneDigit, which 1980 against 1981 would also meet; 1979 against 1980 changes two
  // digits and is found only here.
  if (std::abs(ya - yb) == 1 && ma == mb && da == db) return DateSlip::YearOff;
  if (a <= 99999999 && b <= 99999999 && DigitsApart(a, b) == 1) return DateSlip::OneDigit;
  return DateSlip::None;
}

std::vector<LDate> SlipsOf(LDate date, LDate latest) {
  std::vector<LDate> slips;
  if (!IsValidLDate(date) || date < 10000000 || date > 99999999) return slips;
  const auto add = [&](LDate d) {
    if (d != date && d >= kEarliest && d <= latest && IsValidLDate(d)) slips.push_back(d);
  };
  int year = 0, month = 0, day = 0;
  sepldat(date, &year, &month, &day);
  add(MakeLDate(year, day, month));
  add(MakeLDate(year - 1, month, day));
  add(MakeLDate(year + 1, month, day));
  for (int position = 0; position < kDigits; ++position) {
    for (int digit = 0; digit <= 9; ++digit) add(WithDigit(date, position, digit));
  }
  // unique drops only neighbouring repeats, so the sort must come first; a year one off often
  // arrives from the digit loop as well.
  std::sort(slips.begin(), slips.end());
  slips.erase(std::unique(slips.begin(), slips.end()), slips.end());
  return slips;
}

}  // namespace tessel
