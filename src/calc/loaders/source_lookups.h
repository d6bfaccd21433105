// The look-ups the loaders share, each read by one statement for the whole loader run into a
// table at its first use: the billed service of every service with its group's day rules, and,
// for the loader's courses, their main diagnoses, their final diagnoses' characters, their
// accompanying and complicating diagnosis sets, their special-case codes, chosen days and
// operations; and the region types of the referrals' regions.
//
//   TSourceLookups lookups{tx, "WITH ..., Courses AS (SELECT ... AS PRSCS_CD FROM ...) "};
//   const TBilledService& billed = lookups.Billed(course.USL_ID);
//   var::Variant main = lookups.CourseMainDiagnosis(prscsCd, true);
//
// Every look-up throws db::Error on a failing statement; one that finds nothing answers Null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"

namespace db {
class Transaction;
}  // namespace db
struct TPrsPolicy;
class TMdHlpTpFinder;
struct TReeRec;

// The service under which a rendered service is billed, with that service's attributes and its
// group's day rules; all Null for a service that does not exist.
struct TBilledService {
  var::Variant UslIDRee, UslTpID, PrgTpID, SelrCd, UslGrpCd, UslIsTele, UslCalcForWork;
  var::Variant FirstLastOneDay, PrsCsDtSel;  // USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL
  bool BilledExists = false;                 // the billed service is itself a service
};

// One operation of a course.
struct TCourseOperation {
  var::Variant PrsCsOpID, UslID, DtBeg, Cnt, MdPrsSetID, MdPrsSetIDDir, Uuid;
};

class TSourceLookups {
 public:
  // `courses` opens a statement that names the loader's courses as the table Courses with the
  // column PRSCS_CD ("WITH ..., Courses AS (SELECT ... AS PRSCS_CD ...) "); a loader without
  // courses gives none and asks nothing of them.
  explicit TSourceLookups(db::Transaction& tx, std::string courses = {});
  ~TSourceLookups();
  TSourceLookups(const TSourceLookups&) = delete;
  TSourceLookups& operator=(const TSourceLookups&) = delete;

  const TBilledService& Billed(const var::Variant& uslCd);
  // The loader's courses as a statement's opening that names them as the table Courses from
  // the set selected once (now, at the first call), for the look-ups and other readers of the
  // same courses.
  std::string CourseSet();

  // The first main diagnosis of a course: its final one (`final`) or its current one.
  var::Variant CourseMainDiagnosis(std::int32_t prscsCd, bool final);
  // The character of a course's final diagnosis.
  var::Variant CourseDiagnosisCharacter(std::int32_t prscsCd, const var::Variant& dsunCd);
  // The accompanying (SOP) and complicating (OSL) diagnosis sets of a course, as written.
  void CourseDiagnosisSets(std::int32_t prscsCd, bool final, var::Variant& setSop,
                           var::Variant& setOsl);
  var::Variant CourseSpecialCases(std::int32_t prscsCd);
  std::vector<var::Date> ChosenDays(std::int32_t prscsCd);
  std::vector<TCourseOperation> Operations(std::int32_t prscsCd);

  // RGN_CD and RGNTP_CD of a row by the course's or case's way of choosing its region: 0 the
  // policy's, 1 the referral's region with its type from REGION; any other leaves both.
  void GetRgnTpCd(const var::Variant& rgnSelTpID, const TPrsPolicy& policy,
                  const var::Variant& rgnCdPrsDir, TReeRec& rec);

 private:
  // (course, final) -> diagnosis codes in the order they were entered.
  using DiagnosisKey = std::pair<std::int32_t, bool>;
  void LoadBilled();
  void LoadDiagnoses();
  void LoadDiagnosisSets();
  void LoadCharacters();
  void LoadSpecialCases();
  void LoadChosenDays();
  void LoadOperations();
  void LoadRegionTypes();

  db::Transaction& tx_;
  std::string courses_;
  std::optional<std::int64_t> coursesSet_;
  std::optional<std::map<std::int64_t, TBilledService>> billed_;
  std::optional<std::map<DiagnosisKey, var::Variant>> mainDiagnoses_;
  // (course, final, type 2 or 3) -> the set as written.
  std::optional<std::map<std::tuple<std::int32_t, bool, int>, var::Variant>> diagnosisSets_;
  std::optional<std::map<std::pair<std::int32_t, std::string>, var::Variant>> characters_;
  std::optional<std::map<std::int32_t, var::Variant>> specialCases_;
  std::optional<std::map<std::int32_t, std::vector<var::Date>>> chosenDays_;
  std::optional<std::map<std::int32_t, std::vector<TCourseOperation>>> operations_;
  std::optional<std::map<std::string, var::Variant>> regionTypes_;
};

// The special-case codes of each owner as the registry writes them: joined by "," in the order
// read, Null when there are none (owner, code rows ordered by owner and code).
void FoldSpecialCases(std::map<std::int32_t, var::Variant>& sets, std::int32_t owner,
                      const var::Variant& code);

// The labour units of the child services of a loader's services, read by one statement: each
// child's count × quantity rounded to the hundredth, summed per parent, as the output reads them.
class TChildUnits {
 public:
  // `sql` gives rows (parent VISUSL_ID, child VISUSL_UET_CNT, child VISUSL_UET_QTTY), one per
  // child service.
  TChildUnits(db::Transaction& tx, std::string sql) : tx_(tx), sql_(std::move(sql)) {}
  double Of(std::int32_t visUslId);

 private:
  db::Transaction& tx_;
  std::string sql_;
  std::optional<std::map<std::int32_t, double>> units_;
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

// What the billed day rows of a course (or of a psychiatric course's segment) share.
struct TCourseDayRow {
  var::Variant UslID, UslIDRee;
  std::int16_t SelrCd = 0;
  std::int32_t PrsCdPar = 0;
  var::Variant DsunCd, SetSop, SetOsl, SpecialCases;
  var::Date PeriodBeg, PeriodEnd;
};

// Gives a row filled by FillCourseRow the fields of a billed day.
void FillCourseDayRow(TReeRec& rec, const TCourseDayRow& row, var::Date day);
// Turns the last day row into the closing row of its days: no date, their count as the
// quantity, the loader's selection code.
void CloseCourseDays(TReeRec& rec, std::size_t days, std::int16_t selrCd);
// The dispensary mark (`dspExists`) and the help type of an OMS or budget closing row.
void AddCourseHelpType(TReeRec& rec, bool dspExists, const var::Variant& uslGrpCd,
                       TMdHlpTpFinder& helpTypes);
