// The treatment-course loader: the courses of the kind's clinic that end in its period (selection
// code 2) or run during it (code 5) become one detail row per billed day, one header row with the
// course's quantity and coefficients and, for a course without a service of its own, one row per
// operation. A course and its child courses are one case.
#include <exception>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "calc/kind/ree_rec.h"
#include "calc/loaders/loader_filters.h"
#include "calc/loaders/source_loaders.h"
#include "calc/loaders/source_lookups.h"
#include "calc/loaders/source_rules.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

using loaders::Int32;
using loaders::Is;

namespace {

// The courses of the kind come as the rows of their cases: a case is a course without a parent
// that meets the condition, or the parent of a child course that does; its rows are the parent
// first, then its children. Child rows come whatever the other filters say of them. (The rows of
// a case are found by the index on the case's course, PERSCURS_CASE.)
const char* const kCourseRoot =
    "WITH Root AS (SELECT DISTINCT COALESCE(PrsCs.PRSCS_ID_PAR, PrsCs.PRSCS_CD) AS ROOT_CD "
    "FROM PERSCURS PrsCs "
    "LEFT JOIN GET_USL_ID_REE(PrsCs.USL_ID) U ON U.USL_ID_OUT = PrsCs.USL_ID "
    "LEFT JOIN GET_USL_ID_REE(PrsCs.USL_ID_DAY) U2 ON U2.USL_ID_OUT = PrsCs.USL_ID_DAY "
    "WHERE {} AND (PrsCs.PRSCS_CLOSED = 1)) ";
// The courses of those cases, for the look-ups read by the kind.
const char* const kCourseSet =
    ", Courses AS (SELECT PrsCs.PRSCS_CD FROM Root JOIN PERSCURS PrsCs ON "
    "COALESCE(PrsCs.PRSCS_ID_PAR, PrsCs.PRSCS_CD) = Root.ROOT_CD) ";
const char* const kCourseSource =
    "SELECT Root.ROOT_CD, PrsCs.PRSCS_CD, PrsCs.PRSCS_ID_PAR, PrsCs.PRS_CD, PrsCs.PRS_ID_PAR, "
    "PrsCs.USL_ID, PrsCs.USL_ID_DAY, PrsCs.TPP_CD, PrsCs.PRSCS_DT_BEG, PrsCs.PRSCS_DT_END, "
    "PrsCs.MDPRSSET_ID, PrsCs.MDHLPFRM_ID, PrsCs.REEACCTP_ID, PrsCs.RGNSELTP_ID, PrsCs.PRSCS_NMB, "
    "PrsCs.PRSDIR_CD, PrsCs.RSLTOBR_ID, PrsCs.ISHDZAB_ID, PrsCs.PRFMD_ID, PrsCs.CNTRCTANNX_ID, "
    "PrsCs.PRSCS_REHAB, PrsCs.PRSCS_NPL, PrsCs.PRSCS_NPL_CF, PrsCs.PODR_ID, PrsCs.PRSCS_HIST_NMB, "
    "PrsCs.PRSCS_DSP_EXISTS, PrsCs.CFDFTR2_VAL, UUID_TO_CHAR(PrsCs.PRSCS_UUID) AS PRSCS_UUID, "
    "PrsDir.LPU_ID AS LPU_ID_PRSDIR, PrsDir.RGN_CD AS RGN_CD_PRSDIR, PrsSlOnc.PRSSLONC_ID, "
    "CntrctAnnx.CNTRCT_ID, Cntrct.CNTRCT_POLICY_OMS_REQ, Cntrct.CNTRCTTP_ID, "
    "Cntrct.TPP_ID AS CNTRCT_TPP_ID "
    "FROM Root JOIN PERSCURS PrsCs ON COALESCE(PrsCs.PRSCS_ID_PAR, PrsCs.PRSCS_CD) = Root.ROOT_CD "
    "LEFT JOIN PERSDIR PrsDir ON PrsDir.PRSDIR_CD = PrsCs.PRSDIR_CD "
    "LEFT JOIN PERSSLONC PrsSlOnc ON PrsSlOnc.PRSCS_ID = PrsCs.PRSCS_CD "
    "LEFT JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = PrsCs.CNTRCTANNX_ID "
    "LEFT JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "ORDER BY Root.ROOT_CD, IIF(PrsCs.PRSCS_CD = Root.ROOT_CD, 0, 1), PrsCs.PRSCS_CD";

// Code 2: courses that end in the period. A course with operations is taken by its operations
// only when neither of its services is billed by a loader of its own, so that a course of another
// selection code is not billed twice.
const char* const kEndedCondition =
    "(((PrsCs.PRSCS_DT_END BETWEEN '{0}' AND '{1}') AND (PrsCs.REEACCTP_ID <> 1) AND "
    "(PrsCs.REEHD_ID IS NULL)) OR ((PrsCs.REEHD_ID = {2}) AND (PrsCs.REEACCTP_ID IN (0, 1)))) "
    "AND (PrsCs.LPU_ID = {3}) AND ((U.SELR_CD = {4}) OR (U2.SELR_CD = {4}) OR ((U.SELR_CD IS "
    "NULL) AND (U2.SELR_CD IS NULL) AND EXISTS (SELECT PrsCsOp.PRSCSOP_ID FROM PERSCURSOPER "
    "PrsCsOp WHERE (PrsCsOp.PRSCS_ID = PrsCs.PRSCS_CD)))){5}";

// Code 5: courses that run during the period.
const char* const kRunningCondition =
    "(((((PrsCs.PRSCS_DT_END > '{0}') AND (PrsCs.PRSCS_DT_END <= '{1}')) OR (PrsCs.PRSCS_DT_END "
    "IS NULL) OR (PrsCs.PRSCS_DT_END > '{1}')) AND ((PrsCs.PRSCS_DT_BEG BETWEEN '{0}' AND '{1}') "
    "OR (PrsCs.PRSCS_DT_BEG < '{0}')) AND (PrsCs.REEACCTP_ID <> 1) AND (PrsCs.REEHD_ID IS NULL)) "
    "OR ((PrsCs.REEHD_ID = {2}) AND (PrsCs.REEACCTP_ID IN (0, 1)))) AND (PrsCs.LPU_ID = {3}) AND "
    "((U.SELR_CD = {4}) OR (U2.SELR_CD = {4})){5}";

enum Col {
  ROOT_CD,
  PRSCS_CD,
  PRSCS_ID_PAR,
  PRS_CD,
  PRS_ID_PAR,
  USL_ID,
  USL_ID_DAY,
  TPP_CD,
  PRSCS_DT_BEG,
  PRSCS_DT_END,
  MDPRSSET_ID,
  MDHLPFRM_ID,
  REEACCTP_ID,
  RGNSELTP_ID,
  PRSCS_NMB,
  PRSDIR_CD,
  RSLTOBR_ID,
  ISHDZAB_ID,
  PRFMD_ID,
  CNTRCTANNX_ID,
  PRSCS_REHAB,
  PRSCS_NPL,
  PRSCS_NPL_CF,
  PODR_ID,
  PRSCS_HIST_NMB,
  PRSCS_DSP_EXISTS,
  CFDFTR2_VAL,
  PRSCS_UUID,
  LPU_ID_PRSDIR,
  RGN_CD_PRSDIR,
  PRSSLONC_ID,
  CNTRCT_ID,
  CNTRCT_POLICY_OMS_REQ,
  CNTRCTTP_ID,
  CNTRCT_TPP_ID,
};

}  // namespace

void CourseLoader::Run(KindRun& run) {
  std::int32_t currentPatient = -1;
  try {
    const TReeHdItmParam& kind = run.kind;
    StringList& errList = run.errList;
    std::int32_t& caseNo = run.caseNo;
    const std::int16_t selrCd = run.selrCd;
    const TGlbVarSettings& settings = run.statements.settings;
    db::Transaction& tx = run.tx;
    const var::Date min = kind.GetDtBegMin();
    const var::Date max = kind.GetDtEndMax();
    const std::string condition = fmt::format(
        fmt::runtime(selrCd == 2 ? kEndedCondition : kRunningCondition), min.text(), max.text(),
        kind.ReeHdID, kind.LpuID, selrCd, loaders::KindFilters(kind, "PrsCs", "PRSCS_EDIT_CLOSED"));
    const std::string root = fmt::format(fmt::runtime(kCourseRoot), condition);
    run.lastSQL = root + kCourseSource;
    db::Statement source{tx, run.lastSQL};
    source.execute(tx);

    TSourceLookups lookups{tx, root + kCourseSet};
    run.courses = lookups.CourseSet();
    var::Variant previousRoot;
    TReeRec rec;
    while (source.fetch()) {
      auto col = [&source](Col c) { return source.value(static_cast<int>(c)); };
      currentPatient = static_cast<std::int32_t>(col(PRS_CD).intOr(-1));
      const var::Variant root = col(ROOT_CD);
      if (previousRoot.isNull() || root.asInt() != previousRoot.asInt()) {
        ++caseNo;
        previousRoot = root;
      }
      const std::int32_t courseCd = Int32(col(PRSCS_CD));
      const var::Variant courseEnd = col(PRSCS_DT_END);
      const var::Date beg = col(PRSCS_DT_BEG).asDate();
      const std::optional<var::Date> end =
          courseEnd.isNull() ? std::nullopt : std::optional<var::Date>{courseEnd.asDate()};

      // Diagnoses: the final ones, replaced by the current ones below for a course cut at the
      // kind's end.
      var::Variant dsunCd = lookups.CourseMainDiagnosis(courseCd, true);
      var::Variant dschCd = lookups.CourseDiagnosisCharacter(courseCd, dsunCd);
      var::Variant setSop, setOsl;
      lookups.CourseDiagnosisSets(courseCd, true, setSop, setOsl);

      // The policy: the course's payment type at its end; under a contract the row has none and
      // the policy is the one the contract asks for, at the course's begin.
      var::Variant tppCd = col(TPP_CD);
      var::Variant policyTpp = tppCd;
      var::Date policyDate = end.value_or(max);
      const bool contract = !col(CNTRCTANNX_ID).isNull();
      if (contract) {
        tppCd = var::Variant{};
        policyDate = beg;
        if (Is(col(CNTRCT_POLICY_OMS_REQ), 1))
          policyTpp = var::Variant{static_cast<int>(settings.TPP_CD_OMS)};
        else if (Is(col(CNTRCTTP_ID), 2) && !col(CNTRCT_TPP_ID).isNull())
          policyTpp = col(CNTRCT_TPP_ID);
        else
          policyTpp = var::Variant{};
      }
      const TPrsPolicy policy = run.statements.lookups.GetPrsPolicy(
          currentPatient, policyTpp, policyDate, col(PRS_ID_PAR), errList);
      const var::Variant special = lookups.CourseSpecialCases(courseCd);

      const TBilledService& own = lookups.Billed(col(USL_ID));
      const TBilledService& perDay = lookups.Billed(col(USL_ID_DAY));
      const bool hasDayService = !col(USL_ID_DAY).isNull();

      TCourseDays days;
      if (selrCd == 2) {
        const bool dtSel = Is(own.PrsCsDtSel, 1);
        days = ClosedCourseDays(beg, end, max, own.FirstLastOneDay, dtSel,
                                dtSel ? lookups.ChosenDays(courseCd) : std::vector<var::Date>{});
      } else {
        days = RunningCourseDays(beg, end, min, max, own.FirstLastOneDay);
        if (days.CutAtKindEnd) {
          const var::Variant current = lookups.CourseMainDiagnosis(courseCd, false);
          if (!current.isNull()) dsunCd = current;
          lookups.CourseDiagnosisSets(courseCd, false, setSop, setOsl);
        }
      }

      const TCourseRowSource fields{
          col(RGNSELTP_ID), col(RGN_CD_PRSDIR), col(PRSCS_CD),      col(PRSCS_ID_PAR),
          col(PRSDIR_CD),   col(MDHLPFRM_ID),   col(REEACCTP_ID),   col(LPU_ID_PRSDIR),
          col(PRSCS_NMB),   col(RSLTOBR_ID),    col(ISHDZAB_ID),    col(PRFMD_ID),
          col(CNTRCT_ID),   col(CNTRCTANNX_ID), own.PrgTpID,        own.UslTpID,
          col(PRSCS_UUID),  col(PODR_ID),       col(PRSCS_HIST_NMB)};
      auto common = [&](TReeRec& r) {
        FillCourseRow(r, kind.ReeHdID, kind.ReeHdItmID, caseNo, currentPatient, tppCd, policy,
                      fields, lookups);
      };
      auto insert = [&](const TReeRec& r) {
        if (ReeRecInPeriod(r, kind)) run.Insert(r);
      };

      if (!col(USL_ID_DAY).isNull() || !col(USL_ID).isNull()) {
        const TCourseDayRow dayRow{
            hasDayService ? col(USL_ID_DAY) : col(USL_ID),
            hasDayService ? perDay.UslIDRee : own.UslIDRee,
            static_cast<std::int16_t>((hasDayService ? perDay.SelrCd : own.SelrCd).intOr(selrCd)),
            Int32(policy.PrsCd),
            dsunCd,
            setSop,
            setOsl,
            special,
            days.PeriodBeg,
            days.PeriodEnd};
        for (const var::Date& day : days.Days) {
          common(rec);
          FillCourseDayRow(rec, dayRow, day);
          // The course's own service is rendered by the course's staff set.
          if (!hasDayService) rec.MDPRSSET_ID = col(MDPRSSET_ID);
          rec.DSCH_CD = dschCd;
          rec.REE_REHAB = Is(col(PRSCS_REHAB), 1);
          insert(rec);
        }
        if (!days.Days.empty()) {
          const std::size_t count = days.Days.size();
          CloseCourseDays(rec, count, selrCd);
          rec.PRSSLONC_ID = col(PRSSLONC_ID);
          rec.REE_NPL = col(PRSCS_NPL);
          const var::Variant npl = col(PRSCS_NPL_CF);
          if (!col(PRSCS_NPL).isNull())
            rec.REE_PAY_CF = npl.isNull() ? var::Decimal{0, 2} : npl.asDecimal(2);
          else if (count <= 3 && !npl.isNull())
            rec.REE_PAY_CF = npl.asDecimal(2);
          else
            rec.REE_PAY_CF = var::Decimal{100, 2};
          if (!col(CFDFTR2_VAL).isNull()) rec.CFDFTR_VAL = col(CFDFTR2_VAL).asDecimal(5);
          rec.CLCR_CD = std::int64_t{contract && hasDayService ? 1 : 2};
          if (Is(rec.TPP_CD, settings.TPP_CD_OMS) || Is(rec.TPP_CD, settings.TPP_CD_BUDGET))
            AddCourseHelpType(rec, Is(col(PRSCS_DSP_EXISTS), 1), own.UslGrpCd,
                              run.statements.helpTypes);
          insert(rec);
        }
      }

      if (col(USL_ID).isNull()) {
        for (const TCourseOperation& op : lookups.Operations(courseCd)) {
          if (op.UslID.isNull()) continue;
          // A running course is selected every month: each operation is billed in the month
          // of its date only.
          if (selrCd == 5 &&
              (op.DtBeg.isNull() || op.DtBeg.asDate() < min || op.DtBeg.asDate() > max))
            continue;
          const TBilledService& billed = lookups.Billed(op.UslID);
          common(rec);
          rec.PRS_CD_PAR = currentPatient;
          rec.PRSCSOP_ID = op.PrsCsOpID;
          rec.CLCR_CD = std::int64_t{2};
          rec.USL_ID = op.UslID;
          rec.USL_ID_REE = billed.UslIDRee;
          rec.VIS_DT = op.DtBeg;
          rec.PRSSL_CLOSED = 1;
          rec.DSUN_CD = dsunCd;
          rec.VISUSL_QTY = op.Cnt;
          rec.DT_BEG = beg;
          rec.DT_END = end.value_or(max);
          rec.SELR_CD = 2;
          rec.MDPRSSET_ID = col(MDPRSSET_ID);
          rec.REE_USL_UUID = op.Uuid;
          insert(rec);
        }
      }
    }
    source.close();
  } catch (const std::exception& e) {
    std::throw_with_nested(
        std::runtime_error(fmt::format("{} (PrsId = {})", e.what(), currentPatient)));
  }
}
