/*
 * Checks the month arithmetic behind reporting periods, where a month travels as a year and month
 * pair, as a double such as 2020.05 or as an id such as 202005. The tests start with converting
 * and stepping months, go on to the first and last day of a month and to periods that begin on a
 * chosen day, and end with completed years and ages. Several functions return their results
 * through reference parameters, so the tests preload these or reuse them to see what a call
 * writes.
 */
#include "common/periods.h"

#include <gtest/gtest.h>

namespace {

using var::Date;

// Takes the day first, as the tables below are written, and reorders for fromYmd. With three int
// parameters the compiler cannot notice a swapped day and month.
Date D(int day, int month, int year) {
  return Date::fromYmd(year, month, day);
}

TEST(YearMonth, EveryMonthOfTwoCenturiesSplitsBack) {
  for (std::uint16_t year = 1900; year <= 2100; ++year) {
    for (std::uint16_t month = 1; month <= 12; ++month) {
      std::uint16_t y = 0, m = 0;
      // Most hundredths have no exact binary form, so the double may lie just below the decimal. A
      // split that simply cut off the fraction could then read May as month 4.
      SplitYearMonth(y, m, YearMonthToFloat(year, month));
      ASSERT_EQ(y, year);
      ASSERT_EQ(m, month);
      // The form that callers make from a month id: 202005 × 0.01.
      SplitYearMonth(y, m, (year * 100 + month) * 0.01);
      ASSERT_EQ(y, year);
      ASSERT_EQ(m, month) << year;
      ASSERT_EQ(PeriodFloatToInt(PeriodIntToFloat(year * 100 + month)), year * 100 + month);
    }
  }
  EXPECT_DOUBLE_EQ(YearMonthToFloat(2020, 5), 2020.05);
  EXPECT_DOUBLE_EQ(PeriodIntToFloat(202012), 2020.12);
}

TEST(YearMonth, NextAndPreviousMonth) {
  struct Case {
    std::uint16_t y, m, nextY, nextM;
  };
  // The last case carries the year: December 2020 steps to January 2021, and the step back must
  // borrow it again.
  const Case cases[] = {{2020, 5, 2020, 6}, {2020, 11, 2020, 12}, {2020, 12, 2021, 1}};
  for (const auto& c : cases) {
    std::uint16_t y = c.y, m = c.m;
    IncYearMonth(y, m);
    EXPECT_EQ(y, c.nextY);
    EXPECT_EQ(m, c.nextM);
    // Works on the pair that was just incremented, so it must undo IncYearMonth exactly.
    DecYearMonth(y, m);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
  }
}

TEST(MonthBounds, FirstAndLastDayAcrossLeapYears) {
  struct Case {
    double period;
    Date first, last;
  };
  // 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000 is divisible by 400
  // and has 29.
  const Case cases[] = {
      {2020.01, D(1, 1, 2020), D(31, 1, 2020)},   {2020.02, D(1, 2, 2020), D(29, 2, 2020)},
      {2021.02, D(1, 2, 2021), D(28, 2, 2021)},   {1900.02, D(1, 2, 1900), D(28, 2, 1900)},
      {2000.02, D(1, 2, 2000), D(29, 2, 2000)},   {2020.04, D(1, 4, 2020), D(30, 4, 2020)},
      {2020.12, D(1, 12, 2020), D(31, 12, 2020)},
  };
  for (const auto& c : cases) {
    Date first, last;
    MonthBounds(first, last, c.period);
    EXPECT_EQ(first, c.first) << c.period;
    EXPECT_EQ(last, c.last) << c.period;
  }
  Date first, last;
  // Months 13 and 0 fit the number format but name no month. MonthBounds throws for them, while
  // PeriodToDates below returns false with a text.
  EXPECT_THROW(MonthBounds(first, last, 2020.13), var::VariantError);
  EXPECT_THROW(MonthBounds(first, last, 2020.00), var::VariantError);
}

TEST(PeriodToDates, FromFirstMonthToLastMonth) {
  Date begin, end;
  std::string error = "old";
  EXPECT_TRUE(PeriodToDates(begin, end, error, 2019.11, 2020.02));
  EXPECT_EQ(begin, D(1, 11, 2019));
  EXPECT_EQ(end, D(29, 2, 2020));
  EXPECT_FALSE(PeriodToDates(begin, end, error, 2020.01, 2020.13));
  EXPECT_FALSE(error.empty());
  // The text must contain the Russian for "does not exist", so a message about something else does
  // not pass.
  EXPECT_NE(error.find("не существует"), std::string::npos) << error;
}

// One call of PeriodDates: the day a period starts on, the mode that picks the month it starts in,
// the first and last month, and the expected dates, both inclusive.
struct PeriodDatesCase {
  const char* name;
  int day, mode;
  double first, last;
  Date begin, end;
};

TEST(PeriodDates, ReportingPeriods) {
  // In mode 0 a period ends the day before its start day in the month after the last one: day 26
  // for May 2020 gives 26 May to 25 June. Mode 1 moves both ends one month back, to 26 April and
  // 25 May. Mode 2 ignores the day.
  const PeriodDatesCase cases[] = {
      {"DayOneModeZeroIsTheCalendarMonth", 1, 0, 2020.05, 2020.05, D(1, 5, 2020), D(31, 5, 2020)},
      {"ModeZeroRunsIntoTheNextMonth", 26, 0, 2020.05, 2020.05, D(26, 5, 2020), D(25, 6, 2020)},
      {"ModeZeroOverTwoMonths", 26, 0, 2020.05, 2020.06, D(26, 5, 2020), D(25, 7, 2020)},
      {"ModeZeroOverTheNewYear", 15, 0, 2020.12, 2020.12, D(15, 12, 2020), D(14, 1, 2021)},
      {"ModeOneStartsTheMonthBefore", 26, 1, 2020.05, 2020.05, D(26, 4, 2020), D(25, 5, 2020)},
      {"ModeOneOverTheNewYear", 26, 1, 2020.01, 2020.01, D(26, 12, 2019), D(25, 1, 2020)},
      {"ModeOneDayOne", 1, 1, 2020.03, 2020.03, D(1, 2, 2020), D(29, 2, 2020)},
      {"OtherModesAreCalendarMonths", 26, 2, 2020.02, 2020.03, D(1, 2, 2020), D(31, 3, 2020)},
      {"ThirtiethInMarchIsFine", 30, 0, 2020.03, 2020.03, D(30, 3, 2020), D(29, 4, 2020)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Date begin, end;
    // Success must also clear a text left by an earlier call.
    std::string error = "old";
    EXPECT_TRUE(PeriodDates(c.day, c.mode, begin, c.first, c.last, end, error));
    EXPECT_EQ(begin, c.begin);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(error, "");
  }
}

// A day that a month lacks fails; what was computed before the failure stays, the rest is today.
TEST(PeriodDates, DayMissingInAMonthFails) {
  const Date today = Date::today();
  Date begin, end;
  std::string error;
  // The start itself would be 30 February, so neither date gets computed.
  EXPECT_FALSE(PeriodDates(30, 0, begin, 2020.02, 2020.02, end, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(begin, today);
  EXPECT_EQ(end, today);

  // The start, 30 January, exists; the end is derived from 30 February and fails.
  EXPECT_FALSE(PeriodDates(30, 0, begin, 2020.01, 2020.01, end, error));  // 30 February
  EXPECT_EQ(begin, D(30, 1, 2020));
  EXPECT_EQ(end, today);

  EXPECT_FALSE(PeriodDates(31, 1, begin, 2020.05, 2020.05, end, error));  // 31 April
  EXPECT_FALSE(PeriodDates(0, 0, begin, 2020.05, 2020.05, end, error));
}

TEST(FullYearsBetween, CompletedYears) {
  struct Case {
    const char* name;
    Date from, to;
    std::uint16_t years;
  };
  // A year counts once its month and day are reached. From 29 February 2000, 28 February 2001 is
  // still 0 years and 1 March 2001 is 1.
  const Case cases[] = {
      {"DayBeforeBirthday", D(10, 5, 2000), D(9, 5, 2010), 9},
      {"Birthday", D(10, 5, 2000), D(10, 5, 2010), 10},
      {"MonthBefore", D(10, 5, 2000), D(30, 4, 2010), 9},
      {"MonthAfter", D(10, 5, 2000), D(1, 6, 2010), 10},
      {"SameDay", D(10, 5, 2000), D(10, 5, 2000), 0},
      {"SameYear", D(1, 1, 2000), D(31, 12, 2000), 0},
      {"NewYearsEve", D(31, 12, 1999), D(1, 1, 2000), 0},
      {"LeapDayNotYetInCommonYear", D(29, 2, 2000), D(28, 2, 2001), 0},
      {"LeapDayAfterFebruary", D(29, 2, 2000), D(1, 3, 2001), 1},
      {"LeapDayToLeapDay", D(29, 2, 2000), D(29, 2, 2004), 4},
      {"LeapDayDayBefore", D(29, 2, 2000), D(28, 2, 2004), 3},
      {"Century", D(1, 1, 1900), D(1, 1, 2000), 100},
      // A second date before the first: no wrap to 65535.
      {"Reversed", D(10, 5, 2010), D(10, 5, 2000), 0},
      {"ReversedByADay", D(11, 5, 2000), D(10, 5, 2000), 0},
      {"ReversedOverYears", D(1, 1, 2020), D(31, 12, 1950), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FullYearsBetween(c.from, c.to), c.years) << c.name;
}

TEST(AgeYearMonth, YearsAndMonths) {
  struct Case {
    const char* name;
    Date from, to;
    double age;  // compared exactly: rounded to two decimals
  };
  // Years stand before the point and months in the hundredths, so 9.10 is nine years and ten
  // months. From 10 May 2000 to 1 May 2010 the tenth year is not complete, which gives 9.11.
  const Case cases[] = {
      {"EarlierMonth", D(10, 5, 2000), D(1, 3, 2010), 9.10},
      {"SameMonthEarlierDay", D(10, 5, 2000), D(1, 5, 2010), 9.11},
      {"LaterMonth", D(10, 5, 2000), D(5, 7, 2010), 10.02},
      {"Birthday", D(10, 5, 2000), D(10, 5, 2010), 10},
      {"SameDay", D(10, 5, 2000), D(10, 5, 2000), 0},
      // Days count only when the months are equal: 26 days read as one month.
      {"DaysIgnoredInOtherMonths", D(10, 5, 2000), D(5, 6, 2000), 0.01},
      {"ElevenMonths", D(10, 5, 2000), D(9, 5, 2001), 0.11},
      {"LeapDay", D(29, 2, 2000), D(28, 2, 2001), 0.11},
      {"LeapDayNextMonth", D(29, 2, 2000), D(1, 3, 2001), 1.01},
      {"Newborn", D(1, 12, 2019), D(31, 12, 2019), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeYearMonth(c.from, c.to), c.age) << c.name;
}

TEST(ExtractYear, OfADate) {
  EXPECT_EQ(ExtractYear(D(31, 12, 1999)), 1999);
  // Day number 0 falls in 1899, so a zero date still yields a year.
  EXPECT_EQ(ExtractYear(Date{0}), 1899);
}

}  // namespace
