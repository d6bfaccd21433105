// Months, periods, dates and ages.
//
// A period is a month in one of two forms: the integer year × 100 + month (202005, as the
// registry's month ids and the host's parameter block hold it) and the floating value
// year + month / 100 (2020.05) that the period routines take.
//
//   var::Date first, last;
//   MonthBounds(first, last, 2020.02);         // 01.02.2020 .. 29.02.2020
//   FullYearsBetween(birth, today);            // completed years, 0 when `to` is before `from`
//   AgeYearMonth(birth, today);                // 9.11: nine years and eleven months
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

// year + month / 100.
double YearMonthToFloat(std::uint16_t year, std::uint16_t month);
// The year and the month of a period written year + month / 100.
void SplitYearMonth(std::uint16_t& year, std::uint16_t& month, double period);
// The next month (December is followed by January of the next year) and the previous one.
void IncYearMonth(std::uint16_t& year, std::uint16_t& month);
void DecYearMonth(std::uint16_t& year, std::uint16_t& month);

// The integer form (year × 100 + month) and the floating form of a period.
double PeriodIntToFloat(std::int32_t period);
std::int32_t PeriodFloatToInt(double period);

// The first and the last day of the period's month; throws var::VariantError for a month
// outside 1..12.
void MonthBounds(var::Date& firstDay, var::Date& lastDay, double period);

// begin = the first day of the first period's month, end = the last day of the last one.
// False with the failure's message in `errorText` (a period whose month does not exist).
// Never throws.
bool PeriodToDates(var::Date& begin, var::Date& end, std::string& errorText, double firstPeriod,
                   double lastPeriod);

// The clinic's reporting period from its first day of a month (`day`) and its mode:
//   0: from `day` of the first period's month to the day before `day` of the month after the last;
//   1: from `day` of the month before the first period to the day before `day` of the last one;
//   other: the calendar months, as PeriodToDates.
// Both dates start as today. A day missing in a month (30 in February) is false with the
// message in `errorText`. Never throws.
bool PeriodDates(int day, int mode, var::Date& begin, double firstPeriod, double lastPeriod,
                 var::Date& end, std::string& errorText);

// Completed years from `from` to `to`; 0 when `to` lies before `from`.
std::uint16_t FullYearsBetween(var::Date from, var::Date to);

// The age as years + months / 100 (9.11), rounded to two decimals. Days count only when the
// months of both dates are equal.
double AgeYearMonth(var::Date from, var::Date to);

int ExtractYear(var::Date date);
