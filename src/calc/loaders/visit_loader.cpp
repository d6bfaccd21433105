#include "calc/loaders/visit_loader.h"

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "calc/loaders/source_lookups.h"
#include "data/dtmdobj.h"
#include "data/string_list.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/encoding.h"

namespace {

// Only the main diagnosis makes a row, and a service without diagnoses only under a contract:
// the statement leaves the other diagnoses' rows out, so that they are neither sorted nor
// fetched. The special-case codes and the oncology cases are read by the kind beside it
// (kVisitSpecialCases, kVisitOncology). The direction's clinic and the contract are looked up only
// for the services that name one: a join would search its index for every service of the kind.
//
// The rows come in the order of their columns, as a DISTINCT of them sorts them: that order
// numbers the cases. Every column is one of the visit (VISMD_CD), of the service (VISUSL_ID) or
// of its diagnosis, so the sort needs only the columns up to those keys, and two rows equal in
// them are the same row, which the loader takes once (SourceKey).
const char* const kVisitSource =
    "SELECT VisMed.PRS_CD, VisMed.VIS_DT, VisMed.VISMD_CD, VisMed.MDPRSSET_ID, VisMed.VISGL_CD, "
    "VisMed.RSLTOBR_ID, VisMed.ISHDZAB_ID, VisMed.PRFMD_ID, VisMed.PRS_ID_PAR, VisMed.PODR_ID, "
    "VisMed.PRSCRD_NMB, VisMed.PLCVIS_ID, VisMed.MDHLPFRM_ID, VisMed.VISMD_REHAB, "
    "VisUsl.USL_CD AS USL_ID, VisUsl.VISUSL_CNT, VisUsl.VISUSL_QTY, VisUsl.TPP_CD, "
    "VisUsl.REEACCTP_ID, VisUsl.VISUSL_ID, VisUsl.VISUSL_UET_CNT, VisUsl.VISUSL_UET_QTTY, "
    "VisUsl.MDPRSSET_ID_DIR, VisUsl.PRSDIR_ID, VisUsl.CNTRCTANNX_ID, VisUsl.PRSDSP_STATE, "
    "UUID_TO_CHAR(VisUsl.VISUSL_UUID), VisDS.DSUN_CD, VisDS.DSCH_CD, VisDS.DSTP_CD, "
    "IIF(VisUsl.PRSDIR_ID IS NULL, NULL, (SELECT PrsDir.LPU_ID FROM PERSDIR PrsDir "
    "WHERE PrsDir.PRSDIR_CD = VisUsl.PRSDIR_ID)) AS LPU_ID_PRSDIR, "
    "IIF(VisUsl.CNTRCTANNX_ID IS NULL, NULL, (SELECT CntrctAnnx.CNTRCT_ID FROM CONTRACTANNX "
    "CntrctAnnx WHERE CntrctAnnx.CNTRCTANNX_ID = VisUsl.CNTRCTANNX_ID)) AS CNTRCT_ID, "
    "IIF(VisUsl.CNTRCTANNX_ID IS NULL, NULL, (SELECT Cntrct.CNTRCTTP_ID FROM CONTRACTANNX "
    "CntrctAnnx JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "WHERE CntrctAnnx.CNTRCTANNX_ID = VisUsl.CNTRCTANNX_ID)) AS CNTRCTTP_ID, "
    "IIF(VisUsl.CNTRCTANNX_ID IS NULL, NULL, (SELECT Cntrct.TPP_ID FROM CONTRACTANNX "
    "CntrctAnnx JOIN CONTRACT Cntrct ON Cntrct.CNTRCT_ID = CntrctAnnx.CNTRCT_ID "
    "WHERE CntrctAnnx.CNTRCTANNX_ID = VisUsl.CNTRCTANNX_ID)) AS CNTRCT_TPP_ID "
    "FROM VISITMED VisMed "
    "JOIN VISITUSL VisUsl ON VisUsl.VISMD_CD = VisMed.VISMD_CD "
    "LEFT JOIN VISITDS VisDS ON VisDS.VISUSL_ID = VisUsl.VISUSL_ID "
    "WHERE ({}) AND ((VisDS.DSTP_CD = 1) OR ((VisDS.DSTP_CD IS NULL) AND EXISTS (SELECT 1 "
    "FROM CONTRACTANNX CntrctAnnx WHERE (CntrctAnnx.CNTRCTANNX_ID = VisUsl.CNTRCTANNX_ID) AND "
    "(CntrctAnnx.CNTRCT_ID IS NOT NULL)))) "
    "ORDER BY VisMed.PRS_CD, VisMed.VIS_DT, VisMed.VISMD_CD, VisUsl.USL_CD, VisUsl.VISUSL_CNT, "
    "VisUsl.VISUSL_QTY, VisUsl.TPP_CD, VisUsl.REEACCTP_ID, VisUsl.VISUSL_ID, VisDS.DSUN_CD, "
    "VisDS.DSCH_CD, VisDS.DSTP_CD";

// The kind's visit services (VisMed and VisUsl). A service of a case counts only while its case
// is not paid by the service; the case is looked up only for the services that have one.
const char* const kVisitCondition =
    "(((VisMed.VIS_DT BETWEEN '{}' AND '{}') AND (VisUsl.REEACCTP_ID <> 1) AND "
    "(VisUsl.REEHD_ID IS NULL)) OR ((VisUsl.REEHD_ID = {}) AND (VisUsl.REEACCTP_ID IN (0, 1)))) "
    "AND (VisMed.LPU_ID = {}) AND (VisUsl.VISUSL_IN_REE = 1) AND (VisUsl.VISUSL_ID_PAR IS NULL) "
    "AND ((VisUsl.PRSSL_ID IS NULL) OR EXISTS (SELECT 1 FROM PERSSLUCH PrsSl WHERE "
    "(PrsSl.PRSSL_ID = VisUsl.PRSSL_ID) AND (PrsSl.PRSSL_USL_PAY = 0))) {}{}";

// The special-case codes of the kind's visit services, in code order. The codes drive the read:
// few services have any, and each is tested against the kind's condition by its keys, instead of
// every service of the kind being joined to a table that mostly holds nothing for it.
const char* const kVisitSpecialCases =
    "SELECT Spc.VISUSL_ID, Spc.SPCOCCUR_CD FROM VISITUSLSPCOCCUR Spc WHERE EXISTS (SELECT 1 "
    "FROM VISITUSL VisUsl JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "WHERE (VisUsl.VISUSL_ID = Spc.VISUSL_ID) AND {}) ORDER BY Spc.VISUSL_ID, Spc.SPCOCCUR_CD";

// The oncology cases of the kind's visit services, driven by the cases for the same reason. A
// service with several cases makes a row of each, in the order of the cases.
const char* const kVisitOncology =
    "SELECT Onc.VISUSL_ID, Onc.PRSSLONC_ID FROM PERSSLONC Onc WHERE EXISTS (SELECT 1 "
    "FROM VISITUSL VisUsl JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "WHERE (VisUsl.VISUSL_ID = Onc.VISUSL_ID) AND {}) ORDER BY Onc.VISUSL_ID, Onc.PRSSLONC_ID";

// The child services of the kind's visit services, for their labour units; driven by the child
// rows for the same reason.
const char* const kVisitChildren =
    "SELECT Ch.VISUSL_ID_PAR, Ch.VISUSL_UET_CNT, Ch.VISUSL_UET_QTTY FROM VISITUSL Ch "
    "WHERE (Ch.VISUSL_ID_PAR IS NOT NULL) AND EXISTS (SELECT 1 FROM VISITUSL VisUsl "
    "JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "WHERE (VisUsl.VISUSL_ID = Ch.VISUSL_ID_PAR) AND {})";

// The positions of the source columns, in the order of the statement.
enum Col {
  PRS_CD,
  VIS_DT,
  VISMD_CD,
  MDPRSSET_ID,
  VISGL_CD,
  RSLTOBR_ID,
  ISHDZAB_ID,
  PRFMD_ID,
  PRS_ID_PAR,
  PODR_ID,
  PRSCRD_NMB,
  PLCVIS_ID,
  MDHLPFRM_ID,
  VISMD_REHAB,
  USL_ID,
  VISUSL_CNT,
  VISUSL_QTY,
  TPP_CD,
  REEACCTP_ID,
  VISUSL_ID,
  VISUSL_UET_CNT,
  VISUSL_UET_QTTY,
  MDPRSSET_ID_DIR,
  PRSDIR_ID,
  CNTRCTANNX_ID,
  PRSDSP_STATE,
  VISUSL_UUID,
  DSUN_CD,
  DSCH_CD,
  DSTP_CD,
  LPU_ID_PRSDIR,
  CNTRCT_ID,
  CNTRCTTP_ID,
  CNTRCT_TPP_ID,
};

std::int32_t Int32(const var::Variant& v) {
  return static_cast<std::int32_t>(v.asInt());
}

bool Is(const var::Variant& v, std::int64_t value) {
  return !v.isNull() && v.asInt() == value;
}

// The current row of the source query, by column.
struct SourceRow {
  const db::Statement& source;
  var::Variant operator()(Col c) const { return source.value(static_cast<int>(c)); }
};

// The columns that tell one source row from another (see kVisitSource), as the database compares
// them: a diagnosis code's trailing blanks do not count.
struct SourceKey {
  var::Variant visUslId, dsunCd, dschCd, dstpCd;

  static SourceKey Of(const SourceRow& col) {
    var::Variant dsun = col(DSUN_CD);
    if (!dsun.isNull()) dsun = var::Variant{text::trimRight(dsun.text())};
    return {col(VISUSL_ID), std::move(dsun), col(DSCH_CD), col(DSTP_CD)};
  }
  bool operator==(const SourceKey&) const = default;
};

std::string VisitCondition(const TReeHdItmParam& kind) {
  const std::string payment = kind.TppCd.isNull()
                                  ? std::string{" AND (VisUsl.TPP_CD IS NULL)"}
                                  : fmt::format(" AND (VisUsl.TPP_CD = {})", kind.TppCd.asInt());
  return fmt::format(fmt::runtime(kVisitCondition), kind.GetDtBegMin().text(),
                     kind.GetDtEndMax().text(), kind.ReeHdID, kind.LpuID,
                     kind.EditClosed ? " AND (VisUsl.VISUSL_EDIT_CLOSED = 1)" : "", payment);
}

// The special-case codes of each of the kind's visit services, as the registry writes them.
std::map<std::int32_t, var::Variant> SpecialCases(db::Transaction& tx,
                                                  const std::string& condition) {
  std::map<std::int32_t, var::Variant> sets;
  db::Statement read{tx, fmt::format(fmt::runtime(kVisitSpecialCases), condition)};
  read.execute(tx);
  while (read.fetch())
    FoldSpecialCases(sets, static_cast<std::int32_t>(read.getInt(0)), read.value(1));
  return sets;
}

// The oncology cases of each of the kind's visit services, in case order.
std::map<std::int32_t, std::vector<var::Variant>> OncologyCases(db::Transaction& tx,
                                                                const std::string& condition) {
  std::map<std::int32_t, std::vector<var::Variant>> cases;
  db::Statement read{tx, fmt::format(fmt::runtime(kVisitOncology), condition)};
  read.execute(tx);
  while (read.fetch()) cases[static_cast<std::int32_t>(read.getInt(0))].push_back(read.value(1));
  return cases;
}

// Contract services carry no payment type of their own; the policy is looked up for the
// contract's payment type only when the contract is an insurer's (type 2).
void PaymentTypes(const SourceRow& col, var::Variant& tppCd, var::Variant& policyTpp) {
  tppCd = col(TPP_CD);
  policyTpp = tppCd;
  if (col(CNTRCTANNX_ID).isNull()) return;
  tppCd = var::Variant{};
  const var::Variant contractTpp = col(CNTRCT_TPP_ID);
  policyTpp = Is(col(CNTRCTTP_ID), 2) && !contractTpp.isNull() ? contractTpp : var::Variant{};
}

// The row's fields that come from the source row, the policy and the billed service.
void FillFromSource(const SourceRow& col, const TReeHdItmParam& kind, const TPrsPolicy& policy,
                    const TBilledService& billed, const var::Variant& tppCd,
                    const var::Variant& prvlgId, const var::Variant& oncologyCase,
                    std::int32_t caseNo, std::int32_t currentPatient, TReeRec& rec) {
  const var::Variant cntrctId = col(CNTRCT_ID);
  const var::Variant visDt = col(VIS_DT);
  const var::Variant visUslId = col(VISUSL_ID);
  ::ClearReeRec(rec);
  rec.REE_CASE_ID = caseNo;
  rec.REEHD_ID = kind.ReeHdID;
  rec.REEHDITM_ID = kind.ReeHdItmID;
  rec.PRS_CD = currentPatient;
  rec.PRS_CD_PAR = Int32(policy.PrsCd);
  rec.USLTP_ID = billed.UslTpID;
  rec.PRGTP_ID = billed.PrgTpID;
  rec.USL_ID_REE = billed.UslIDRee;
  rec.USL_ID = col(USL_ID);
  rec.DSUN_CD = col(DSUN_CD);
  rec.DSCH_CD = col(DSCH_CD);
  rec.VIS_DT = visDt;
  rec.TPP_CD = tppCd;
  rec.RGN_CD = policy.RgnCd;
  rec.RGNTP_CD = policy.RgnTpCd;
  rec.INSC_CD = policy.InscCd;
  rec.PRSINS_ID = policy.PrsInsID;
  rec.DT_BEG = kind.DtBeg;
  rec.DT_END = kind.DtEnd;
  rec.PRSSL_CLOSED = 1;
  rec.SELR_CD = 1;
  rec.VISMD_CD = col(VISMD_CD);
  rec.VISUSL_ID = visUslId;
  rec.MDPRSSET_ID = col(MDPRSSET_ID);
  rec.MDPRSSET_ID_DIR = col(MDPRSSET_ID_DIR);
  rec.PRSSLONC_ID = oncologyCase;
  rec.MDHLPFRM_ID = col(MDHLPFRM_ID);
  rec.REEACCTP_ID = static_cast<std::int16_t>(col(REEACCTP_ID).intOr(0));
  rec.PRSDIR_CD = col(PRSDIR_ID);
  rec.VISMD_CNT = std::int64_t{1};
  rec.PRSCS_NMB = std::int64_t{1};
  rec.LPU_ID_DIR = col(LPU_ID_PRSDIR);
  rec.PRSPRVLG_ID = prvlgId;
  rec.CNTRCT_ID = cntrctId;
  rec.CNTRCTANNX_ID = col(CNTRCTANNX_ID);
  if (!cntrctId.isNull()) rec.CLCR_CD = std::int64_t{1};
  rec.RSLTOBR_ID = col(RSLTOBR_ID);
  rec.ISHDZAB_ID = col(ISHDZAB_ID);
  rec.PRFMD_ID = col(PRFMD_ID);
  rec.VISGL_ID = col(VISGL_CD);
  rec.REE_REHAB = Is(col(VISMD_REHAB), 1);
  rec.REE_SL_UUID = col(VISUSL_UUID);
  rec.REE_USL_UUID = rec.REE_SL_UUID;
  rec.PODR_ID = col(PODR_ID);

  rec.REE_PAY_CF = Is(billed.UslIsTele, 1) ? var::Decimal{50, 2} : var::Decimal{100, 2};
  // Count × quantity, exactly as the NUMERIC column holds it.
  const var::Variant quantity = col(VISUSL_QTY);
  rec.VISUSL_QTY = var::Decimal{col(VISUSL_CNT).intOr(0), 0} *
                   (quantity.isNull() ? var::Decimal{0, 2} : quantity.asDecimal(2));
}

// Labour units: the service's own and, when it has any, those of its child services.
void AddLabourUnits(const SourceRow& col, const TBilledService& billed, TChildUnits& children,
                    TReeRec& rec) {
  const var::Variant quantity = col(VISUSL_UET_QTTY);
  var::Decimal units = var::Decimal{col(VISUSL_UET_CNT).intOr(0), 0} *
                       (quantity.isNull() ? var::Decimal{0, 3} : quantity.asDecimal(3));
  if (units.toDouble() >= 0.01) {
    // The child services' units come summed from values rounded to the hundredth.
    units = units + var::Decimal::fromDouble(children.Of(Int32(rec.VISUSL_ID)), 2);
    rec.REE_UET_QTTY = units;
    rec.REE_UET_CF = Is(billed.UslCalcForWork, 1) ? 1.0 : GetUetCf(units.toDouble());
  }
}

// The dispensary status, the type of medical help and the place of the visit of OMS and budget
// rows.
void AddOmsAndBudgetDetails(const SourceRow& col, const TBilledService& billed, KindStatements& ctx,
                            std::int32_t currentPatient, var::Date visitDate, TPrsDsp& dsp,
                            TReeRec& rec) {
  const TGlbVarSettings& settings = ctx.settings;
  const bool oms = Is(rec.TPP_CD, settings.TPP_CD_OMS);
  if (oms || Is(rec.TPP_CD, settings.TPP_CD_BUDGET)) {
    const var::Variant ownState = col(PRSDSP_STATE);
    if (!ownState.isNull()) {
      rec.PRSDSP_STATE = ownState;
    } else if (!rec.DSUN_CD.isNull()) {
      dsp.PrsCd = currentPatient;
      std::string err;
      if (!ctx.dispensary.GetStatus(dsp, rec.DSUN_CD.text(), err, visitDate, visitDate))
        throw std::runtime_error(err);
      if (dsp.Status != -1) rec.PRSDSP_STATE = std::int64_t{dsp.Status};
    }
    const var::Variant group = billed.UslGrpCd;
    if (!rec.PODR_ID.isNull() && !group.isNull() && !rec.MDPRSSET_ID.isNull() &&
        !rec.USL_ID_REE.isNull()) {
      rec.MDHLPTP_ID = ctx.helpTypes.Find(Int32(rec.PODR_ID), Int32(group), Int32(rec.USL_ID_REE),
                                          Int32(rec.MDPRSSET_ID));
    }
    if (oms) rec.PLCVIS_ID = col(PLCVIS_ID);
  }
}

// An inter-territorial visit is billed for its own date: the row is written with it, so that the
// period's dates need not be rewritten after the load.
void BillInterTerritorialByDate(TReeRec& rec) {
  if (!Is(rec.RGNTP_CD, 2)) return;
  rec.DT_BEG = rec.DT_END = rec.VIS_DT.asDate();
}

}  // namespace

void VisitLoader::Run(KindRun& run) {
  std::int32_t currentPatient = 0;
  try {
    KindStatements& ctx = run.statements;
    const TReeHdItmParam& kind = run.kind;
    const std::string condition = VisitCondition(kind);
    run.lastSQL = fmt::format(fmt::runtime(kVisitSource), condition);
    db::Statement source{run.tx, run.lastSQL};
    source.execute(run.tx);

    TSourceLookups lookups{run.tx};
    const std::map<std::int32_t, var::Variant> specialCases = SpecialCases(run.tx, condition);
    const std::map<std::int32_t, std::vector<var::Variant>> oncology =
        OncologyCases(run.tx, condition);
    TChildUnits children{run.tx, fmt::format(fmt::runtime(kVisitChildren), condition)};
    TPrsDsp dsp;
    TReeRec rec;
    const SourceRow col{source};
    // One row of the current source row, for one of its oncology cases or for none.
    const auto load = [&](const var::Variant& oncologyCase) {
      ++run.caseNo;
      const var::Date visitDate = col(VIS_DT).asDate();
      const var::Variant prvlgId = ctx.lookups.GetPersPrvlgId(currentPatient, visitDate);
      var::Variant tppCd, policyTpp;
      PaymentTypes(col, tppCd, policyTpp);
      const TPrsPolicy policy = ctx.lookups.GetPrsPolicy(currentPatient, policyTpp, visitDate,
                                                         col(PRS_ID_PAR), run.errList);

      const TBilledService& billed = lookups.Billed(col(USL_ID));
      if (!Is(billed.SelrCd, 1)) return;

      FillFromSource(col, kind, policy, billed, tppCd, prvlgId, oncologyCase, run.caseNo,
                     currentPatient, rec);
      if (auto found = specialCases.find(Int32(rec.VISUSL_ID)); found != specialCases.end())
        rec.SPCOCCUR_CD_SET = found->second;
      const var::Variant cardNumber = col(PRSCRD_NMB);
      if (!cardNumber.isNull())
        rec.PRSCRD_NMB_EXT = cardNumber;
      else if (!rec.PODR_ID.isNull())
        rec.PRSCRD_NMB_EXT = ctx.lookups.GetPrsCrdNmb(currentPatient, Int32(rec.PODR_ID),
                                                      ctx.settings.REE_PRSCRD_NMB_EXT);
      AddLabourUnits(col, billed, children, rec);
      AddOmsAndBudgetDetails(col, billed, ctx, currentPatient, visitDate, dsp, rec);

      if (!ReeRecInPeriod(rec, kind)) return;
      BillInterTerritorialByDate(rec);
      run.Insert(std::move(rec));
    };
    std::optional<SourceKey> previous;
    while (source.fetch()) {
      SourceKey key = SourceKey::Of(col);
      if (previous == key) continue;
      previous = std::move(key);
      currentPatient = static_cast<std::int32_t>(col(PRS_CD).intOr(0));
      const auto cases = oncology.find(Int32(col(VISUSL_ID)));
      if (cases == oncology.end()) {
        load(var::Variant{});
        continue;
      }
      for (const var::Variant& oncologyCase : cases->second) load(oncologyCase);
    }
    source.close();
  } catch (const std::exception& e) {
    std::throw_with_nested(std::runtime_error(fmt::format("{}{}", e.what(), currentPatient)));
  }
}
