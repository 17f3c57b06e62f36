#include "platform/util/dates.h"

#include <cstdio>
#include <ctime>

namespace tessel {

namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// Months counted from January of year 0, so that adding months is addition.
long MonthIndex(int year, int month) { return year * 12L + (month - 1); }

// The day `day` (cut to the month's length) of the month with this index.
LDate DateOfMonthIndex(long index, int day) {
  const int year = static_cast<int>(index / 12);
  const int month = static_cast<int>(index % 12) + 1;
  const int last = DaysInMonth(year, month);
  return MakeLDate(year, month, day < last ? day : last);
}

}  // namespace

LDate MakeLDate(int year, int month, int day) {
  return year * 10000L + month * 100L + day;
}

bool IsValidLDate(LDate date) {
  // A value beyond year 9999 would not survive the split into int parts.
  if (date < MakeLDate(1, 1, 1) || date > MakeLDate(9999, 12, 31)) return false;
  int year = 0;
  int month = 0;
  int day = 0;
  sepldat(date, &year, &month, &day);
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

LDate ldate_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return MakeLDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void sepldat(LDate date, int* year, int* month, int* day) {
  if (date <= 0) {
    *year = *month = *day = 0;
    return;
  }
  *year = static_cast<int>(date / 10000);
  *month = static_cast<int>(date / 100 % 100);
  *day = static_cast<int>(date % 100);
}

int cal_age(int year, int month, int day, LDate today) {
  // Each part on its own: 1990, 0, 20101 adds up to a real day but is none.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return -1;
  const LDate birth = MakeLDate(year, month, day);
  if (!IsValidLDate(birth) || !IsValidLDate(today) || birth > today) return -1;
  int today_year = 0;
  int today_month = 0;
  int today_day = 0;
  sepldat(today, &today_year, &today_month, &today_day);
  int age = today_year - year;
  // Compared as month*100+day, a 29 February birthday (229) is reached on
  // 1 March (301) when the year has no 29 February.
  if (today_month * 100 + today_day < month * 100 + day) --age;
  return age;
}

int cal_age(int year, int month, int day) {
  return cal_age(year, month, day, ldate_today());
}

std::string ldate_to_str2(LDate date) {
  if (date <= 0) return "";
  int year = 0;
  int month = 0;
  int day = 0;
  sepldat(date, &year, &month, &day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

LDate GetNextResetDate(const ResetInfo& info) {
  if (!IsValidLDate(info.start)) return 0;
  if (info.today_year < 1 || info.today_year > 9999 || info.today_month < 1 ||
      info.today_month > 12 || info.today_day < 0 ||
      info.today_day > DaysInMonth(info.today_year, info.today_month)) {
    return 0;
  }
  int start_year = 0;
  int start_month = 0;
  int start_day = 0;
  sepldat(info.start, &start_year, &start_month, &start_day);

  long anchor = 0;  // month index of the first date of the series
  int day = 1;      // day of the month of every date in the series
  switch (info.frequency) {
    case 'C':
    case 'c':
      anchor = MonthIndex(start_year, 1);
      break;
    case 'B':
    case 'b':
      if (info.benefit_year < 1 || info.benefit_year > 12) return 0;
      anchor = MonthIndex(start_year, info.benefit_year);
      break;
    case 'A':
    case 'a':
      anchor = MonthIndex(start_year, start_month);
      day = start_day;
      break;
    default:
      return 0;
  }
  const long period = info.period > 0 ? info.period : 12;

  // Everything up to this date has passed: today, or the end of today's month.
  const LDate passed = MakeLDate(info.today_year, info.today_month,
                                 info.today_day > 0 ? info.today_day : 31);
  const LDate after = passed > info.start ? passed : info.start;
  int after_year = 0;
  int after_month = 0;
  int after_day = 0;
  sepldat(after, &after_year, &after_month, &after_day);

  // Start one period before the month of `after` and step forward: at most a
  // few steps, however old the start date.
  long k = (MonthIndex(after_year, after_month) - anchor) / period - 1;
  if (k < 0) k = 0;
  for (;; ++k) {
    const long index = anchor + k * period;
    if (index / 12 > 9999) return 0;
    const LDate reset = DateOfMonthIndex(index, day);
    if (reset > after) return reset;
  }
}

}  // namespace tessel
