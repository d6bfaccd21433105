#include "calc/loaders/source_lookups.h"

#include "calc/engine/ree_rec.h"
#include "calc/loaders/prs_lookups.h"
#include "calc/loaders/source_rules.h"
#include "platform/db/transaction.h"

TSourceLookups::TSourceLookups(db::Transaction& tx)
    : tx_(tx),
      billed_(tx,
              "SELECT USL_ID_OUT, USL_ID_REE, USLTP_ID, PRGTP_ID, SELR_CD, USLGRP_CD, "
              "USL_CALC_FOR_WORK FROM GET_USL_ID_REE(?)"),
      group_(tx,
             "SELECT USLGRP_FIRST_LAST_ONE_DAY, USLGRP_PRSCS_DT_SEL FROM USLGRP WHERE "
             "USLGRP_CD = ?"),
      mainDiagnosis_(tx, "SELECT DSUN_CD FROM GET_PRSCS_DGNS(?, ?, 1)"),
      diagnosisCharacter_(
          tx, "SELECT DSCH_CD FROM PERSCURSDIAGNSEND WHERE (PRSCS_ID = ?) AND (DSUN_CD = ?)"),
      diagnosisSet_(tx,
                    "SELECT DISTINCT SUBSTR(DSUN_CD, 1, 4) AS DSUN_CD FROM GET_PRSCS_DGNS(?, ?, ?) "
                    "ORDER BY DSUN_CD"),
      courseSpecial_(tx, "SELECT SPCOCCUR_CD_SET FROM GET_PRSCSSPCOCCUR_CD_SET(?)"),
      caseSpecial_(tx, "SELECT SPCOCCUR_CD_SET FROM GET_PRSSLSPCOCCUR_CD_SET(?)"),
      chosenDays_(tx, "SELECT PRSCSDT_DT FROM PERSCURSDT WHERE PRSCS_ID = ? ORDER BY PRSCSDT_DT"),
      operations_(tx,
                  "SELECT PrsCsOp.PRSCSOP_ID, PrsCsOp.USL_ID, PrsCsOp.PRSCSOP_DT_BEG, "
                  "PrsCsOp.PRSCSOP_CNT, PrsCsOp.MDPRSSET_ID, PrsCsOp.MDPRSSET_ID_DIR, "
                  "UUID_TO_CHAR(PrsCsOp.PRSCSOP_UUID) AS PRSCSOP_UUID FROM PERSCURSOPER PrsCsOp "
                  "WHERE PrsCsOp.PRSCS_ID = ? ORDER BY PrsCsOp.PRSCSOP_ID + 0"),
      regionType_(tx, "SELECT RGNTP_CD FROM REGION WHERE RGN_CD = ?") {}

TSourceLookups::~TSourceLookups() = default;

var::Variant TSourceLookups::First(db::Statement& statement,
                                   std::initializer_list<var::Variant> params) {
  // Null first: a look-up that finds nothing must not leave the previous row's answer.
  var::Variant value;
  statement.execute(tx_, params);
  if (statement.fetch()) value = statement.value(0);
  statement.close();
  return value;
}

const TBilledService& TSourceLookups::Billed(const var::Variant& uslCd) {
  static const TBilledService none;
  if (uslCd.isNull()) return none;
  const std::int64_t key = uslCd.asInt();
  if (auto found = billedAnswers_.find(key); found != billedAnswers_.end()) return found->second;
  TBilledService b;
  billed_.execute(tx_, {uslCd});
  if (billed_.fetch() && !billed_.value(0).isNull() && billed_.value(0).asInt() == key) {
    b.UslIDRee = billed_.value(1);
    b.UslTpID = billed_.value(2);
    b.PrgTpID = billed_.value(3);
    b.SelrCd = billed_.value(4);
    b.UslGrpCd = billed_.value(5);
    b.UslCalcForWork = billed_.value(6);
  }
  billed_.close();
  if (!b.UslGrpCd.isNull()) {
    group_.execute(tx_, {b.UslGrpCd});
    if (group_.fetch()) {
      b.FirstLastOneDay = group_.value(0);
      b.PrsCsDtSel = group_.value(1);
    }
    group_.close();
  }
  return billedAnswers_.emplace(key, std::move(b)).first->second;
}

var::Variant TSourceLookups::CourseMainDiagnosis(std::int32_t prscsCd, bool final) {
  return First(mainDiagnosis_, {prscsCd, final ? 1 : 0});
}

var::Variant TSourceLookups::CourseDiagnosisCharacter(std::int32_t prscsCd,
                                                      const var::Variant& dsunCd) {
  if (dsunCd.isNull()) return {};
  return First(diagnosisCharacter_, {prscsCd, dsunCd});
}

void TSourceLookups::CourseDiagnosisSets(std::int32_t prscsCd, bool final, var::Variant& setSop,
                                         var::Variant& setOsl) {
  auto read = [&](int kind) {
    std::vector<std::string> codes;
    diagnosisSet_.execute(tx_, {prscsCd, final ? 1 : 0, kind});
    while (diagnosisSet_.fetch())
      if (!diagnosisSet_.value(0).isNull()) codes.push_back(diagnosisSet_.value(0).text());
    diagnosisSet_.close();
    return DiagnosisSet(codes);
  };
  setSop = read(2);
  setOsl = read(3);
}

var::Variant TSourceLookups::CourseSpecialCases(std::int32_t prscsCd) {
  return First(courseSpecial_, {prscsCd});
}

var::Variant TSourceLookups::CaseSpecialCases(std::int32_t prsslId) {
  return First(caseSpecial_, {prsslId});
}

std::vector<var::Date> TSourceLookups::ChosenDays(std::int32_t prscsCd) {
  std::vector<var::Date> days;
  chosenDays_.execute(tx_, {prscsCd});
  while (chosenDays_.fetch())
    if (!chosenDays_.value(0).isNull()) days.push_back(chosenDays_.value(0).asDate());
  chosenDays_.close();
  return days;
}

std::vector<TCourseOperation> TSourceLookups::Operations(std::int32_t prscsCd) {
  std::vector<TCourseOperation> ops;
  operations_.execute(tx_, {prscsCd});
  while (operations_.fetch()) {
    auto v = [this](int i) { return operations_.value(i); };
    ops.push_back(TCourseOperation{v(0), v(1), v(2), v(3), v(4), v(5), v(6)});
  }
  operations_.close();
  return ops;
}

void TSourceLookups::GetRgnTpCd(const var::Variant& rgnSelTpID, const TPrsPolicy& policy,
                                const var::Variant& rgnCdPrsDir, TReeRec& rec) {
  if (rgnSelTpID.isNull()) return;
  switch (rgnSelTpID.asInt()) {
    case 0:
      rec.RGN_CD = policy.RgnCd;
      rec.RGNTP_CD = policy.RgnTpCd;
      break;
    case 1: {
      rec.RGN_CD = rgnCdPrsDir;
      rec.RGNTP_CD = var::Variant{};
      if (rgnCdPrsDir.isNull()) break;
      const std::string code = rgnCdPrsDir.text();
      auto found = regionTypes_.find(code);
      if (found == regionTypes_.end())
        found = regionTypes_.emplace(code, First(regionType_, {rgnCdPrsDir})).first;
      rec.RGNTP_CD = found->second;
      break;
    }
    default:
      break;
  }
}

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
