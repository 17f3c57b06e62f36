#include "identity/review/birth_date_slips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tessel {
namespace {

TEST(BirthDateSlipsTest, TheSlipBetweenTwoDates) {
  struct Case {
    LDate a, b;
    DateSlip slip;
  };
  const Case cases[] = {
      {19870514, 19870514, DateSlip::None},
      {19870405, 19870504, DateSlip::DayMonthSwapped},
      {19870514, 19870515, DateSlip::OneDigit},
      {19870514, 19970514, DateSlip::OneDigit},        // the year's tens
      {19870514, 19880514, DateSlip::YearOff},
      {19891231, 19901231, DateSlip::YearOff},         // two digits, one year
      {19870514, 19870525, DateSlip::None},            // two digits
      {19870514, 19780514, DateSlip::DigitsSwapped},   // neighbours swapped
      {19960094, 19960904, DateSlip::DigitsSwapped},
      {19870514, 19870541, DateSlip::DigitsSwapped},
      {19870514, 19870415, DateSlip::None},            // neither neighbours nor day and month
      {19870514, 19860513, DateSlip::None},
      {19870514, 0, DateSlip::None},
      {19870230, 19870231, DateSlip::OneDigit},        // no real day, still a slip
      {19450493, 19450403, DateSlip::OneDigit},
      {20000229, 20010229, DateSlip::YearOff},
      {19870514, 1987051, DateSlip::None},             // not eight digits
      {17991231, 17991221, DateSlip::OneDigit},        // before 1800, still eight digits
      {19650410, 16950410, DateSlip::DigitsSwapped},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlipBetween(c.a, c.b), c.slip) << c.a << " " << c.b;
    EXPECT_EQ(SlipBetween(c.b, c.a), c.slip) << c.b << " " << c.a;
  }
}

TEST(BirthDateSlipsTest, TwoSlipsOfTheDigits) {
  struct Case {
    LDate a, b;
    bool two;
  };
  const Case cases[] = {
      {19870514, 19870525, true},    // two digits off
      {19870514, 19780524, true},    // neighbours swapped and a digit off
      {19870514, 19780541, true},    // two pairs of neighbours swapped
      {19870514, 19875104, true},    // two overlapping swaps: three digits turned
      {19870514, 19870515, false},   // one slip
      {19870514, 19870514, false},
      {19870514, 19871405, false},   // day and month swapped is one slip
      {19870514, 19870415, true},    // two digits off, no swap of day and month
      {19870514, 19860623, false},   // four digits off
      {19870514, 19780625, false},   // a swap and two digits
      {19870514, 1987051, false},    // not eight digits
      {19870514, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TwoDigitSlipsBetween(c.a, c.b), c.two) << c.a << " " << c.b;
    EXPECT_EQ(TwoDigitSlipsBetween(c.b, c.a), c.two) << c.b << " " << c.a;
  }
}

TEST(BirthDateSlipsTest, EverySlipOfADateIsOneSlipAwayAndNotLaterThanToday) {
  const LDate today = 20261218;
  for (const LDate date : {19870514L, 20000229L, 19050101L, 20261201L, 19991231L, 19450493L}) {
    const std::vector<LDate> slips = SlipsOf(date, today);
    EXPECT_TRUE(std::is_sorted(slips.begin(), slips.end())) << date;
    EXPECT_EQ(std::adjacent_find(slips.begin(), slips.end()), slips.end()) << date;
    for (const LDate slip : slips) {
      EXPECT_LE(slip, today);
      EXPECT_GE(slip, 18000101);
      EXPECT_NE(SlipBetween(date, slip), DateSlip::None) << date << " " << slip;
    }
  }
  const std::vector<LDate> slips = SlipsOf(19870405, today);
  for (const LDate expected : {19870504L, 19860405L, 19880405L, 19870406L, 19970405L, 19870505L, 18870405L,
                               19870450L, 19780405L}) {
    EXPECT_TRUE(std::binary_search(slips.begin(), slips.end(), expected)) << expected;
  }
  EXPECT_TRUE(SlipsOf(0, today).empty());
  EXPECT_TRUE(SlipsOf(1987040, today).empty());
}

// Every eight-digit date from 1800 to today is tried: each slip is listed,
// in its own list, and nothing else.
TEST(BirthDateSlipsTest, EverySlipIsListedAndThoseToOtherYearsApart) {
  const LDate today = 20261218;
  struct Case {
    LDate date;
    std::vector<LDate> otherYears;  // empty: not written out
  };
  const Case cases[] = {
      {19870405, {18870405, 18970405, 19070405, 19170405, 19270405, 19370405, 19470405, 19570405, 19670405,
                  19770405, 19780405, 19800405, 19807405, 19810405, 19820405, 19830405, 19840405, 19850405,
                  19860405, 19880405, 19890405, 19970405}},
      {20000229, {19990229, 20010229, 20020229, 20030229, 20040229, 20050229, 20060229, 20070229, 20080229,
                  20090229, 20100229, 20200229}},  // 29 February: a slip need not be a real day
      {19891231, {}},                               // one year on is another decade
      {18000101, {}},                               // none before 1800
      {20261219, {}},                               // after today
      {20250101, {}},
      {19870230, {}},                               // no real day
      {17991231, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    std::vector<LDate> every, otherYears;
    for (LDate d = 18000101; d <= today; ++d) {
      if (SlipBetween(c.date, d) == DateSlip::None) continue;
      every.push_back(d);
      if (d / 10000 != c.date / 10000) otherYears.push_back(d);
    }
    EXPECT_EQ(SlipsOf(c.date, today), every) << c.date;
    EXPECT_EQ(SlipsToOtherYears(c.date, today), otherYears) << c.date;
    if (!c.otherYears.empty()) {
      EXPECT_EQ(SlipsToOtherYears(c.date, today), c.otherYears) << c.date;
    }
  }
}

}  // namespace
}  // namespace tessel
