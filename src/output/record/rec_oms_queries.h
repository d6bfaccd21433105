// The statements that the completed-case records of one block build read the database with.
// Each is prepared on its first use and reopened with other parameters for every record, so
// a build of thousands of cases never sends a new SQL text per case. All run in the database
// object's read transaction.
//
//   RecOmsQueries q{dtMdObj};
//   q.caseDates.Open({courseId, courseId, period});
#pragma once

#include <initializer_list>
#include <vector>

#include "data/query.h"

class TDtMdObj;

struct RecOmsQueries {
  explicit RecOmsQueries(TDtMdObj& dtMdObj);
  RecOmsQueries(const RecOmsQueries&) = delete;
  RecOmsQueries& operator=(const RecOmsQueries&) = delete;

  // The case record's look-ups.
  TDtQuery caseDates, visitDays, vbp, caseResult, newbornWeights, ds0, crit, slKoef, representative,
      kindEmploy, visitWeight, caseWeight, caseDrugVisits, hasMse, inv, ds1pr, ds2n, nazList,
      naprList, cons, bProt, bDiag, oncSuspEndVisUsl, oncSuspEndCase, oncSuspEndCourse, podushOccur,
      oncSuspEndOccur, childCount, accountKind;
  // The services, their staff, operation codes and implants, and the drugs.
  TDtQuery courseOpers, caseServices, visitService, visitChildren, courseStaff, operStaff,
      visitStaff, operCodeOwn, operCodeChildren, implants, visitDrugs, courseDrugs, drugGrp,
      medPrep, sizeQtty, methInj;

  // Every statement above, for a check that the database holds what they read.
  std::vector<TDtQuery*> all();
};

// Closes a query however the reader of its rows ends.
struct Closing {
  TDtQuery& q;
  ~Closing() { q.close(); }
};

// The column of the first row the query gives with the parameters; Null without a row.
var::Variant FirstValue(TDtQuery& q, std::initializer_list<var::Variant> params, int column = 0);
