// The look-ups the course and case loaders share, each prepared once per loader run in the kind's
// write transaction and asked with parameters: the billed service of a rendered service and its
// group's day rules (asked once per service), a course's diagnoses, their characters and its
// special-case codes, its chosen days and operations, and the region of a row.
//
//   TSourceLookups lookups{tx};
//   const TBilledService& billed = lookups.Billed(course.USL_ID);
//   var::Variant main = lookups.CourseMainDiagnosis(prscsCd, true);
//
// Every look-up throws db::Error on a failing statement; one that finds nothing answers Null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/statement.h"
#include "platform/variant/variant.h"

namespace db {
class Transaction;
}  // namespace db
struct TPrsPolicy;
struct TReeRec;

// The service under which a rendered service is billed, with that service's attributes and its
// group's day rules; all Null for a service GET_USL_ID_REE does not know.
struct TBilledService {
  var::Variant UslIDRee, UslTpID, PrgTpID, SelrCd, UslGrpCd, UslCalcForWork;
  var::Variant FirstLastOneDay, PrsCsDtSel;  // USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL
};

// One operation of a course.
struct TCourseOperation {
  var::Variant PrsCsOpID, UslID, DtBeg, Cnt, MdPrsSetID, MdPrsSetIDDir, Uuid;
};

class TSourceLookups {
 public:
  explicit TSourceLookups(db::Transaction& tx);
  ~TSourceLookups();
  TSourceLookups(const TSourceLookups&) = delete;
  TSourceLookups& operator=(const TSourceLookups&) = delete;

  const TBilledService& Billed(const var::Variant& uslCd);

  // The first main diagnosis of a course: its final one (`final`) or its current one.
  var::Variant CourseMainDiagnosis(std::int32_t prscsCd, bool final);
  // The character of a course's final diagnosis.
  var::Variant CourseDiagnosisCharacter(std::int32_t prscsCd, const var::Variant& dsunCd);
  // The accompanying (SOP) and complicating (OSL) diagnosis sets of a course, as written.
  void CourseDiagnosisSets(std::int32_t prscsCd, bool final, var::Variant& setSop,
                           var::Variant& setOsl);
  var::Variant CourseSpecialCases(std::int32_t prscsCd);
  var::Variant CaseSpecialCases(std::int32_t prsslId);
  std::vector<var::Date> ChosenDays(std::int32_t prscsCd);
  std::vector<TCourseOperation> Operations(std::int32_t prscsCd);

  // RGN_CD and RGNTP_CD of a row by the course's or case's way of choosing its region: 0 the
  // policy's, 1 the referral's region with its type from REGION; any other leaves both.
  void GetRgnTpCd(const var::Variant& rgnSelTpID, const TPrsPolicy& policy,
                  const var::Variant& rgnCdPrsDir, TReeRec& rec);

 private:
  var::Variant First(db::Statement& statement, std::initializer_list<var::Variant> params);

  db::Transaction& tx_;
  db::Statement billed_;
  db::Statement group_;
  db::Statement mainDiagnosis_;
  db::Statement diagnosisCharacter_;
  db::Statement diagnosisSet_;
  db::Statement courseSpecial_;
  db::Statement caseSpecial_;
  db::Statement chosenDays_;
  db::Statement operations_;
  db::Statement regionType_;
  std::map<std::int64_t, TBilledService> billedAnswers_;
  std::map<std::string, var::Variant> regionTypes_;
};

// What every row of a course row carries from the course, as a source statement read it.
struct TCourseRowSource {
  var::Variant RgnSelTpID, RgnCdPrsDir, PrsCsCd, PrsCsIDPar, PrsDirCd, MdHlpFrmID, ReeAccTpID,
      LpuIDPrsDir, PrsCsNmb, RsltObrID, IshdZabID, PrFmdID, CntrctID, CntrctAnnxID, PrgTpID,
      UslTpID, Uuid, PodrID, HistNmb;
};

// Clears the row and gives it the kind, the case number, the patient, the row's payment type, the
// policy's insurer and region and the course's fields.
void FillCourseRow(TReeRec& rec, std::int32_t reeHdID, std::int32_t reeHdItmID, std::int32_t caseNo,
                   std::int32_t patient, const var::Variant& tppCd, const TPrsPolicy& policy,
                   const TCourseRowSource& course, TSourceLookups& lookups);
