// The completed-case loader: each visit service of a case billed as a case becomes a detail row
// with a case number of its own, and the case's closing service also a header row billed under
// the case's service, whose totals the header correction fills in from its detail rows.
#include <exception>
#include <set>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "calc/kind/ree_rec.h"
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

// Yields a row for each service of a case. The sort keeps a case's rows together, which Run relies
// on when it takes a change of PRSSL_ID as the end of a case, and it puts services with
// PRSSL_CLOSED 0 before those with 1. The braces after WHERE receive kCaseCondition, already
// filled in.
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
    "VisMed.PODR_ID, VisMed.PRSCRD_NMB, CntrctAnnx.CNTRCT_ID, PrsSlOnc.PRSSLONC_ID, "
    // The case's special-case codes and the character of the main diagnosis at its closing
    // service, read with its rows.
    "(SELECT Spc.SPCOCCUR_CD_SET FROM GET_PRSSLSPCOCCUR_CD_SET(PrsSl.PRSSL_ID) Spc) AS "
    "SPCOCCUR_CD_SET, (SELECT FIRST 1 VisDS.DSCH_CD FROM VISITUSL ClUsl JOIN VISITDS VisDS ON "
    "VisDS.VISUSL_ID = ClUsl.VISUSL_ID WHERE ClUsl.PRSSL_ID = PrsSl.PRSSL_ID AND "
    "ClUsl.PRSSL_CLOSED = 1 AND VisDS.DSTP_CD = 1) AS DSCH_CD_CLOSING "
    "FROM PERSSLUCH PrsSl "
    "JOIN VISITUSL VisUsl ON VisUsl.PRSSL_ID = PrsSl.PRSSL_ID "
    "LEFT JOIN GET_DATA_USL_CLOSED(PrsSl.PRSSL_ID) UslCl ON UslCl.PRSSL_ID_OUT = PrsSl.PRSSL_ID "
    "LEFT JOIN PERSDIR PrsDir ON PrsDir.PRSDIR_CD = PrsSl.PRSDIR_CD "
    "LEFT JOIN VISITMED VisMed ON VisMed.VISMD_CD = VisUsl.VISMD_CD "
    "LEFT JOIN CONTRACTANNX CntrctAnnx ON CntrctAnnx.CNTRCTANNX_ID = PrsSl.CNTRCTANNX_ID "
    "LEFT JOIN PERSSLONC PrsSlOnc ON PrsSlOnc.PRSSL_ID = PrsSl.PRSSL_ID "
    "WHERE {} ORDER BY VisUsl.PRSSL_ID, VisUsl.PRSSL_CLOSED, VisUsl.VISUSL_ID";

// The kind's cases and their services.
const char* const kCaseCondition =
    "(((PrsSl.PRSSL_DT_END BETWEEN '{}' AND '{}') AND (PrsSl.REEACCTP_ID <> 1) AND "
    "(PrsSl.REEHD_ID IS NULL)) OR ((PrsSl.REEHD_ID = {}) AND (PrsSl.REEACCTP_ID IN (0, 1)))) AND "
    "(PrsSl.LPU_ID = {}) AND (PrsSl.PRSSL_USL_PAY = 1) AND (VisUsl.VISUSL_IN_REE = 1){}";

// Positions in the select list of kCaseSource, counted from zero. The two sub-queries are its last
// columns, so a column added before them shifts both; the list and the enumeration have to change
// together.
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
  SPCOCCUR_CD_SET,
  DSCH_CD_CLOSING,
};

// The rows of one case, written when the case ends: a header carries the totals of the case's
// detail rows written before it (quantity, visits, labour units), so that it is written once with
// its final values. The rows keep the order of the source.
class CaseRows {
 public:
  // Only a reference is kept, so the run must outlive this object.
  explicit CaseRows(KindRun& run) : run_(run) {}

  // The record is copied, which lets Run go on to turn the same one into the header. A row outside
  // the period is neither written nor counted in the totals.
  void Detail(const TReeRec& rec) {
    if (ReeRecInPeriod(rec, run_.kind)) rows_.push_back({rec, false, false});
  }
  // `billedExists`: the header's billed service is one of the services, so its totals apply.
  void Header(const TReeRec& rec, bool billedExists, const var::Variant& calcForWork) {
    // A header outside the period is dropped, while the case's detail rows already taken are still
    // written.
    if (!ReeRecInPeriod(rec, run_.kind)) return;
    rows_.push_back({rec, true, billedExists});
    calcForWork_ = calcForWork;
  }
  // Works in two passes, because the totals must be complete before a header is changed. Two
  // details with quantities 1 and 2, units 1.50 and 0.75 and the same VISMD_CD give a header with
  // quantity 3, one visit and 2.25 units. Run calls this at each change of case and once after the
  // last row.
  void Write() {
    if (rows_.empty()) return;
    var::Decimal qty{0, 2};
    var::Decimal units{0, 2};
    // A set, so that several services of one visit count once; services without a VISMD_CD add
    // nothing.
    std::set<std::int64_t> visits;
    for (const Row& r : rows_) {
      if (r.header) continue;
      if (!r.rec.VISUSL_QTY.isNull()) qty = qty + r.rec.VISUSL_QTY.asDecimal(2);
      // Each row is rounded before it is added, so the total is a sum of hundredths and not a
      // rounded sum of finer values.
      units = units + r.rec.REE_UET_QTTY.rounded(2);
      if (!r.rec.VISMD_CD.isNull()) visits.insert(r.rec.VISMD_CD.asInt());
    }
    for (Row& r : rows_) {
      // A header without the totals flag goes out as Run built it, with quantity 0, one visit and
      // the units of the closing service.
      if (r.header && r.totals) {
        r.rec.VISUSL_QTY = qty;
        r.rec.VISMD_CNT = static_cast<std::int64_t>(visits.size());
        r.rec.REE_UET_QTTY = units;
        // The coefficient is fixed at 1 when calcForWork_ is 1; otherwise it is derived from the
        // total units of the case, not from those of a single service.
        r.rec.REE_UET_CF = Is(calcForWork_, 1) ? 1.0 : GetUetCf(units.toDouble());
      }
      run_.Insert(r.rec);
    }
    // Emptying the list starts the next case. calcForWork_ may keep its old value, since it is
    // read only for a header, and Header sets it again.
    rows_.clear();
  }

 private:
  struct Row {
    TReeRec rec;
    bool header;
    bool totals;
  };
  KindRun& run_;
  std::vector<Row> rows_;
  var::Variant calcForWork_;
};

}  // namespace

// Builds a detail record for each service and, for the closing one, changes that same record into
// the header. CaseRows holds both until the case is complete.
void CaseLoader::Run(KindRun& run) {
  // Declared outside the try block so that the handler can name it; -1 means that no row had been
  // reached.
  std::int32_t patient = -1;
  try {
    const TReeHdItmParam& kind = run.kind;
    StringList& errList = run.errList;
    std::int32_t& caseNo = run.caseNo;
    const TGlbVarSettings& settings = run.statements.settings;
    db::Transaction& tx = run.tx;
    const var::Date max = kind.GetDtEndMax();
    // The finished condition goes into the source and into the child units' statement, so both
    // cover the same cases and services.
    const std::string condition = fmt::format(
        fmt::runtime(kCaseCondition), kind.GetDtBegMin().text(), max.text(), kind.ReeHdID,
        kind.LpuID, loaders::KindFilters(kind, "PrsSl", "PRSSL_EDIT_CLOSED"));
    run.lastSQL = fmt::format(fmt::runtime(kCaseSource), condition);
    db::Statement source{tx, run.lastSQL};
    source.execute(tx);

    TSourceLookups lookups{tx};
    // The condition refers to PrsSl and VisUsl, so this statement must use those aliases too. Ch
    // is the child service, tied to its parent by VISUSL_ID_PAR.
    TChildUnits childUnits{
        tx,
        "SELECT VisUsl.VISUSL_ID, Ch.VISUSL_UET_CNT, Ch.VISUSL_UET_QTTY FROM PERSSLUCH PrsSl "
        "JOIN VISITUSL VisUsl ON VisUsl.PRSSL_ID = PrsSl.PRSSL_ID "
        "JOIN VISITUSL Ch ON Ch.VISUSL_ID_PAR = VisUsl.VISUSL_ID WHERE " +
            condition};
    TPrsDspMap& dispensary = run.statements.dispensary;
    TPrsDsp dsp;
    TReeRec rec;
    CaseRows caseRows{run};
    std::int64_t currentCase = -1;
    while (source.fetch()) {
      auto col = [&source](Col c) { return source.value(static_cast<int>(c)); };
      // The number belongs to the service. The header is made from the closing service's record
      // and so shares the number of that detail row.
      ++caseNo;
      patient = Int32(col(PRS_CD));
      const std::int32_t caseId = Int32(col(PRSSL_ID));
      // The first row also gets here, as its case differs from -1, but Write then finds nothing to
      // do.
      if (caseId != currentCase) {
        caseRows.Write();
        currentCase = caseId;
      }
      const var::Variant visDt = col(VIS_DT);
      // The period's last day stands in for a missing visit date in the privilege look-up only;
      // the row itself keeps the empty date.
      const var::Date visitDate = visDt.isNull() ? max : visDt.asDate();
      // A case pinned to the kind while still open ends at the kind's end.
      const var::Date caseEnd = col(PRSSL_DT_END).isNull() ? max : col(PRSSL_DT_END).asDate();

      const var::Variant prvlgId = run.statements.lookups.GetPersPrvlgId(patient, visitDate);

      const var::Variant cntrctId = col(CNTRCT_ID);
      // A case under a contract has no payment type, which also keeps its header out of the OMS
      // and budget branch below.
      const var::Variant tppCd = cntrctId.isNull() ? col(TPP_CD) : var::Variant{};
      const TPrsPolicy policy =
          run.statements.lookups.GetPrsPolicy(patient, tppCd, caseEnd, col(PRS_ID_PAR), errList);

      // The case's service decides whether there is a header and gives even the detail rows their
      // PRGTP_ID and USLTP_ID. This reference is used after the second call of Billed, so that
      // call must not invalidate it.
      const TBilledService& caseService = lookups.Billed(col(USL_CD));
      const TBilledService& visitService = lookups.Billed(col(USL_CD_VISUSL));

      // One record serves all rows. Without the reset, values set only for a header, such as
      // PRSDSP_STATE or MDHLPTP_ID, would pass into the next detail row.
      ClearReeRec(rec);
      rec.REE_CASE_ID = caseNo;
      rec.REEHD_ID = kind.ReeHdID;
      rec.REEHDITM_ID = kind.ReeHdItmID;
      rec.PRS_CD = patient;
      rec.PRS_CD_PAR = Int32(policy.PrsCd);
      rec.USL_ID = col(USL_CD_VISUSL);
      rec.USL_ID_REE = visitService.UslIDRee;
      rec.DSUN_CD = col(DSUN_CD);
      rec.DSCH_CD = col(DSCH_CD_CLOSING);
      rec.VIS_DT = visDt;
      rec.TPP_CD = tppCd;
      const var::Variant quantity = col(VISUSL_QTY);
      // Count times quantity: 2 and 1.50 give 3.00. If either is NULL, the result is zero.
      rec.VISUSL_QTY = var::Decimal{col(VISUSL_CNT).intOr(0), 0} *
                       (quantity.isNull() ? var::Decimal{0, 2} : quantity.asDecimal(2));
      const var::Variant unitQuantity = col(VISUSL_UET_QTTY);
      // The product is formed with three decimals and only then rounded to two: 3 times 0.333 is
      // 0.999 and becomes 1.00, where rounding first would give 0.99.
      const var::Decimal units =
          (var::Decimal{col(VISUSL_UET_CNT).intOr(0), 0} *
           (unitQuantity.isNull() ? var::Decimal{0, 3} : unitQuantity.asDecimal(3)))
              .rounded(2);
      // A service with no units of its own leaves the field as cleared, and its children's units
      // are not added either.
      if (units.units >= 1) {
        // The child services' units come summed from values rounded to the hundredth.
        rec.REE_UET_QTTY =
            units + var::Decimal::fromDouble(childUnits.Of(Int32(col(VISUSL_ID))), 2);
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
      rec.SPCOCCUR_CD_SET = col(SPCOCCUR_CD_SET);
      rec.PRGTP_ID = caseService.PrgTpID;
      rec.USLTP_ID = caseService.UslTpID;
      rec.VISGL_ID = col(VISGL_ID);
      rec.REE_REHAB = Is(col(PRSSL_REHAB), 1);
      rec.REE_SL_UUID = col(PRSSL_UUID);
      rec.REE_USL_UUID = col(VISUSL_UUID);
      rec.PODR_ID = col(PODR_ID);
      // The visit's own card number comes first; failing that, one is looked up by department.
      // With neither, the field stays as cleared.
      if (!col(PRSCRD_NMB).isNull())
        rec.PRSCRD_NMB_EXT = col(PRSCRD_NMB);
      else if (!rec.PODR_ID.isNull())
        rec.PRSCRD_NMB_EXT = run.statements.lookups.GetPrsCrdNmb(patient, Int32(rec.PODR_ID),
                                                                 settings.REE_PRSCRD_NMB_EXT);

      // The detail has to be stored here, before the lines below overwrite its service, date and
      // quantity.
      caseRows.Detail(rec);

      // Only the closing service of a case whose own service has a USL_ID_REE goes on to a header.
      // Fields not assigned again below keep the closing service's values.
      if (caseService.UslIDRee.isNull() || !Is(col(PRSSL_CLOSED), 1)) continue;
      rec.USL_ID = col(USL_CD);
      rec.USL_ID_REE = caseService.UslIDRee;
      rec.LPU_ID_DIR = col(LPU_ID_PRSDIR);
      rec.VIS_DT = var::Variant{};
      rec.PRSSL_CLOSED = 1;
      rec.PRSSLONC_ID = col(PRSSLONC_ID);
      // The quantity is a placeholder that Write replaces when the totals apply.
      rec.VISUSL_QTY = std::int64_t{0};
      const bool oms = Is(rec.TPP_CD, settings.TPP_CD_OMS);
      if (oms || Is(rec.TPP_CD, settings.TPP_CD_BUDGET)) {
        // A state recorded on the service takes precedence over the look-up by diagnosis. A status
        // of -1 leaves the field empty, and a failed look-up ends the whole load.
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
        // The help type needs the department, the service group and the staff set; if one is
        // missing, none is sought. USL_ID_REE already holds the case's service at this point, so
        // the type is found for that and not for the visit service.
        if (!rec.PODR_ID.isNull() && !caseService.UslGrpCd.isNull() && !rec.MDPRSSET_ID.isNull()) {
          rec.MDHLPTP_ID =
              run.statements.helpTypes.Find(Int32(rec.PODR_ID), Int32(caseService.UslGrpCd),
                                            Int32(rec.USL_ID_REE), Int32(rec.MDPRSSET_ID));
        }
        if (oms) rec.PLCVIS_ID = col(PLCVIS_ID);
      }
      caseRows.Header(rec, caseService.BilledExists, caseService.UslCalcForWork);
    }
    source.close();
    // No further row follows the last case to trigger its writing, so it is written here.
    caseRows.Write();
  } catch (const std::exception& e) {
    // The original exception stays nested inside the new one. Rows of the case being collected at
    // that moment are discarded unwritten.
    std::throw_with_nested(std::runtime_error(fmt::format("{} (PrsId = {})", e.what(), patient)));
  }
}
