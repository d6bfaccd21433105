// The rules of the course loaders that need no database: the billed days of a course, the
// segments of a psychiatric course and the months that bill them, the written diagnosis codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calc/loaders/source_rules.h"
#include "calc_fixture.h"

namespace calctest {
namespace {

std::string Texts(const std::vector<var::Date>& days) {
  std::string out;
  for (const var::Date& d : days) out += d.text().substr(0, 5) + " ";
  return out;
}

// Days of a course billed when it ends (selection code 2) --------------------------------------

struct ClosedCase {
  const char* name;
  var::Date beg;
  std::optional<var::Date> end;
  var::Variant flag;  // USLGRP_FIRST_LAST_ONE_DAY
  bool dtSel;
  std::vector<var::Date> chosen;
  int days;
  var::Date first, periodEnd;
};

const ClosedCase kClosedCases[] = {
    // First and last day count as two unless the group says they are one (1 or Null).
    {"TwoEndsCountTwice", D(1), D(10), 0, false, {}, 10, D(1), D(10)},
    {"FlagOneCountsOnce", D(1), D(10), 1, false, {}, 9, D(1), D(10)},
    {"NullFlagCountsOnce", D(1), D(10), {}, false, {}, 9, D(1), D(10)},

    // A same-day course is one day whatever the flag.
    {"SameDayFlagOne", D(5), D(5), 1, false, {}, 1, D(5), D(5)},
    {"SameDayFlagZero", D(5), D(5), 0, false, {}, 1, D(5), D(5)},

    // An end before the begin bills nothing.
    {"EndBeforeBegin", D(10), D(5), 1, false, {}, 0, D(10), D(5)},

    // Chosen days replace the count, in date order; none gives nothing.
    {"ChosenDays", D(1), D(20), 0, true, {D(12), D(3), D(7)}, 3, D(3), D(20)},
    {"NoChosenDays", D(1), D(20), 0, true, {}, 0, D(1), D(20)},

    // A course pinned to the kind while still open ends at the kind's end.
    {"OpenPinnedEndsAtKindEnd", D(25), std::nullopt, 0, false, {}, 7, D(25), D(31)},
};

class ClosedCourseDaysTest : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedCourseDaysTest, Days) {
  const ClosedCase& c = GetParam();
  const TCourseDays days = ClosedCourseDays(c.beg, c.end, D(31), c.flag, c.dtSel, c.chosen);
  ASSERT_EQ(days.Days.size(), static_cast<std::size_t>(c.days)) << Texts(days.Days);
  if (c.days > 0) {
    EXPECT_EQ(days.Days.front(), c.first);
    for (std::size_t i = 1; i < days.Days.size(); ++i) EXPECT_LT(days.Days[i - 1], days.Days[i]);
  }
  EXPECT_EQ(days.PeriodBeg, c.beg);
  EXPECT_EQ(days.PeriodEnd, c.periodEnd);
  EXPECT_FALSE(days.CutAtKindEnd);
}

INSTANTIATE_TEST_SUITE_P(Rules, ClosedCourseDaysTest, testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string{info.param.name}; });

// Days of a running course in a March kind (selection code 5) ----------------------------------

struct RunningCase {
  const char* name;
  var::Date beg;
  std::optional<var::Date> end;
  var::Variant flag;
  int days;
  var::Date periodBeg, periodEnd;
  bool cut;
};

const RunningCase kRunningCases[] = {
    // Still running at the month's end: from the 1st to the 31st and one day more.
    {"FromFebruaryStillOpen", D(20, 2), std::nullopt, 1, 31, D(1), D(31), true},
    {"FromFebruaryEndsInApril", D(20, 2), D(5, 4), 1, 31, D(1), D(31), true},

    // Ends within the month: the flag decides, a Null flag counting as two ends.
    {"EndsInMonthFlagOne", D(20, 2), D(10), 1, 9, D(1), D(10), false},
    {"EndsInMonthFlagZero", D(20, 2), D(10), 0, 10, D(1), D(10), false},
    {"EndsInMonthNullFlag", D(20, 2), D(10), {}, 10, D(1), D(10), false},
    {"WithinMonth", D(3), D(5), 1, 2, D(3), D(5), false},
    {"SameDayInMonth", D(3), D(3), 1, 1, D(3), D(3), false},

    // Begins in the month and still runs.
    {"BeginsInMonthOpen", D(30), std::nullopt, 1, 2, D(30), D(31), true},
};

class RunningCourseDaysTest : public testing::TestWithParam<RunningCase> {};

TEST_P(RunningCourseDaysTest, Days) {
  const RunningCase& c = GetParam();
  const TCourseDays days = RunningCourseDays(c.beg, c.end, D(1), D(31), c.flag);
  ASSERT_EQ(days.Days.size(), static_cast<std::size_t>(c.days)) << Texts(days.Days);
  EXPECT_EQ(days.Days.front(), c.periodBeg);
  EXPECT_EQ(days.PeriodBeg, c.periodBeg);
  EXPECT_EQ(days.PeriodEnd, c.periodEnd);
  EXPECT_EQ(days.CutAtKindEnd, c.cut);
}

INSTANTIATE_TEST_SUITE_P(Rules, RunningCourseDaysTest, testing::ValuesIn(kRunningCases),
                         [](const auto& info) { return std::string{info.param.name}; });

// Segments of a psychiatric course -----------------------------------------------------------

// The OMS kinds of 2024, one a month, by REEHD_ID.
std::vector<TReeHdItmRec> Months2024() {
  std::vector<TReeHdItmRec> list;
  for (int m = 1; m <= 12; ++m) {
    const var::Date beg = D(1, m);
    const var::Date next = m == 12 ? var::Date::fromYmd(2025, 1, 1) : D(1, m + 1);
    list.push_back({202400 + m, beg, var::Date{next.days - 1}});
  }
  return list;
}

TPsychKind Kind(int month) {
  const TReeHdItmRec rec = Months2024()[static_cast<std::size_t>(month - 1)];
  return TPsychKind{rec.ReeHdID, rec.DtEnd, rec.DtBeg, rec.DtEnd, false};
}

// One expected segment: begin, end, days, result (109 or the course's 7), month that bills it.
struct Seg {
  var::Date beg, end;
  int days;
  int result;
  int reeHd;
};

struct SegmentCase {
  const char* name;
  var::Date beg;
  std::optional<var::Date> end;
  int kindMonth;
  std::vector<Seg> segments;
};

const SegmentCase kSegmentCases[] = {
    // At most 45 days: one segment with the course's result, in the month holding its end.
    {"ThirtyDays", D(1, 1), D(31, 1), 1, {{D(1, 1), D(31, 1), 30, 7, 202401}}},
    {"FortyFiveNotCut", D(1, 1), D(15, 2), 2, {{D(1, 1), D(15, 2), 45, 7, 202402}}},
    // ...and in no other month, also while it was running then.
    {"ShortCourseNotInEarlierMonth", D(20, 1), D(10, 2), 1, {{D(20, 1), D(10, 2), 21, 7, -1}}},

    // More than 45 days: 30-day segments with result 109 and a closing one without a day added.
    {"FortySixCut",
     D(1, 1),
     D(16, 2),
     2,
     {{D(1, 1), D(30, 1), 30, 109, 202402}, {D(31, 1), D(16, 2), 16, 7, 202402}}},
    {"SeventyFourInALeapYear",
     D(1, 1),
     D(15, 3),
     3,
     {{D(1, 1), D(30, 1), 30, 109, 202402},
      {D(31, 1), D(29, 2), 30, 109, 202402},
      {D(1, 3), D(15, 3), 14, 7, 202403}}},
    {"SixtyClosingOfNoDays",
     D(1, 1),
     D(1, 3),
     3,
     {{D(1, 1), D(30, 1), 30, 109, 202402},
      {D(31, 1), D(29, 2), 30, 109, 202402},
      {D(1, 3), D(1, 3), 0, 7, 202403}}},

    // Open: measured to the kind's end; only full segments, none at 45 days or less.
    {"OpenFortyDays", D(21, 2), std::nullopt, 3, {}},
    {"OpenHundredDays",
     D(22, 12, 2023),
     std::nullopt,
     3,
     {{D(22, 12, 2023), D(20, 1), 30, 109, 202402},
      {D(21, 1), D(19, 2), 30, 109, 202402},
      {D(20, 2), D(20, 3), 30, 109, 202403}}},
};

class PsychSegmentsTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(PsychSegmentsTest, Segments) {
  const SegmentCase& c = GetParam();
  const std::vector<TPrsCsSegm> segments =
      PsychSegments({c.beg, c.end, var::Variant{7}}, Kind(c.kindMonth), Months2024());
  ASSERT_EQ(segments.size(), c.segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const TPrsCsSegm& s = segments[i];
    const Seg& e = c.segments[i];
    EXPECT_EQ(s.Number, static_cast<int>(i + 1));
    EXPECT_EQ(s.CourseBeg, c.beg);
    EXPECT_EQ(s.SegBeg.text(), e.beg.text());
    EXPECT_EQ(s.SegEnd.text(), e.end.text());
    EXPECT_EQ(s.Days, e.days);
    EXPECT_EQ(s.RsltObrID.asInt(), e.result);
    EXPECT_EQ(s.ReeHdID, e.reeHd);
    EXPECT_EQ(SegmentDays(s).size(), static_cast<std::size_t>(e.days == 0 ? 1 : e.days));
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, PsychSegmentsTest, testing::ValuesIn(kSegmentCases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(PsychSegments, PinnedShortCourseIsBilledInItsKind) {
  TPsychKind kind = Kind(3);
  kind.Pinned = true;
  const auto segments = PsychSegments({D(1, 1), D(20, 1), {}}, kind, Months2024());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].ReeHdID, 202403);
}

TEST(PsychSegments, FindBreakTakesTheFirstQualifyingKindInListOrder) {
  TPrsCsSegm s;
  s.CourseBeg = D(1, 1);
  s.SegEnd = D(30, 1);
  // January ends on the segment's end but only 31 days after the course began; March is listed
  // before February and wins.
  s.FindBreak(
      {{202401, D(1, 1), D(31, 1)}, {202403, D(1, 3), D(31, 3)}, {202402, D(1, 2), D(29, 2)}});
  EXPECT_EQ(s.ReeHdID, 202403);

  TPrsCsSegm none;
  none.CourseBeg = D(1, 1);
  none.SegEnd = D(30, 4);
  none.FindBreak({Months2024()[0]});
  EXPECT_EQ(none.ReeHdID, -1);
}

// Diagnosis codes ------------------------------------------------------------------------------

TEST(DiagnosisSet, FourCharacterCodesGetAPoint) {
  EXPECT_EQ(DiagnosisWithPoint("F200"), "F20.0");
  EXPECT_EQ(DiagnosisWithPoint("F20"), "F20");
  EXPECT_TRUE(DiagnosisSet({}).isNull());
  EXPECT_EQ(DiagnosisSet({"F200", "I10"}).text(), "F20.0, I10");
}

}  // namespace
}  // namespace calctest
