// What the completed-case records of one build read beyond the registry dataset, read once for
// the whole build: every kind of child row (the courses' operations, staff, implants and
// drugs; the cases' visit services, diagnoses and prescriptions; the visits' child services and
// drugs; the persons' attachments, employments and disabilities; the oncology lists; the grouped
// dates, day counts and child counts) by one statement over the keys that the registry rows
// name, kept in memory and looked up by key. So a build sends the same few statements whether
// it holds one case or thirty thousand.
//
//   RecOmsTables tables;
//   tables.Load(dtMdObj, registryRows, params, kindOf);   // before the first record is read
//   for (auto r = tables.courseOpers.Of({course}); !r.eof(); r.next()) ...
//
// Every statement runs in the database object's read transaction; a failing one throws
// db::Error with its SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "data/query_keyed.h"
#include "output/record/ree_acc_set_params.h"
#include "platform/dataset/dataset.h"
#include "platform/variant/variant.h"

class TDtMdObj;

struct RecOmsTables {
  // `kindOf` gives the calculation kind of an account (Null without one).
  void Load(TDtMdObj& dtMdObj, ds::DataSet& rows, const TReeAccSetParams& params,
            const std::function<var::Variant(const var::Variant&)>& kindOf);

  // The LPU_CD of the person's attachment on `date`, else the clinic's own code when the person
  // belongs to one of its districts on that date, else Null.
  var::Variant AttachmentCode(std::int64_t person, const var::Date& date) const;
  // The first code of the special occurrences whose `flag` column is 1 on `date`; Null if none.
  var::Variant OccurrenceCode(const char* flag, const var::Date& date) const;
  // The sum of the work units of a visit service's child services, each rounded to kopecks.
  var::Decimal ChildUnits(std::int64_t visUsl) const;

  // By course (PRSCS_CD).
  KeyedRows caseDates;  // + REEHD_ID: the earliest begin, the latest end of its registry rows
  KeyedRows visitDays, plannedCourses, newbornWeights, firstDiagnoses, criteria, coefficients,
      representatives, courseOpers, courseStaff, courseDrugs;
  // By operation (PRSCSOP_ID) of those courses.
  KeyedRows operStaff, implants;
  // By account and case number: the course results of its closed courses.
  KeyedRows caseResults;
  // By treated case (PRSSL_ID).
  KeyedRows caseWeights, caseDrugVisits, mainCharacters, secondDiagnoses, prescriptions;
  std::map<std::int64_t, KeyedRows> caseServices;  // by calculation kind (-1: none)
  // By visit service (VISUSL_ID).
  KeyedRows visitServices, visitChildren, visitStaff, ownOperCodes, childOperCodes, childUnits;
  // By visit (VISMD_CD).
  KeyedRows visitWeights, visitDrugs;
  // By person (PRS_CD).
  KeyedRows employments, mseReferrals, disabilities, attachments, districts;
  // By period and parent person: the number of the parent's children in the registry.
  KeyedRows childCounts;
  // By oncology case (PRSSLONC_ID).
  KeyedRows referrals, consiliums, protocols, diagnostics, oncCases, oncServices;
  KeyedRows oncDrugs;       // by oncology service (PRSSLONCUSL_ID)
  KeyedRows oncInjections;  // by oncology drug (PRSSLONCUSLMD_ID)
  // The visit services, cases and courses whose end closed an oncology suspicion.
  KeyedRows suspicionEndsVisUsl, suspicionEndsCase, suspicionEndsCourse;
  // The special occurrences (no key).
  KeyedRows occurrences;
};
