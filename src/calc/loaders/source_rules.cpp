/*
 * Works out billing days and psychiatric segments by plain date arithmetic, and writes diagnosis
 * codes. Both course functions settle the period first, then take the difference of its dates plus
 * an optional extra day and pass it through Billed to DaysFrom, which lists consecutive dates.
 * PsychSegments stores dates and a count, and SegmentDays later expands a segment through the same
 * two helpers.
 */
#include "calc/loaders/source_rules.h"

#include <algorithm>

#include "common/texts.h"

namespace {

var::Date Plus(var::Date date, int days) {
  return var::Date{date.days + days};
}

std::vector<var::Date> DaysFrom(var::Date from, int count) {
  std::vector<var::Date> days;
  for (int i = 0; i < count; ++i) days.push_back(Plus(from, i));
  return days;
}

// A count of 0 is billed as one day; a negative one (end before begin) as none.
int Billed(int count) {
  return count == 0 ? 1 : std::max(count, 0);
}

bool Is(const var::Variant& v, std::int64_t value) {
  return !v.isNull() && v.asInt() == value;
}

}  // namespace

TCourseDays ClosedCourseDays(var::Date beg, std::optional<var::Date> end, var::Date kindEnd,
                             const var::Variant& firstLastOneDay, bool dtSel,
                             const std::vector<var::Date>& chosen) {
  TCourseDays result;
  result.PeriodBeg = beg;
  result.PeriodEnd = end.value_or(kindEnd);
  if (dtSel) {
    result.Days = chosen;
    std::sort(result.Days.begin(), result.Days.end());
    return result;
  }
  // Null counts as 1 here, whereas RunningCourseDays adds a day for Null. From the 1st to the 5th,
  // flag 1 gives four days, the 1st to the 4th, and flag 0 gives five.
  const int extra = firstLastOneDay.isNull() || Is(firstLastOneDay, 1) ? 0 : 1;
  result.Days = DaysFrom(beg, Billed(result.PeriodEnd.days - beg.days + extra));
  return result;
}

TCourseDays RunningCourseDays(var::Date beg, std::optional<var::Date> end, var::Date min,
                              var::Date max, const var::Variant& firstLastOneDay) {
  TCourseDays result;
  result.PeriodBeg = std::max(min, beg);
  if (end && *end <= max) {
    result.PeriodEnd = *end;
  } else {
    result.PeriodEnd = max;
    result.CutAtKindEnd = true;
  }
  int extra = 0;
  // A course cut at `max` still runs on that day, so the day counts: begun on the 20th and open,
  // with `max` on the 31st, it gives 31 - 20 + 1 = 12 days.
  if (!end || *end < min || *end > max)
    extra = 1;
  else
    extra = Is(firstLastOneDay, 1) ? 0 : 1;
  result.Days =
      DaysFrom(result.PeriodBeg, Billed(result.PeriodEnd.days - result.PeriodBeg.days + extra));
  return result;
}

TPrsCsSegm::TPrsCsSegm()
    : CourseBeg(var::Date::today()), SegBeg(var::Date::today()), SegEnd(var::Date::today()) {}

void TPrsCsSegm::FindBreak(const std::vector<TReeHdItmRec>& list) {
  for (const TReeHdItmRec& item : list) {
    // Both ends count: for a course begun on day 100, a kind ending on day 144 makes 45 days and
    // is passed over, one ending on day 145 makes 46 and can match.
    if (item.DtEnd >= SegEnd && item.DtEnd.days - CourseBeg.days + 1 > kPsychMaxUncutDays) {
      ReeHdID = item.ReeHdID;
      return;
    }
  }
}

std::vector<TPrsCsSegm> PsychSegments(const TPsychCourse& course, const TPsychKind& kind,
                                      const std::vector<TReeHdItmRec>& headers) {
  std::vector<TPrsCsSegm> segments;
  auto add = [&](var::Date beg, var::Date end, int days,
                 const var::Variant& result) -> TPrsCsSegm& {
    // The reference is good only until the next add, which may move the vector's elements.
    TPrsCsSegm& s = segments.emplace_back();
    s.Number = static_cast<int>(segments.size());
    s.CourseBeg = course.Beg;
    s.SegBeg = beg;
    s.SegEnd = end;
    s.Days = days;
    s.RsltObrID = result;
    return s;
  };
  auto addFull = [&](int count) {
    var::Date beg = course.Beg;
    for (int i = 0; i < count; ++i) {
      TPrsCsSegm& s = add(beg, Plus(beg, kPsychSegmentDays - 1), kPsychSegmentDays,
                          var::Variant{kPsychSegmentResult});
      s.FindBreak(headers);
      beg = Plus(s.SegEnd, 1);
    }
    return beg;
  };

  const var::Date measuredTo = course.End.value_or(kind.DtEnd);
  const int k = measuredTo.days - course.Beg.days;
  if (k > kPsychMaxUncutDays) {
    // The remainder goes to the closing segment: with k = 100, three full segments cover days 0 to
    // 89, and the closing one starts on day 90 with a count of 10. With k = 90 its count is 0,
    // which SegmentDays bills as one day.
    const var::Date next = addFull(k / kPsychSegmentDays);
    if (course.End) {
      TPrsCsSegm& closing = add(next, *course.End, course.End->days - next.days, course.RsltObrID);
      closing.FindBreak(headers);
    }
  } else if (course.End) {
    // Billed once: in the month whose period holds the end, or where the course is pinned.
    TPrsCsSegm& only = add(course.Beg, *course.End, k, course.RsltObrID);
    const bool due = *course.End >= kind.DtBegMin && *course.End <= kind.DtEndMax;
    if (due || kind.Pinned) only.ReeHdID = kind.ReeHdID;
  }
  return segments;
}

std::vector<var::Date> SegmentDays(const TPrsCsSegm& segment) {
  return DaysFrom(segment.SegBeg, Billed(segment.Days));
}

std::string DiagnosisWithPoint(const std::string& code) {
  // F200 becomes F20.0, while F20.0 itself has five characters and passes unchanged.
  if (code.size() != 4) return code;
  return code.substr(0, 3) + "." + code.substr(3);
}

var::Variant DiagnosisSet(const std::vector<std::string>& codes) {
  if (codes.empty()) return {};
  std::vector<std::string> written;
  for (const std::string& code : codes) written.push_back(DiagnosisWithPoint(code));
  return var::Variant{JoinList(written, ",")};
}
