/*
 * Feeds lists of date ranges to CheckDateRanges and compares its verdict and its exact error text,
 * from a table for the ordinary cases and in a separate test for an end that is no date. The
 * ranges are built by two short helpers whose default year is 2020, a leap year, so 29 February is
 * the last day before a range that starts on 1 March.
 */
#include "common/date_ranges.h"

#include <gtest/gtest.h>

namespace {

using var::Date;
using var::Variant;

Date D(int day, int month, int year = 2020) {
  return Date::fromYmd(year, month, day);
}
// A null end, the default, makes an open range. The end is a Variant, so it can also carry text
// that is no date.
TDtBegDtEnd R(Date begin, Variant end = {}) {
  return TDtBegDtEnd{begin, end};
}

struct RangesCase {
  const char* name;
  std::vector<TDtBegDtEnd> ranges;
  bool ok;
  const char* error;
};

TEST(CheckDateRanges, Table) {
  // The two overlap rows hold the same ranges in opposite order, and the later range in the list
  // is the one reported: 15.01 as a begin inside 01.01 - 31.01, or 31.01 as an end inside 15.01 -
  // 20.02.
  const RangesCase cases[] = {
      {"Empty", {}, true, ""},
      {"OneClosed", {R(D(1, 1), D(31, 1))}, true, ""},
      {"OneOpen", {R(D(1, 1))}, true, ""},
      {"Consecutive", {R(D(1, 1), D(31, 1)), R(D(1, 2), D(29, 2)), R(D(1, 3))}, true, ""},
      {"ConsecutiveInAnyOrder", {R(D(1, 3)), R(D(1, 2), D(29, 2)), R(D(1, 1), D(31, 1))}, true, ""},

      {"DuplicateBegin",
       {R(D(1, 1), D(31, 1)), R(D(1, 1))},
       false,
       "Дубликат начальной даты: 01.01.2020"},
      // Each outer range replaces the text; the last one found is reported.
      {"Overlap",
       {R(D(1, 1), D(31, 1)), R(D(15, 1), D(20, 2))},
       false,
       "Дата нач: 15.01.2020 пересекается с датами: 01.01.2020 - 31.01.2020"},
      {"OverlapOtherOrder",
       {R(D(15, 1), D(20, 2)), R(D(1, 1), D(31, 1))},
       false,
       "Дата кон: 31.01.2020 пересекается с датами: 15.01.2020 - 20.02.2020"},
      {"SharedLastDay",
       {R(D(1, 1), D(31, 1)), R(D(31, 1), D(29, 2))},
       false,
       "Дата нач: 31.01.2020 пересекается с датами: 01.01.2020 - 31.01.2020"},
      {"Nested",
       {R(D(1, 1), D(31, 12)), R(D(1, 3), D(31, 3))},
       false,
       "Дата нач: 01.03.2020 пересекается с датами: 01.01.2020 - 31.12.2020"},
      {"OpenInsideClosed",
       {R(D(1, 1), D(31, 3)), R(D(1, 2))},
       false,
       "Дата нач: 01.02.2020 пересекается с датами: 01.01.2020 - 31.03.2020"},

      {"TwoOpen", {R(D(1, 1)), R(D(1, 2))}, false, "Количество открытых периодов равно: 2"},
      {"ThreeOpen",
       {R(D(1, 1)), R(D(1, 2)), R(D(1, 3))},
       false,
       "Количество открытых периодов равно: 3"},
      // A conflict wins over the count of open ranges.
      {"ConflictAndTwoOpen",
       {R(D(1, 1)), R(D(1, 1)), R(D(1, 3))},
       false,
       "Дубликат начальной даты: 01.01.2020"},
      // An open range is compared by its begin only, so one that begins before a closed range
      // does not conflict with it.
      {"OpenBeforeClosedIsAccepted", {R(D(1, 1)), R(D(1, 2), D(29, 2))}, true, ""},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that an accepted list has to clear the text, not merely leave it alone.
    std::string error = "old";
    EXPECT_EQ(CheckDateRanges(c.ranges, error), c.ok) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(CheckDateRanges, EndThatIsNoDateFailsWithoutThrowing) {
  std::string error;
  std::vector<TDtBegDtEnd> ranges{R(D(1, 1), "когда-нибудь"), R(D(1, 2), D(29, 2))};
  EXPECT_FALSE(CheckDateRanges(ranges, error));
  EXPECT_NE(error.find("когда-нибудь"), std::string::npos) << error;
}

TEST(CheckDateRanges, BeginDefaultsToToday) {
  TDtBegDtEnd range;
  EXPECT_EQ(range.DtBeg, Date::today());
  EXPECT_TRUE(range.DtEnd.isNull());
}

}  // namespace
