// The completed-case loader: each visit service of a case billed as a case becomes a detail row
// with a case number of its own, and the case's closing service also a header row billed under
// the case's service, whose totals the header correction fills in from its detail rows.
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "calc/engine/ree_rec.h"
#include "calc/loaders/loader_filters.h"
#include "calc/loaders/source_loaders.h"
#include "calc/loaders/source_lookups.h"
#include "common/rounding.h"
#include "data/app_proc.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

using loaders::Int32;
using loaders::Is;

namespace {

const char* const kCaseSource =
    "SELECT PrsSl.PRS_CD, PrsSl.USL_CD, PrsSl.DSUN_CD, UUID_TO_CHAR(PrsSl.PRSSL_UUID) AS "
    "PRSSL_UUID, PrsSl.TPP_CD, PrsSl.PRSSL_DT_BEG, PrsSl.PRSSL_DT_END, PrsSl.PRSSL_ID, "
    "PrsSl.REEACCTP_ID, PrsSl.RGNSELTP_ID, PrsSl.PRSDIR_CD, PrsSl.CNTRCTANNX_ID, PrsSl.VISGL_ID, "
    "PrsSl.PRSSL_REHAB, PrsSl.PLCVIS_ID, VisUsl.VISUSL_ID, VisUsl.USL_CD AS USL_CD_VISUSL, "
    "VisUsl.PRSSL_CLOSED, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, VisUsl.PRSDSP_STATE, "
    "VisUsl.CNTRCTANNX_ID AS CNTRCTANNX_ID_VISUSL, VisUsl.MDPRSSET_ID_DIR, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID) AS VISUSL_UUID, VisUsl.VISUSL_UET_CNT, "
    "VisUsl.VISUSL_UET_QTTY, UslCl.RSLTOBR_ID, UslCl.ISHDZAB_ID, UslCl.PRFMD_ID, "
    "UslCl.PRS_ID_PAR, UslCl.MDHLPFRM_ID, PrsDir.LPU_ID AS LPU_ID_PRSDIR, "
    "PrsDir.RGN_CD AS RGN_CD_PRSDIR, VisMed.VIS_DT, VisMed.VISMD_CD, VisMed.MDPRSSET_ID, "
    "VisMed.PODR_ID, VisMed.PRSCRD_NMB, CntrctAnnx.CNTRCT_ID, PrsSlOnc.PRSSLONC_ID "
    "FROM PERSSLUCH PrsSl "
    "JOIN VISITUSL VisUsl ON VisUsl.PRSSL_ID = PrsSl.PRSSL_ID "
    "LEFT JOIN GET_DATA_USL_CLOSED(PrsSl.PRSSL_ID) UslCl ON UslCl.PRSSL_ID_OUT = PrsSl.PRSSL_ID "
    "LEFT JOIN PERSDIR PrsDir ON PrsDir.PRSDIR_CD = PrsSl.PRSDIR_CD "
    "LEFT JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "LEFT JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = PrsSl.CNTRCTANNX_ID "
    "LEFT JOIN PERSSLONC PrsSlOnc ON PrsSlOnc.PRSSL_ID = PrsSl.PRSSL_ID "
    "WHERE (((PrsSl.PRSSL_DT_END BETWEEN '{}' AND '{}') AND (PrsSl.REEACCTP_ID <> 1) AND "
    "(PrsSl.REEHD_ID IS NULL)) OR ((PrsSl.REEHD_ID = {}) AND (PrsSl.REEACCTP_ID IN (0, 1)))) AND "
    "(PrsSl.LPU_ID = {}) AND (PrsSl.PRSSL_USL_PAY = 1) AND (VisUsl.VISUSL_IN_REE = 1){} "
    "ORDER BY VisUsl.PRSSL_ID, VisUsl.PRSSL_CLOSED, VisUsl.VISUSL_ID";

enum Col {
  PRS_CD,
  USL_CD,
  DSUN_CD,
  PRSSL_UUID,
  TPP_CD,
  PRSSL_DT_BEG,
  PRSSL_DT_END,
  PRSSL_ID,
  REEACCTP_ID,
  RGNSELTP_ID,
  PRSDIR_CD,
  CNTRCTANNX_ID,
  VISGL_ID,
  PRSSL_REHAB,
  PLCVIS_ID,
  VISUSL_ID,
  USL_CD_VISUSL,
  PRSSL_CLOSED,
  VISUSL_CNT,
  VISUSL_QTY,
  PRSDSP_STATE,
  CNTRCTANNX_ID_VISUSL,
  MDPRSSET_ID_DIR,
  VISUSL_UUID,
  VISUSL_UET_CNT,
  VISUSL_UET_QTTY,
  RSLTOBR_ID,
  ISHDZAB_ID,
  PRFMD_ID,
  PRS_ID_PAR,
  MDHLPFRM_ID,
  LPU_ID_PRSDIR,
  RGN_CD_PRSDIR,
  VIS_DT,
  VISMD_CD,
  MDPRSSET_ID,
  PODR_ID,
  PRSCRD_NMB,
  CNTRCT_ID,
  PRSSLONC_ID,
};

}  // namespace

void CaseLoader::Run(KindRun& run) {
  std::int32_t patient = -1;
  try {
    const TReeHdItmParam& kind = run.kind;
    StringList& errList = run.errList;
    std::int32_t& caseNo = run.caseNo;
    const TGlbVarSettings& settings = run.statements.settings;
    db::Transaction& tx = run.tx;
    const var::Date max = kind.GetDtEndMax();
    run.lastSQL =
        fmt::format(fmt::runtime(kCaseSource), kind.GetDtBegMin().text(), max.text(), kind.ReeHdID,
                    kind.LpuID, loaders::KindFilters(kind, "PrsSl", "PRSSL_EDIT_CLOSED"));
    db::Statement source{tx, run.lastSQL};
    source.execute(tx);

    TSourceLookups lookups{tx};
    TPrsDspMap& dispensary = run.statements.dispensary;
    // The main diagnosis character at the closing service, asked once per case.
    db::Statement closingCharacter{
        tx,
        "SELECT VisDS.DSCH_CD FROM VISITUSL VisUsl INNER JOIN VISITDS VisDS ON (VisDS.VISUSL_ID = "
        "VisUsl.VISUSL_ID) WHERE (VisUsl.PRSSL_ID = ?) AND (VisUsl.PRSSL_CLOSED = 1) AND "
        "(VisDS.DSTP_CD = 1)"};
    std::int64_t characterCase = -1;
    var::Variant character;
    var::Variant special;
    TPrsDsp dsp;
    TReeRec rec;
    while (source.fetch()) {
      auto col = [&source](Col c) { return source.value(static_cast<int>(c)); };
      ++caseNo;
      patient = Int32(col(PRS_CD));
      const std::int32_t caseId = Int32(col(PRSSL_ID));
      const var::Variant visDt = col(VIS_DT);
      const var::Date visitDate = visDt.isNull() ? max : visDt.asDate();
      // A case pinned to the kind while still open ends at the kind's end.
      const var::Date caseEnd = col(PRSSL_DT_END).isNull() ? max : col(PRSSL_DT_END).asDate();

      const var::Variant prvlgId = run.statements.lookups.GetPersPrvlgId(patient, visitDate);

      const var::Variant cntrctId = col(CNTRCT_ID);
      const var::Variant tppCd = cntrctId.isNull() ? col(TPP_CD) : var::Variant{};
      const TPrsPolicy policy =
          run.statements.lookups.GetPrsPolicy(patient, tppCd, caseEnd, col(PRS_ID_PAR), errList);
      if (characterCase != caseId) {
        characterCase = caseId;
        special = lookups.CaseSpecialCases(caseId);
        character = var::Variant{};
        closingCharacter.execute(tx, {caseId});
        if (closingCharacter.fetch()) character = closingCharacter.value(0);
        closingCharacter.close();
      }

      const TBilledService& caseService = lookups.Billed(col(USL_CD));
      const TBilledService& visitService = lookups.Billed(col(USL_CD_VISUSL));

      ClearReeRec(rec);
      rec.REE_CASE_ID = caseNo;
      rec.REEHD_ID = kind.ReeHdID;
      rec.REEHDITM_ID = kind.ReeHdItmID;
      rec.PRS_CD = patient;
      rec.PRS_CD_PAR = Int32(policy.PrsCd);
      rec.USL_ID = col(USL_CD_VISUSL);
      rec.USL_ID_REE = visitService.UslIDRee;
      rec.DSUN_CD = col(DSUN_CD);
      rec.DSCH_CD = character;
      rec.VIS_DT = visDt;
      rec.TPP_CD = tppCd;
      const var::Variant quantity = col(VISUSL_QTY);
      rec.VISUSL_QTY = var::Decimal{col(VISUSL_CNT).intOr(0), 0} *
                       (quantity.isNull() ? var::Decimal{0, 2} : quantity.asDecimal(2));
      const var::Variant unitQuantity = col(VISUSL_UET_QTTY);
      const var::Decimal units =
          (var::Decimal{col(VISUSL_UET_CNT).intOr(0), 0} *
           (unitQuantity.isNull() ? var::Decimal{0, 3} : unitQuantity.asDecimal(3)))
              .rounded(2);
      if (units.units >= 1) {
        double children = 0.0;
        if (!appProcObj_.GetVisitUslUet(Int32(col(VISUSL_ID)), children))
          throw std::runtime_error(appProcObj_.LastError);
        // The child services' units come summed from values rounded to the hundredth.
        rec.REE_UET_QTTY = units + var::Decimal::fromDouble(children, 2);
      }
      lookups.GetRgnTpCd(col(RGNSELTP_ID), policy, col(RGN_CD_PRSDIR), rec);
      rec.INSC_CD = policy.InscCd;
      rec.PRSINS_ID = policy.PrsInsID;
      rec.DT_BEG = col(PRSSL_DT_BEG).asDate();
      rec.DT_END = caseEnd;
      rec.PRSSL_CLOSED = 0;
      rec.SELR_CD = 3;
      rec.VISMD_CD = col(VISMD_CD);
      rec.MDPRSSET_ID = col(MDPRSSET_ID);
      rec.MDPRSSET_ID_DIR = col(MDPRSSET_ID_DIR);
      rec.PRSSL_ID = caseId;
      rec.PRSDIR_CD = col(PRSDIR_CD);
      rec.MDHLPFRM_ID = col(MDHLPFRM_ID);
      rec.REEACCTP_ID = static_cast<std::int16_t>(col(REEACCTP_ID).intOr(0));
      rec.VISMD_CNT = std::int64_t{1};
      rec.PRSCS_NMB = std::int64_t{1};
      rec.PRSPRVLG_ID = prvlgId;
      rec.CNTRCT_ID = cntrctId;
      rec.CNTRCTANNX_ID = col(CNTRCTANNX_ID);
      if (!cntrctId.isNull()) rec.CLCR_CD = std::int64_t{1};
      rec.RSLTOBR_ID = col(RSLTOBR_ID);
      rec.ISHDZAB_ID = col(ISHDZAB_ID);
      rec.PRFMD_ID = col(PRFMD_ID);
      rec.SPCOCCUR_CD_SET = special;
      rec.PRGTP_ID = caseService.PrgTpID;
      rec.USLTP_ID = caseService.UslTpID;
      rec.VISGL_ID = col(VISGL_ID);
      rec.REE_REHAB = Is(col(PRSSL_REHAB), 1);
      rec.REE_SL_UUID = col(PRSSL_UUID);
      rec.REE_USL_UUID = col(VISUSL_UUID);
      rec.PODR_ID = col(PODR_ID);
      if (!col(PRSCRD_NMB).isNull())
        rec.PRSCRD_NMB_EXT = col(PRSCRD_NMB);
      else if (!rec.PODR_ID.isNull())
        rec.PRSCRD_NMB_EXT = run.statements.lookups.GetPrsCrdNmb(patient, Int32(rec.PODR_ID),
                                                                 settings.REE_PRSCRD_NMB_EXT);

      if (ReeRecInPeriod(rec, kind)) run.Insert(rec);

      if (caseService.UslIDRee.isNull() || !Is(col(PRSSL_CLOSED), 1)) continue;
      rec.USL_ID = col(USL_CD);
      rec.USL_ID_REE = caseService.UslIDRee;
      rec.LPU_ID_DIR = col(LPU_ID_PRSDIR);
      rec.VIS_DT = var::Variant{};
      rec.PRSSL_CLOSED = 1;
      rec.PRSSLONC_ID = col(PRSSLONC_ID);
      rec.VISUSL_QTY = std::int64_t{0};
      const bool oms = Is(rec.TPP_CD, settings.TPP_CD_OMS);
      if (oms || Is(rec.TPP_CD, settings.TPP_CD_BUDGET)) {
        const var::Variant ownState = col(PRSDSP_STATE);
        if (!ownState.isNull()) {
          rec.PRSDSP_STATE = ownState;
        } else if (!rec.DSUN_CD.isNull() && !col(PRSSL_DT_BEG).isNull()) {
          dsp.PrsCd = patient;
          std::string err;
          if (!dispensary.GetStatus(dsp, rec.DSUN_CD.text(), err, caseEnd, rec.DT_BEG))
            throw std::runtime_error(err);
          if (dsp.Status != -1) rec.PRSDSP_STATE = std::int64_t{dsp.Status};
        }
        if (!rec.PODR_ID.isNull() && !caseService.UslGrpCd.isNull() && !rec.MDPRSSET_ID.isNull()) {
          rec.MDHLPTP_ID =
              run.statements.helpTypes.Find(Int32(rec.PODR_ID), Int32(caseService.UslGrpCd),
                                            Int32(rec.USL_ID_REE), Int32(rec.MDPRSSET_ID));
        }
        if (oms) rec.PLCVIS_ID = col(PLCVIS_ID);
      }
      if (ReeRecInPeriod(rec, kind)) run.Insert(rec);
    }
    source.close();
  } catch (const std::exception& e) {
    std::throw_with_nested(std::runtime_error(fmt::format("{} (PrsId = {})", e.what(), patient)));
  }
}

void CaseHeaderCorrection::Run(KindRun& run) {
  db::Transaction& tx = run.tx;
  const std::int32_t reeHdItmID = run.kind.ReeHdItmID;
  {
    // The totals of every case of the kind in one read, then each header written by its
    // database key: a header found by kind and case would cost a walk over the kind's rows.
    struct Totals {
      double qty = 0.0;
      std::int64_t visits = 0;
      double units = 0.0;
    };
    struct Header {
      std::string key;  // RDB$DB_KEY, valid for the transaction
      std::int64_t caseId = 0;
      var::Variant calcForWork;
    };
    std::vector<Header> headers;
    std::map<std::int64_t, Totals> totals;
    {
      db::Statement read{tx,
                         "SELECT R.RDB$DB_KEY, R.PRSSL_ID, U.USL_CALC_FOR_WORK FROM REESTR R JOIN "
                         "USL U ON U.USL_CD = R.USL_ID_REE WHERE (R.REEHDITM_ID = ?) AND "
                         "(R.PRSSL_CLOSED = 1) AND (R.SELR_CD = 3) AND (R.PRSSL_ID IS NOT NULL)"};
      read.execute(tx, {reeHdItmID});
      while (read.fetch())
        headers.push_back({read.value(0).asString(), read.value(1).asInt(), read.value(2)});
      read.close();
      db::Statement sums{tx,
                         "SELECT PRSSL_ID, SUM(VISUSL_QTY) AS USL_QTTY, COUNT(DISTINCT VISMD_CD) "
                         "AS VISMD_CNT, SUM(REE_UET_QTTY) AS UET_QTTY FROM REESTR WHERE "
                         "(REEHDITM_ID = ?) AND (PRSSL_ID IS NOT NULL) AND (PRSSL_CLOSED = 0) "
                         "GROUP BY PRSSL_ID"};
      sums.execute(tx, {reeHdItmID});
      while (sums.fetch())
        totals[sums.value(0).asInt()] = {sums.value(1).doubleOr(0.0), sums.value(2).intOr(0),
                                         RoundHalfUp(2, sums.value(3).doubleOr(0.0))};
      sums.close();
    }
    db::Statement update{tx,
                         "UPDATE REESTR SET VISUSL_QTY = ?, VISMD_CNT = ?, REE_UET_CF = ?, "
                         "REE_UET_QTTY = ? WHERE RDB$DB_KEY = ?"};
    for (const Header& h : headers) {
      const Totals t = totals.count(h.caseId) ? totals.at(h.caseId) : Totals{};
      const double cf = Is(h.calcForWork, 1) ? 1.0 : GetUetCf(t.units);
      update.execute(tx, {var::Variant{t.qty}.asDecimal(2), t.visits, var::Variant{cf}.asDecimal(2),
                          var::Variant{t.units}.asDecimal(2), h.key});
    }
  }
}
