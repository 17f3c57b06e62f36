/*
 * Turns long dates into day counts and back, so that adding days and drawing a random date are
 * plain integer work; month steps and ages use the date's digits directly. Dates are taken to be
 * real ones and are not checked.
 */
#include "tools/sample/sample_dates.h"

namespace tessel::sample {

namespace {

bool IsLeap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Civil-date conversions after H. Hinnant's days_from_civil / civil_from_days.
long DayNumber(long date) {
  long y = date / 10000;
  const long m = date / 100 % 100;
  const long d = date % 100;
  // Years run from March here, which puts 29 February last: January 2024 counts as month 10 of
  // 2023.
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long DateOfDay(long dayNumber) {
  const long z = dayNumber + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return y * 10000 + m * 100 + d;
}

long AddDays(long date, long days) { return DateOfDay(DayNumber(date) + days); }

long AddMonths(long date, int months) {
  long year = date / 10000;
  long month = date / 100 % 100 - 1 + months;
  // Division rounds toward zero, hence the -11 for negative months. January 2026 minus one month
  // gives -1, so the year drops by one and the month becomes 12.
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month = ((month % 12) + 12) % 12 + 1;
  long day = date % 100;
  const int last = DaysInMonth(year, static_cast<int>(month));
  if (day > last) day = last;
  return year * 10000 + month * 100 + day;
}

long RandomDate(SampleRandom& rng, long first, long last) {
  const long a = DayNumber(first);
  const long b = DayNumber(last);
  if (b <= a) return first;
  // The + 1 lets `last` itself be drawn.
  return DateOfDay(a + static_cast<long>(rng.Below(static_cast<uint64_t>(b - a + 1))));
}

int AgeOn(long birth, long on) {
  int age = static_cast<int>(on / 10000 - birth / 10000);
  // Compares month and day: born 20000615, on 20260614, gives 26 - 1 = 25.
  if (on % 10000 < birth % 10000) --age;
  return age;
}

}  // namespace tessel::sample
