/*
 * Checks two views of a mistyped birth date against each other. SlipBetween names the slip that
 * separates two dates, and SlipsOf lists the dates one slip away from a given one. A table worked
 * out by hand fixes the first, which then judges each date the second returns.
 */
#include "identity/birth_date_slips.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessel {
namespace {

TEST(BirthDateSlipsTest, TheSlipBetweenTwoDates) {
  struct Case {
    LDate a, b;
    DateSlip slip;
  };
  // 19870514 and 19880514 also differ in one digit, 7 for 8, yet count as YearOff: a year apart
  // goes before OneDigit.
  const Case cases[] = {
      {19870514, 19870514, DateSlip::None},
      {19870405, 19870504, DateSlip::DayMonthSwapped},
      {19870514, 19870515, DateSlip::OneDigit},
      {19870514, 19970514, DateSlip::OneDigit},        // the year's tens
      {19870514, 19880514, DateSlip::YearOff},
      {19891231, 19901231, DateSlip::YearOff},         // two digits, one year
      {19870514, 19870525, DateSlip::None},            // two digits
      {19870514, 19780514, DateSlip::None},            // digits transposed
      {19870514, 19860513, DateSlip::None},
      {19870514, 0, DateSlip::None},
      {19870230, 19870231, DateSlip::None},            // no real day
      {20000229, 20010229, DateSlip::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlipBetween(c.a, c.b), c.slip) << c.a << " " << c.b;
    EXPECT_EQ(SlipBetween(c.b, c.a), c.slip) << c.b << " " << c.a;
  }
}

TEST(BirthDateSlipsTest, EverySlipOfADateIsOneSlipAwayAndRealAndNotLaterThanToday) {
  const LDate today = 20261218;
  // For 20261201, both 20271201 (a year on) and 20261221 (one digit) lie after today and must be
  // left out; for 20000229, the next year has no such day.
  for (const LDate date : {19870514L, 20000229L, 19050101L, 20261201L, 19991231L}) {
    const std::vector<LDate> slips = SlipsOf(date, today);
    EXPECT_TRUE(std::is_sorted(slips.begin(), slips.end())) << date;
    // Looks at neighbours only, which finds every repeat because the list is sorted.
    EXPECT_EQ(std::adjacent_find(slips.begin(), slips.end()), slips.end()) << date;
    for (const LDate slip : slips) {
      EXPECT_TRUE(IsValidLDate(slip)) << date << " " << slip;
      EXPECT_LE(slip, today);
      EXPECT_GE(slip, 18000101);
      EXPECT_NE(SlipBetween(date, slip), DateSlip::None) << date << " " << slip;
    }
  }
  const std::vector<LDate> slips = SlipsOf(19870405, today);
  for (const LDate expected : {19870504L, 19860405L, 19880405L, 19870406L, 19970405L, 19870505L, 18870405L}) {
    EXPECT_TRUE(std::binary_search(slips.begin(), slips.end(), expected)) << expected;
  }
  EXPECT_LE(slips.size(), 48u);  // the candidate search has room for this many
  EXPECT_TRUE(SlipsOf(0, today).empty());
  EXPECT_TRUE(SlipsOf(19870230, today).empty());
}

}  // namespace
}  // namespace tessel
