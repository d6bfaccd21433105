// The rules of the course and case loaders that need no database: which days of a treatment
// course are billed, how a long psychiatric course is cut into segments and in which month each
// segment is billed, and how a course's diagnosis codes are written.
//
//   TCourseDays days = ClosedCourseDays(beg, end, group.FirstLastOneDay, false, {});
//   TCourseDays running = RunningCourseDays(beg, end, kind.GetDtBegMin(), kind.GetDtEndMax(),
//   flag); std::vector<TPrsCsSegm> segments = PsychSegments(course, kind, headers);
//
// Dates are whole days, so a difference of dates is a whole number of days.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

// The billing days of one course row and the period its rows carry.
struct TCourseDays {
  var::Date PeriodBeg;
  var::Date PeriodEnd;
  std::vector<var::Date> Days;
  // The period was cut at the kind's end: the course's current diagnoses are billed, not its
  // final ones.
  bool CutAtKindEnd = false;
};

// A course billed once when it ends (selection code 2). `end` missing (a course pinned to the
// kind while still open) ends at `kindEnd`. With chosen days (`dtSel`) the days are `chosen`;
// otherwise end - begin days, one more unless the group's flag is Null or 1, 0 counting as 1 and
// a negative count giving none.
TCourseDays ClosedCourseDays(var::Date beg, std::optional<var::Date> end, var::Date kindEnd,
                             const var::Variant& firstLastOneDay, bool dtSel,
                             const std::vector<var::Date>& chosen);

// A course billed month by month while it runs (selection code 5): the days between the later of
// its begin and `min` and the earlier of its end and `max`; one day more when the course is open
// or ends outside [min, max], otherwise unless the group's flag is 1.
TCourseDays RunningCourseDays(var::Date beg, std::optional<var::Date> end, var::Date min,
                              var::Date max, const var::Variant& firstLastOneDay);

// One month's kind of a payment type, as the segment search sees it.
struct TReeHdItmRec {
  std::int32_t ReeHdID = 0;
  var::Date DtBeg;
  var::Date DtEnd;
};

// One segment of a psychiatric course.
struct TPrsCsSegm {
  TPrsCsSegm();

  // The first kind of the list (in list order) that ends on or after the segment's end and at
  // least 45 days after the course began gives ReeHdID; none leaves it as it is.
  void FindBreak(const std::vector<TReeHdItmRec>& list);

  int Number = 0;  // 1, 2, ...
  var::Date CourseBeg;
  var::Date SegBeg;
  var::Date SegEnd;
  int Days = 0;
  var::Variant RsltObrID{std::int64_t{-1}};  // the result billed with the segment
  std::int32_t ReeHdID = -1;                 // the month that bills it; -1: none
};

// What the segments of a course depend on.
struct TPsychCourse {
  var::Date Beg;
  std::optional<var::Date> End;
  var::Variant RsltObrID;
};

// What the segments depend on of the kind being calculated.
struct TPsychKind {
  std::int32_t ReeHdID = 0;
  var::Date DtEnd;     // the kind's own end: an open course is measured to it
  var::Date DtBegMin;  // the kind's period with its exceptions
  var::Date DtEndMax;
  bool Pinned = false;  // the course is re-billed in this very month
};

inline constexpr int kPsychMaxUncutDays = 45;
inline constexpr int kPsychSegmentDays = 30;
inline constexpr std::int64_t kPsychSegmentResult = 109;

// The segments of a course. A course of more than 45 days (an open one measured to the kind's
// end) gives one full 30-day segment per 30 days with result 109, each billed in the month found
// by FindBreak; a closed one then a closing segment to its end with its own result. A closed
// course of at most 45 days is one segment billed in the month whose period holds its end (or in
// the kind it is pinned to); an open one of at most 45 days gives none yet.
std::vector<TPrsCsSegm> PsychSegments(const TPsychCourse& course, const TPsychKind& kind,
                                      const std::vector<TReeHdItmRec>& headers);

// The billing days of a segment: Days days from its begin, 0 counting as 1.
std::vector<var::Date> SegmentDays(const TPrsCsSegm& segment);

// A diagnosis code as the registry writes it: four characters become the first three, a point
// and the fourth; shorter codes stay.
std::string DiagnosisWithPoint(const std::string& code);

// The codes of a diagnosis set joined by ", " after DiagnosisWithPoint; none gives Null.
var::Variant DiagnosisSet(const std::vector<std::string>& codes);
