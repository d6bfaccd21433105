// The loaders of the sources beside visits, steps of a kind's loading: treatment courses
// (selection codes 2 and 5, KindRun::selrCd says which), completed cases whose header rows carry
// the totals of their detail rows (3) and psychiatric courses (4). Each reads its source with one
// statement per kind and its look-ups each with one statement per kind, writes its rows through
// the kind's prepared registry-row insert (KindRun::Insert) and numbers its cases on from
// KindRun::caseNo.
//
//   CourseLoader courses;
//   run.selrCd = 2;
//   courses.Run(run);      // throws on any failure, the failure itself nested
#pragma once

#include <cstdint>
#include <vector>

#include "calc/kind/kind_run.h"
#include "calc/loaders/source_rules.h"

class CourseLoader : public KindStep {
 public:
  void Run(KindRun& run) override;
};

class CaseLoader : public KindStep {
 public:
  void Run(KindRun& run) override;
};

class PsychCourseLoader : public KindStep {
 public:
  void Run(KindRun& run) override;
};

// The months (level-0 kinds of the clinic) of a payment type, Null for services by contract, that
// begin on or after `dtBeg`, by REEHD_ID: where the segments of a psychiatric course are billed.
std::vector<TReeHdItmRec> FindReeHdByTpp(const std::vector<TReeHdItmRec>& clinicKinds,
                                         const std::vector<var::Variant>& kindTpps,
                                         const var::Variant& tppCd, var::Date dtBeg);
