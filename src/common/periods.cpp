/*
 * Turns months written as year.month numbers (2025.07) or as integers (202507) into date ranges,
 * and measures the time between two dates. A period is first split into year and month; a range's
 * end is then found by stepping back one day from the day after it. The routines with an error
 * text turn an exception into false and its message, while MonthBounds lets it through.
 */
#include "common/periods.h"

#include <cmath>
#include <exception>

#include "common/rounding.h"

double YearMonthToFloat(std::uint16_t year, std::uint16_t month) {
  return year + month / 100.0;
}

void SplitYearMonth(std::uint16_t& year, std::uint16_t& month, double period) {
  double whole = std::trunc(period);
  year = static_cast<std::uint16_t>(RoundHalfEven(whole));
  // The fraction is inexact in binary, so 2025.07 may leave slightly less than 7 here; truncating
  // could give month 6.
  month = static_cast<std::uint16_t>(RoundHalfEven((period - whole) * 100));
}

void IncYearMonth(std::uint16_t& year, std::uint16_t& month) {
  if (month >= 12) {
    month = 1;
    ++year;
  } else {
    ++month;
  }
}

void DecYearMonth(std::uint16_t& year, std::uint16_t& month) {
  if (month <= 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
}

double PeriodIntToFloat(std::int32_t period) {
  return YearMonthToFloat(static_cast<std::uint16_t>(period / 100),
                          static_cast<std::uint16_t>(period % 100));
}

std::int32_t PeriodFloatToInt(double period) {
  std::uint16_t year, month;
  SplitYearMonth(year, month, period);
  // The uint16_t year is promoted to int, so 202500 does not wrap at 65535.
  return year * 100 + month;
}

namespace {

var::Date dayOf(std::uint16_t year, std::uint16_t month, int day) {
  return var::Date::fromYmd(year, month, day);
}

var::Date lastDayOf(std::uint16_t year, std::uint16_t month) {
  // The parameters are copies, so the caller's month stays put. December 2025 becomes January
  // 2026, and the day before its first is 31 December.
  IncYearMonth(year, month);
  var::Date next = dayOf(year, month, 1);
  return var::Date{next.days - 1};
}

}  // namespace

void MonthBounds(var::Date& firstDay, var::Date& lastDay, double period) {
  std::uint16_t year, month;
  SplitYearMonth(year, month, period);
  firstDay = dayOf(year, month, 1);
  lastDay = lastDayOf(year, month);
}

bool PeriodToDates(var::Date& begin, var::Date& end, std::string& errorText, double firstPeriod,
                   double lastPeriod) {
  try {
    // Takes the unneeded half of each month: 2025.01 and 2025.03 give 1 January to 31 March.
    var::Date ignored;
    MonthBounds(begin, ignored, firstPeriod);
    MonthBounds(ignored, end, lastPeriod);
    return true;
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

bool PeriodDates(int day, int mode, var::Date& begin, double firstPeriod, double lastPeriod,
                 var::Date& end, std::string& errorText) {
  begin = end = var::Date::today();
  errorText.clear();
  try {
    std::uint16_t y1, m1, y2, m2;
    SplitYearMonth(y1, m1, firstPeriod);
    SplitYearMonth(y2, m2, lastPeriod);
    switch (mode) {
      // Day 15 with both periods 2025.03 gives 15 March to 14 April.
      case 0:
        begin = dayOf(y1, m1, day);
        IncYearMonth(y2, m2);
        end = var::Date{dayOf(y2, m2, day).days - 1};
        return true;
      // The same input one month earlier: 15 February to 14 March.
      case 1:
        DecYearMonth(y1, m1);
        begin = dayOf(y1, m1, day);
        end = var::Date{dayOf(y2, m2, day).days - 1};
        return true;
      default:
        return PeriodToDates(begin, end, errorText, firstPeriod, lastPeriod);
    }
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

std::uint16_t FullYearsBetween(var::Date from, var::Date to) {
  // Unsigned years: a second date before the first would wrap to 65535.
  if (to <= from) return 0;
  int y1, m1, d1, y2, m2, d2;
  from.toYmd(y1, m1, d1);
  to.toYmd(y2, m2, d2);
  int years = y2 - y1;
  // The last year counts only once its anniversary is reached: 15 May 2000 to 14 May 2020 gives
  // 19.
  if (m2 < m1 || (m2 == m1 && d2 < d1)) --years;
  return static_cast<std::uint16_t>(years < 0 ? 0 : years);
}

double AgeYearMonth(var::Date from, var::Date to) {
  int y1, m1, d1, y2, m2, d2;
  from.toYmd(y1, m1, d1);
  to.toYmd(y2, m2, d2);
  if (m2 < m1) {
    --y2;
    m2 += 12;
  } else if (m2 == m1 && d2 < d1) {
    // Borrows a year as eleven full months: 20 May 2020 to 10 May 2025 becomes 2024.16 - 2020.05 =
    // 4.11, four years and eleven months.
    --y2;
    m2 += 11;
  }
  double later = RoundHalfUp(2, y2 + m2 / 100.0);
  double earlier = RoundHalfUp(2, y1 + m1 / 100.0);
  // Rounds again because the subtraction can leave a binary remainder beyond the two month digits.
  return RoundHalfUp(2, later - earlier);
}

int ExtractYear(var::Date date) {
  return date.year();
}
