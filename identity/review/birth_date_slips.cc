#include "identity/review/birth_date_slips.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

namespace tessel {

namespace {

constexpr LDate kEarliest = 18000101;
constexpr int kDigits = 8;
constexpr int kYearDigits = 4;  // YYYY of YYYYMMDD

int DigitAt(LDate date, int position) {  // position 0 = the first digit of the year
  LDate value = date;
  for (int i = kDigits - 1; i > position; --i) value /= 10;
  return static_cast<int>(value % 10);
}

LDate WithDigit(LDate date, int position, int digit) {
  LDate scale = 1;
  for (int i = kDigits - 1; i > position; --i) scale *= 10;
  return date + (digit - DigitAt(date, position)) * scale;
}

int DigitsApart(LDate a, LDate b) {
  int apart = 0;
  for (int position = 0; position < kDigits; ++position, a /= 10, b /= 10) apart += a % 10 != b % 10 ? 1 : 0;
  return apart;
}

// A real day of eight digits: the dates that have slips.
bool Slippable(LDate date) { return IsValidLDate(date) && date >= 10000000 && date <= 99999999; }

}  // namespace

DateSlip SlipBetween(LDate a, LDate b) {
  if (a == b || !IsValidLDate(a) || !IsValidLDate(b) || a < 10000000 || b < 10000000) return DateSlip::None;
  int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
  sepldat(a, &ya, &ma, &da);
  sepldat(b, &yb, &mb, &db);
  if (ya == yb && ma == db && da == mb) return DateSlip::DayMonthSwapped;
  if (std::abs(ya - yb) == 1 && ma == mb && da == db) return DateSlip::YearOff;
  if (a <= 99999999 && b <= 99999999 && DigitsApart(a, b) == 1) return DateSlip::OneDigit;
  return DateSlip::None;
}

std::vector<LDate> SlipsOf(LDate date, LDate latest) {
  if (!Slippable(date)) return {};
  std::vector<LDate> slips = SlipsToOtherYears(date, latest);
  const auto add = [&](LDate d) {
    if (d != date && d >= kEarliest && d <= latest && IsValidLDate(d)) slips.push_back(d);
  };
  int year = 0, month = 0, day = 0;
  sepldat(date, &year, &month, &day);
  add(MakeLDate(year, day, month));
  for (int position = kYearDigits; position < kDigits; ++position) {
    for (int digit = 0; digit <= 9; ++digit) add(WithDigit(date, position, digit));
  }
  std::sort(slips.begin(), slips.end());
  slips.erase(std::unique(slips.begin(), slips.end()), slips.end());
  return slips;
}

std::vector<LDate> SlipsToOtherYears(LDate date, LDate latest) {
  std::vector<LDate> slips;
  if (!Slippable(date)) return slips;
  int year = 0, month = 0, day = 0;
  sepldat(date, &year, &month, &day);
  // The years one off and those with one digit off, kept from the earliest
  // to the latest year; then each real day once, ascending.
  std::array<int, 2 + kYearDigits * 10> years{};
  size_t count = 0;
  const int earliestYear = static_cast<int>(kEarliest / 10000);
  const int latestYear = static_cast<int>(latest / 10000);
  const auto add = [&](int other) {
    if (other != year && other >= earliestYear && other <= latestYear) years[count++] = other;
  };
  add(year - 1);
  add(year + 1);
  for (int position = 0, scale = 1000; position < kYearDigits; ++position, scale /= 10) {
    const int digit = year / scale % 10;
    for (int other = 0; other <= 9; ++other) add(year + (other - digit) * scale);
  }
  std::sort(years.begin(), years.begin() + static_cast<std::ptrdiff_t>(count));
  slips.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && years[i] == years[i - 1]) continue;
    const LDate slip = MakeLDate(years[i], month, day);
    // Only 29 February can be no real day in another year.
    if (slip >= kEarliest && slip <= latest && (month != 2 || day != 29 || IsValidLDate(slip))) slips.push_back(slip);
  }
  return slips;
}

}  // namespace tessel
