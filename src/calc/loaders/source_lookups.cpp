/*
 * Serves the loaders' look-ups from tables read whole at first use, and fills the registry rows of
 * courses. Each table sits in an optional, so one that was read and came out empty is told from
 * one not read yet. The course tables all join the set that CourseSet stores once per object,
 * while billed services and region types need no courses. A course's rows are built in order:
 * FillCourseRow, FillCourseDayRow for each day, then CloseCourseDays on the last day row, and
 * AddCourseHelpType for the closing row.
 */
#include "calc/loaders/source_lookups.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "calc/kind/md_hlp_tp.h"
#include "calc/kind/prs_lookups.h"
#include "calc/kind/ree_rec.h"
#include "calc/loaders/source_rules.h"
#include "common/rounding.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace {

std::int32_t Key32(const db::Statement& st, int index) {
  return static_cast<std::int32_t>(st.getInt(index));
}

}  // namespace

TSourceLookups::TSourceLookups(db::Transaction& tx, std::string courses)
    : tx_(tx), courses_(std::move(courses)) {}

TSourceLookups::~TSourceLookups() = default;

// The loader's courses are named by a statement that costs as much as the loader's source (its
// condition over every course of the clinic, with the billed services' procedure); they are
// selected once, into the transaction's own KIND_COURSES under a number of this object's, and
// every look-up joins them there. The rows go with the transaction.
std::string TSourceLookups::CourseSet() {
  // An empty text means the loader named no courses, so a course look-up is a programming error
  // and throws logic_error rather than answering Null.
  if (courses_.empty())
    throw std::logic_error("The look-ups of courses were asked of a loader without courses");
  if (!coursesSet_) {
    // The counter is shared by all objects of the process and atomic, so two loaders, even on
    // different threads, never get the same number from it and their rows in KIND_COURSES stay
    // apart.
    static std::atomic<std::int64_t> lastSet{0};
    const std::int64_t set = ++lastSet;
    db::Statement fill{tx_, "INSERT INTO KIND_COURSES (SET_NO, PRSCS_CD) " + courses_ +
                                "SELECT CAST(? AS BIGINT), PRSCS_CD FROM Courses"};
    fill.execute(tx_, {var::Variant{set}});
    // Remembered only after the insert succeeded; after a failure the next call tries again under
    // a new number.
    coursesSet_ = set;
  }
  // The number is written into the text, not bound, so a caller can append its own SELECT without
  // having to supply a parameter for the opening.
  return "WITH Courses AS (SELECT PRSCS_CD FROM KIND_COURSES WHERE SET_NO = " +
         std::to_string(*coursesSet_) + ") ";
}

// If service 10 names 20 as its billed service, the entry for 10 holds code 20 and the attributes
// of 20. Only this one step is taken: a further service named by 20 is not followed.
void TSourceLookups::LoadBilled() {
  billed_.emplace();
  // A service is billed under USL_CD_REE when it names one, else under itself; a billed service
  // that does not exist gives its code and no attributes.
  db::Statement read{tx_,
                     "SELECT U.USL_CD, COALESCE(U.USL_CD_REE, U.USL_CD), B.USLTP_ID, B.PRGTP_ID, "
                     "B.SELR_CD, B.USLGRP_CD, B.USL_IS_TELE, B.USL_CALC_FOR_WORK, "
                     "G.USLGRP_FIRST_LAST_ONE_DAY, G.USLGRP_PRSCS_DT_SEL, B.USL_CD FROM USL U "
                     "LEFT JOIN USL B ON B.USL_CD = COALESCE(U.USL_CD_REE, U.USL_CD) "
                     "LEFT JOIN USLGRP G ON G.USLGRP_CD = B.USLGRP_CD"};
  read.execute(tx_);
  while (read.fetch()) {
    auto v = [&read](int i) { return read.value(i); };
    // The values fill TBilledService by position, so the column list, these indexes and the order
    // of the struct's fields must change together. The last column serves only to tell whether the
    // joined service exists.
    billed_->try_emplace(read.getInt(0), TBilledService{v(1), v(2), v(3), v(4), v(5), v(6), v(7),
                                                        v(8), v(9), !v(10).isNull()});
  }
}

// Returns a reference, either to the shared empty entry or into the table, which is not changed
// once filled; the latter lives as long as this object. A Null code is answered without reading
// the table.
const TBilledService& TSourceLookups::Billed(const var::Variant& uslCd) {
  static const TBilledService none;
  if (uslCd.isNull()) return none;
  if (!billed_) LoadBilled();
  auto found = billed_->find(uslCd.asInt());
  return found == billed_->end() ? none : found->second;
}

// try_emplace keeps the first row of each key, so the result rests on the ORDER BY: if course 7
// has final main diagnoses with PRSCSDGN_ID 30 and 41, the one of 30 stays. Without the order the
// choice would be left to the database.
void TSourceLookups::LoadDiagnoses() {
  mainDiagnoses_.emplace();
  // The first main diagnosis of each course and kind, in the order they were entered.
  db::Statement read{tx_, CourseSet() +
                              "SELECT D.PRSCS_ID, D.PRSCSDGN_FINAL, D.DSUN_CD FROM Courses C "
                              "JOIN PERSCURSDIAGN D ON D.PRSCS_ID = C.PRSCS_CD "
                              "WHERE D.DSTP_CD = 1 AND D.PRSCSDGN_FINAL IN (0, 1) "
                              "ORDER BY D.PRSCS_ID, D.PRSCSDGN_FINAL, D.PRSCSDGN_ID"};
  read.execute(tx_);
  while (read.fetch())
    mainDiagnoses_->try_emplace(DiagnosisKey{Key32(read, 0), read.getInt(1) == 1}, read.value(2));
}

var::Variant TSourceLookups::CourseMainDiagnosis(std::int32_t prscsCd, bool final) {
  if (!mainDiagnoses_) LoadDiagnoses();
  auto found = mainDiagnoses_->find(DiagnosisKey{prscsCd, final});
  return found == mainDiagnoses_->end() ? var::Variant{} : found->second;
}

void TSourceLookups::LoadCharacters() {
  characters_.emplace();
  db::Statement read{tx_, CourseSet() +
                              "SELECT E.PRSCS_ID, E.DSUN_CD, E.DSCH_CD FROM Courses C "
                              "JOIN PERSCURSDIAGNSEND E ON E.PRSCS_ID = C.PRSCS_CD"};
  read.execute(tx_);
  while (read.fetch())
    characters_->try_emplace(std::make_pair(Key32(read, 0), read.getText(1)), read.value(2));
}

// The diagnosis is compared as text and in full, so a shortened heading does not match. A Null
// diagnosis is answered before the table is read.
var::Variant TSourceLookups::CourseDiagnosisCharacter(std::int32_t prscsCd,
                                                      const var::Variant& dsunCd) {
  if (dsunCd.isNull()) return {};
  if (!characters_) LoadCharacters();
  auto found = characters_->find(std::make_pair(prscsCd, dsunCd.text()));
  return found == characters_->end() ? var::Variant{} : found->second;
}

void TSourceLookups::LoadDiagnosisSets() {
  diagnosisSets_.emplace();
  // Each set: the distinct headings (the first four characters) of its diagnoses, in order.
  db::Statement read{tx_, CourseSet() +
                              "SELECT DISTINCT D.PRSCS_ID, D.PRSCSDGN_FINAL, D.DSTP_CD, "
                              "SUBSTR(D.DSUN_CD, 1, 4) AS DSUN_CD FROM Courses C "
                              "JOIN PERSCURSDIAGN D ON D.PRSCS_ID = C.PRSCS_CD "
                              "WHERE D.DSTP_CD IN (2, 3) AND D.PRSCSDGN_FINAL IN (0, 1) "
                              "ORDER BY 1, 2, 3, 4"};
  read.execute(tx_);
  // The codes are gathered per key first because DiagnosisSet takes a complete list. DISTINCT
  // works on the shortened code, so A0123 and A0124 arrive as a single A012. Null codes are
  // skipped, and a key with nothing else gets no entry and answers Null.
  std::map<std::tuple<std::int32_t, bool, int>, std::vector<std::string>> codes;
  while (read.fetch())
    if (!read.value(3).isNull())
      codes[{Key32(read, 0), read.getInt(1) == 1, static_cast<int>(read.getInt(2))}].push_back(
          read.getText(3));
  for (const auto& [key, list] : codes) diagnosisSets_->emplace(key, DiagnosisSet(list));
}

// Both outputs are overwritten on each call, with Null where the course has no set of that type.
// Type 2 goes to setSop and type 3 to setOsl.
void TSourceLookups::CourseDiagnosisSets(std::int32_t prscsCd, bool final, var::Variant& setSop,
                                         var::Variant& setOsl) {
  if (!diagnosisSets_) LoadDiagnosisSets();
  auto set = [&](int type) {
    auto found = diagnosisSets_->find({prscsCd, final, type});
    return found == diagnosisSets_->end() ? var::Variant{} : found->second;
  };
  setSop = set(2);
  setOsl = set(3);
}

// Codes 1, 2 give "1,2", while 1, Null, 3 give "3": the Null wipes what was gathered and the next
// code starts afresh. The result therefore depends on the order of the rows. Repeated codes are
// kept.
void FoldSpecialCases(std::map<std::int32_t, var::Variant>& sets, std::int32_t owner,
                      const var::Variant& code) {
  // The owner's first code is stored as it is, even Null, so an entry alone does not mean that the
  // owner has a code.
  auto [entry, first] = sets.try_emplace(owner, code);
  if (first) return;
  var::Variant& set = entry->second;
  // As the registry's set procedures join them: a Null code makes the set Null again.
  if (set.isNull())
    set = code;
  else
    set = code.isNull() ? var::Variant{} : var::Variant{set.text() + "," + code.text()};
}

void TSourceLookups::LoadSpecialCases() {
  specialCases_.emplace();
  db::Statement read{tx_, CourseSet() +
                              "SELECT S.PRSCS_ID, S.SPCOCCUR_CD FROM Courses C "
                              "JOIN PERSCURSSPCOCCUR S ON S.PRSCS_ID = C.PRSCS_CD "
                              "ORDER BY S.PRSCS_ID, S.SPCOCCUR_CD"};
  read.execute(tx_);
  while (read.fetch()) FoldSpecialCases(*specialCases_, Key32(read, 0), read.value(1));
}

var::Variant TSourceLookups::CourseSpecialCases(std::int32_t prscsCd) {
  if (!specialCases_) LoadSpecialCases();
  auto found = specialCases_->find(prscsCd);
  return found == specialCases_->end() ? var::Variant{} : found->second;
}

// The days of each course are appended in ascending order, and a day stored twice appears twice,
// so a caller that counts the days counts both.
void TSourceLookups::LoadChosenDays() {
  chosenDays_.emplace();
  db::Statement read{tx_, CourseSet() +
                              "SELECT D.PRSCS_ID, D.PRSCSDT_DT FROM Courses C "
                              "JOIN PERSCURSDT D ON D.PRSCS_ID = C.PRSCS_CD "
                              "WHERE D.PRSCSDT_DT IS NOT NULL ORDER BY D.PRSCS_ID, D.PRSCSDT_DT"};
  read.execute(tx_);
  while (read.fetch()) (*chosenDays_)[Key32(read, 0)].push_back(read.getDate(1));
}

std::vector<var::Date> TSourceLookups::ChosenDays(std::int32_t prscsCd) {
  if (!chosenDays_) LoadChosenDays();
  auto found = chosenDays_->find(prscsCd);
  return found == chosenDays_->end() ? std::vector<var::Date>{} : found->second;
}

void TSourceLookups::LoadOperations() {
  operations_.emplace();
  db::Statement read{
      tx_, CourseSet() +
               "SELECT PrsCsOp.PRSCS_ID, PrsCsOp.PRSCSOP_ID, PrsCsOp.USL_ID, "
               "PrsCsOp.PRSCSOP_DT_BEG, PrsCsOp.PRSCSOP_CNT, PrsCsOp.MDPRSSET_ID, "
               "PrsCsOp.MDPRSSET_ID_DIR, UUID_TO_CHAR(PrsCsOp.PRSCSOP_UUID) AS PRSCSOP_UUID "
               "FROM Courses C JOIN PERSCURSOPER PrsCsOp ON PrsCsOp.PRSCS_ID = C.PRSCS_CD "
               "ORDER BY PrsCsOp.PRSCS_ID, PrsCsOp.PRSCSOP_ID"};
  read.execute(tx_);
  while (read.fetch()) {
    auto v = [&read](int i) { return read.value(i); };
    (*operations_)[Key32(read, 0)].push_back(
        TCourseOperation{v(1), v(2), v(3), v(4), v(5), v(6), v(7)});
  }
}

std::vector<TCourseOperation> TSourceLookups::Operations(std::int32_t prscsCd) {
  if (!operations_) LoadOperations();
  auto found = operations_->find(prscsCd);
  return found == operations_->end() ? std::vector<TCourseOperation>{} : found->second;
}

// This statement does without CourseSet, so a loader that has no courses can use GetRgnTpCd as
// well.
void TSourceLookups::LoadRegionTypes() {
  regionTypes_.emplace();
  db::Statement read{tx_, "SELECT RGN_CD, RGNTP_CD FROM REGION WHERE RGN_CD IS NOT NULL"};
  read.execute(tx_);
  while (read.fetch()) regionTypes_->try_emplace(read.getText(0), read.value(1));
}

void TSourceLookups::GetRgnTpCd(const var::Variant& rgnSelTpID, const TPrsPolicy& policy,
                                const var::Variant& rgnCdPrsDir, TReeRec& rec) {
  // With no way of choosing given, the row keeps the region fields it already had, as it does for
  // a number other than 0 and 1.
  if (rgnSelTpID.isNull()) return;
  switch (rgnSelTpID.asInt()) {
    case 0:
      rec.RGN_CD = policy.RgnCd;
      rec.RGNTP_CD = policy.RgnTpCd;
      break;
    case 1: {
      rec.RGN_CD = rgnCdPrsDir;
      // Emptied first, so a referral without a region, or with one that REGION does not list,
      // cannot keep the type of an earlier row.
      rec.RGNTP_CD = var::Variant{};
      if (rgnCdPrsDir.isNull()) break;
      if (!regionTypes_) LoadRegionTypes();
      auto found = regionTypes_->find(rgnCdPrsDir.text());
      if (found != regionTypes_->end()) rec.RGNTP_CD = found->second;
      break;
    }
    default:
      break;
  }
}

// Each child is rounded before it is added, and the order matters: two children of 1 × 0.125 give
// 0.13 + 0.13 = 0.26, whereas rounding their sum would give 0.25. A service without children has 0
// units.
double TChildUnits::Of(std::int32_t visUslId) {
  if (!units_) {
    units_.emplace();
    db::Statement read{tx_, sql_};
    read.execute(tx_);
    while (read.fetch()) {
      // A Null count or quantity is taken as 0, so such a child adds nothing.
      const std::int64_t count = read.value(1).intOr(0);
      const double quantity = read.value(2).doubleOr(0);
      (*units_)[Key32(read, 0)] += RoundHalfUp(2, static_cast<double>(count) * quantity);
    }
  }
  auto found = units_->find(visUslId);
  return found == units_->end() ? 0.0 : found->second;
}

// Must come before the other row functions, since it clears the whole record and would wipe what
// they wrote. The policy is expected to be looked up already; only the region is chosen here,
// through lookups.
void FillCourseRow(TReeRec& rec, std::int32_t reeHdID, std::int32_t reeHdItmID, std::int32_t caseNo,
                   std::int32_t patient, const var::Variant& tppCd, const TPrsPolicy& policy,
                   const TCourseRowSource& course, TSourceLookups& lookups) {
  ClearReeRec(rec);
  rec.REE_CASE_ID = caseNo;
  rec.REEHD_ID = reeHdID;
  rec.REEHDITM_ID = reeHdItmID;
  rec.PRS_CD = patient;
  rec.TPP_CD = tppCd;
  rec.INSC_CD = policy.InscCd;
  rec.PRSINS_ID = policy.PrsInsID;
  // Has to follow the clearing: GetRgnTpCd may leave the region fields alone, and the row then
  // shows them as cleared instead of with the previous course's values.
  lookups.GetRgnTpCd(course.RgnSelTpID, policy, course.RgnCdPrsDir, rec);
  rec.PRSCS_CD = course.PrsCsCd;
  rec.PRSCS_ID_PAR = course.PrsCsIDPar;
  rec.PRSDIR_CD = course.PrsDirCd;
  rec.MDHLPFRM_ID = course.MdHlpFrmID;
  rec.REEACCTP_ID = static_cast<std::int16_t>(course.ReeAccTpID.intOr(0));
  rec.VISMD_CNT = std::int64_t{0};
  rec.LPU_ID_DIR = course.LpuIDPrsDir;
  rec.PRSCS_NMB = course.PrsCsNmb.intOr(0);  // a course without a number is course 0
  rec.RSLTOBR_ID = course.RsltObrID;
  rec.ISHDZAB_ID = course.IshdZabID;
  rec.PRFMD_ID = course.PrFmdID;
  rec.CNTRCT_ID = course.CntrctID;
  rec.CNTRCTANNX_ID = course.CntrctAnnxID;
  rec.PRGTP_ID = course.PrgTpID;
  rec.USLTP_ID = course.UslTpID;
  rec.REE_SL_UUID = course.Uuid;
  rec.PODR_ID = course.PodrID;
  rec.PRSCRD_NMB_EXT = course.HistNmb;
}

// Clears nothing, so the same record can be filled again for the next day. Closed mark, date and
// quantity are set anew each time; the course's fields stay.
void FillCourseDayRow(TReeRec& rec, const TCourseDayRow& row, var::Date day) {
  rec.PRS_CD_PAR = row.PrsCdPar;
  rec.USL_ID = row.UslID;
  rec.USL_ID_REE = row.UslIDRee;
  rec.SELR_CD = row.SelrCd;
  rec.PRSSL_CLOSED = 0;
  rec.DSUN_CD = row.DsunCd;
  rec.DSUN_CD_SET_SOP = row.SetSop;
  rec.DSUN_CD_SET_OSL = row.SetOsl;
  rec.VIS_DT = day;
  rec.SPCOCCUR_CD_SET = row.SpecialCases;
  rec.VISUSL_QTY = std::int64_t{1};
  rec.DT_BEG = row.PeriodBeg;
  rec.DT_END = row.PeriodEnd;
  // Copies the identifier that FillCourseRow took from the course, so that call must have been
  // made first.
  rec.REE_USL_UUID = rec.REE_SL_UUID;
}

// Service, diagnoses and period stay as the last day row had them. After five billed days the
// closing row has quantity 5, no visit date and the closed mark 1.
void CloseCourseDays(TReeRec& rec, std::size_t days, std::int16_t selrCd) {
  rec.VIS_DT = var::Variant{};
  rec.VISUSL_QTY = static_cast<std::int64_t>(days);
  rec.PRSSL_CLOSED = 1;
  rec.SELR_CD = selrCd;
}

// The payment type is not checked here, so the caller decides which rows qualify. USL_ID_REE comes
// from FillCourseDayRow, but MDPRSSET_ID is set by none of the row functions above and must be
// supplied by the caller before a help type can be found.
void AddCourseHelpType(TReeRec& rec, bool dspExists, const var::Variant& uslGrpCd,
                       TMdHlpTpFinder& helpTypes) {
  // Set ahead of the check below, so the mark does not depend on the help type. Without an
  // observation the field is left as it was.
  if (dspExists) rec.PRSDSP_STATE = std::int64_t{1};
  // All four values are needed for the search, and they must be known not to be Null before they
  // are converted to numbers. If one is missing, MDHLPTP_ID stays unchanged.
  if (rec.PODR_ID.isNull() || uslGrpCd.isNull() || rec.MDPRSSET_ID.isNull() ||
      rec.USL_ID_REE.isNull())
    return;
  auto int32 = [](const var::Variant& v) { return static_cast<std::int32_t>(v.asInt()); };
  rec.MDHLPTP_ID = helpTypes.Find(int32(rec.PODR_ID), int32(uslGrpCd), int32(rec.USL_ID_REE),
                                  int32(rec.MDPRSSET_ID));
}
