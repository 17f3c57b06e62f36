/*
 * Checks the date helpers, which hold a day as one number, year * 10000 + month * 100 + day, with
 * 0 for no date. Most tests run a table of inputs and expected results, and the dates that count
 * as today are passed in, so those results don't depend on the clock. Only TodayIsLocalDate and
 * the last check of AgeInWholeYears read the real date.
 */
#include "platform/util/dates.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tessel {
namespace {

TEST(DatesTest, SplitsAndFormatsLongDates) {
  // Starting at -1 makes a part that sepldat leaves unset show up in the sums below.
  int year = -1;
  int month = -1;
  int day = -1;
  sepldat(20261218, &year, &month, &day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20261218);
  // The sum alone could hide a wrong split: month 11 with day 118 also adds up to 1218.
  EXPECT_EQ(month, 12);
  sepldat(0, &year, &month, &day);
  // The variables still hold 2026, 12 and 18 here, so a sum of 0 also shows that the old parts
  // were overwritten.
  EXPECT_EQ(year + month + day, 0);

  EXPECT_EQ(ldate_to_str2(20261218), "2026-12-18");
  EXPECT_EQ(ldate_to_str2(19990105), "1999-01-05");
  EXPECT_EQ(ldate_to_str2(0), "");
  EXPECT_EQ(ldate_to_str2(-20261218), "");
}

TEST(DatesTest, TodayIsLocalDate) {
  // Read before ldate_today(), so if the two readings fall on different days, `today` can only be
  // the later one.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const LDate today = ldate_today();
  EXPECT_TRUE(IsValidLDate(today));
  // Allow for midnight passing between the two readings.
  const LDate expected = MakeLDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_TRUE(today == expected || today > expected) << today << " " << expected;
}

TEST(DatesTest, ValidDates) {
  EXPECT_TRUE(IsValidLDate(20240229));
  EXPECT_FALSE(IsValidLDate(20230229));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February; 2000 and 2400 are divisible
  // by 400 and have one.
  EXPECT_FALSE(IsValidLDate(21000229));
  EXPECT_FALSE(IsValidLDate(22000229));  // a century is a leap year only every 400 years
  EXPECT_TRUE(IsValidLDate(20000229));
  EXPECT_TRUE(IsValidLDate(24000229));
  EXPECT_FALSE(IsValidLDate(20261301));
  EXPECT_FALSE(IsValidLDate(20260100));
  EXPECT_FALSE(IsValidLDate(0));
  // The two ends of the accepted range: 31 December 9999, and 10101, which is 1 January of year 1.
  EXPECT_TRUE(IsValidLDate(99991231));
  EXPECT_TRUE(IsValidLDate(10101));
  EXPECT_FALSE(IsValidLDate(100000101));       // year 10000
  // The year here is 4294969322, and 4294969322 - 4294967296 (2 to the 32nd) = 2026, so a check on
  // a narrowed year would accept it.
  EXPECT_FALSE(IsValidLDate(42949693221218));  // a year that wraps to 2026 in 32 bits
}

TEST(DatesTest, AgeInWholeYears) {
  struct Case {
    int year, month, day;
    LDate today;
    int age;
  };
  // An age of 0 is a real result, for someone born today, so -1 stands for every input without an
  // age.
  const Case cases[] = {
      {2000, 6, 15, 20260614, 25},  // the day before the birthday
      {2000, 6, 15, 20260615, 26},  // on the birthday
      {2000, 6, 15, 20260616, 26},
      {2000, 12, 31, 20260101, 25},
      {2004, 2, 29, 20250228, 20},  // no 29 February: counts from 1 March
      {2004, 2, 29, 20250301, 21},
      {2004, 2, 29, 20280228, 23},
      {2004, 2, 29, 20280229, 24},
      {2007, 8, 1, 20260731, 18},   // under 19 until the day
      {2007, 8, 1, 20260801, 19},
      {2026, 6, 15, 20260615, 0},   // born today
      {2026, 6, 16, 20260615, -1},  // born after today
      {2001, 2, 29, 20260615, -1},  // not a real day
      {0, 0, 0, 20260615, -1},      // no birth date
      {1990, 0, 20101, 20260601, -1},  // the parts add up to 1992-01-01, but month 0 is none
      {1990, 13, 1, 20260601, -1},
      {1990, 1, 32, 20260601, -1},
      {10000, 1, 1, 20260601, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cal_age(c.year, c.month, c.day, c.today), c.age)
        << c.year << "-" << c.month << "-" << c.day << " on " << c.today;
  }
  // The form without a date must agree with passing today's date explicitly.
  EXPECT_EQ(cal_age(1980, 1, 1), cal_age(1980, 1, 1, ldate_today()));
}

// The expected date is the first reset after both today and the start date, and 0 means there is
// none. Calendar periods count from 1 January of the start year: two-year steps from 2024 give
// 2026 and then 2028, so June 2026 expects 20280101. Anniversaries are cut to the length of the
// month, so the 31st becomes 28 February 2026. With the day of today unknown, an anniversary in
// the current month counts as past and moves on a whole period.
TEST(DatesTest, NextResetDate) {
  struct Case {
    const char* what;
    // In order: start date, then today's year, month and day (0 when unknown), the month a benefit
    // year begins, the period in months, and the frequency letter. The first case expects a period
    // of 0 to count as twelve months.
    ResetInfo info;
    LDate expected;
  };
  // Today is June 2026 unless a case says otherwise.
  const Case cases[] = {
      {"calendar, yearly", {20250310, 2026, 6, 0, 0, 0, 'C'}, 20270101},
      {"calendar, lower case", {20250310, 2026, 6, 0, 0, 12, 'c'}, 20270101},
      {"calendar, half-yearly", {20250310, 2026, 6, 0, 0, 6, 'C'}, 20260701},
      {"calendar, every two years", {20250310, 2026, 6, 0, 0, 24, 'C'}, 20270101},
      {"calendar, two years, started 2024", {20240310, 2026, 6, 0, 0, 24, 'C'}, 20280101},
      {"calendar, in January", {20250310, 2026, 1, 0, 0, 12, 'C'}, 20270101},
      {"calendar, start after today", {20270310, 2026, 6, 0, 0, 12, 'C'}, 20280101},
      {"benefit year from September", {20250310, 2026, 6, 0, 9, 12, 'B'}, 20260901},
      {"benefit year began this month", {20250310, 2026, 6, 0, 6, 12, 'B'}, 20270601},
      {"benefit year, first reset after start", {20260310, 2026, 2, 0, 9, 12, 'B'}, 20260901},
      {"benefit month out of range", {20250310, 2026, 6, 0, 13, 12, 'B'}, 0},
      {"benefit month missing", {20250310, 2026, 6, 0, 0, 12, 'B'}, 0},
      {"anniversary, later this month, day known", {20250618, 2026, 6, 10, 0, 12, 'A'}, 20260618},
      {"anniversary, later this month, month only", {20250618, 2026, 6, 0, 0, 12, 'A'}, 20270618},
      {"anniversary, today", {20250618, 2026, 6, 18, 0, 12, 'A'}, 20270618},
      {"anniversary, monthly from 31st", {20240131, 2026, 1, 0, 0, 1, 'A'}, 20260228},
      {"anniversary, 29 February", {20240229, 2026, 6, 0, 0, 12, 'A'}, 20270228},
      {"anniversary, long ago", {19000101, 2026, 6, 0, 0, 1, 'A'}, 20260701},
      {"lifetime", {20250310, 2026, 6, 0, 0, 12, 'L'}, 0},
      {"no frequency", {20250310, 2026, 6, 0, 0, 12, '\0'}, 0},
      {"no start date", {0, 2026, 6, 0, 0, 12, 'C'}, 0},
      {"start not a day", {20251340, 2026, 6, 0, 0, 12, 'C'}, 0},
      {"today not a month", {20250310, 2026, 13, 0, 0, 12, 'C'}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetNextResetDate(c.info), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tessel
