// The practice system's long date: one day held as the number
// year * 10000 + month * 100 + day, e.g. 20261218 for 18 December 2026.
// 0 (or any value of 0 or less) means "no date". Dates compare and sort as
// plain numbers.
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

using LDate = long;

// The long date of year, month and day (no check of the parts).
LDate MakeLDate(int year, int month, int day);

// True when date names a real calendar day of the years 1 to 9999.
bool IsValidLDate(LDate date);

// Today in local time.
LDate ldate_today();

// Splits date into its year, month and day (0, 0, 0 for a date of 0 or less).
void sepldat(LDate date, int* year, int* month, int* day);

// Age in whole years on the day today of someone born on year-month-day: the
// birthday counts from its own day on; a 29 February birthday counts from
// 1 March in years without 29 February. -1 when year, month and day are not
// each the part of a real day (year 1 to 9999), or the day lies after today.
int cal_age(int year, int month, int day, LDate today);

// cal_age against today's local date.
int cal_age(int year, int month, int day);

// The date as display text "YYYY-MM-DD", e.g. "2026-12-18" (ISO 8601: the
// same for every reader, whatever their country). Empty for a date of 0 or
// less.
std::string ldate_to_str2(LDate date);

// What the next reset date of an insurance amount depends on.
struct ResetInfo {
  LDate start = 0;         // the day the amount started counting
  int today_year = 0;      // today's year and month, as sepldat splits them
  int today_month = 0;
  int today_day = 0;       // optional: 1-31 to compare whole days, 0 = month only
  int16_t benefit_year = 0;  // 'B': month (1-12) in which the benefit year begins
  int16_t period = 0;      // months from one reset to the next; 0 or less = 12
  char frequency = '\0';   // the policy's frequency character, see below
};

// The first reset date after today of an amount described by info, or 0 when
// there is none.
//
// The resets of an amount form a series that repeats every `period` months,
// anchored by the frequency character (upper or lower case):
//   'C' calendar:     on the 1st of January of the start date's year, then
//                     every period months (12: every 1st of January);
//   'B' benefit year: on the 1st of the month `benefit_year` in the start
//                     date's year, then every period months;
//   'A' anniversary:  on the start date itself, then every period months on
//                     the same day of the month (the last day of shorter
//                     months).
// Only dates after the start date count. The result is the first of them that
// lies after today: after today's month when today_day is 0 (a reset later in
// the current month then shows the one after it), else after today's date.
// 0 for any other frequency (e.g. 'L' lifetime: no reset), a start date or
// today that is not a real day, or a benefit month outside 1-12.
LDate GetNextResetDate(const ResetInfo& info);

}  // namespace tessel
