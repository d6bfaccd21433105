// The load of the registry dataset: the closed registry rows of the loaded accounts with what
// the outputs need joined, read by one statement for the whole account set, and merged into
// one dataset row per output line.
#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/indic.h"
#include "data/dtmdobj.h"
#include "data/query.h"
#include "output/result/dm_ree_rslt.h"
#include "output/result/ree_load_sql.h"
#include "platform/text/encoding.h"

namespace {

// One item of the load statement's select list. The alias does double duty: it names the column in
// the query, and CopyQueryRow looks up the dataset field by the same name. An entry whose name has
// no field in the dataset makes the whole load fail, so a column is added here and to the dataset
// layout together.
struct Source {
  const char* column;  // the dataset column, the statement's alias
  // The table aliases used here must be ones that the join text below defines.
  const char* expr;    // what fills it
};

// Every loaded column of the registry layout with its source; the rest of the layout is set by
// the correction or stays empty.
const Source kSources[] = {
    {"ADDR_ID_PLC", "PrsPar.ADDR_ID_PLC"},
    {"ADDR_ID_REG", "PrsPar.ADDR_ID_REG"},
    {"CLCR_CD", "Ree.CLCR_CD"},
    {"CNTRCT_ID", "Ree.CNTRCT_ID"},
    {"CSG_ID", "PrsCs.CSG_ID"},
    {"CSG_NMB", "Csg.CSG_NMB"},
    {"CUST_NAME", "Cust.INSC_NAME"},
    {"DCM_NAME", "Dcm.DCM_NAME"},
    {"DCMPRS_ID", "Prs.DCMPRS_ID"},
    {"DCMPRS_ID_PAR", "PrsPar.DCMPRS_ID"},
    {"DCMPRS_NAME", "DcmPrs.DCMPRS_NAME"},
    {"DOCT_ID", "DoctSpc.DOCT_ID"},
    {"DOCT_CD", "Doct.DOCT_CD"},
    {"DOCT_CD_PRVLG", "Doct.DOCT_CD_PRVLG"},
    {"DOCT_SURNAME", "Doct.DOCT_SURNAME"},
    {"DSUN_CD", "Ree.DSUN_CD"},
    {"DSUN_CD_SET_SOP", "Ree.DSUN_CD_SET_SOP"},
    {"DSUN_CD_SET_OSL", "Ree.DSUN_CD_SET_OSL"},
    {"DSCH_CD", "Ree.DSCH_CD"},
    {"DT_BEG", "Ree.DT_BEG"},
    {"DT_END", "Ree.DT_END"},
    {"HTM_ID", "Usl.HTM_ID"},
    {"HTV_ID", "Usl.HTV_ID"},
    {"INSC_CD", "Ree.INSC_CD"},
    {"INSC_CDE", "InsC.INSC_CDE"},
    {"INSC_CDE_PRVLG", "InsC.INSC_CDE_PRVLG"},
    {"INSC_NAME", "InsC.INSC_NAME"},
    {"INSC_OKPO", "InsC.INSC_OKPO"},
    {"INSC_OGRN", "InsC.INSC_OGRN"},
    {"ISHDZAB_ID", "Ree.ISHDZAB_ID"},
    {"LPU_CD_DIR", "LpuDir.LPU_CD"},
    {"MDEDCTNTP_ID", "MdSpc.MDEDCTNTP_ID"},
    {"MDHLPFRM_ID", "Ree.MDHLPFRM_ID"},
    {"MDHLPTP_ID", "Ree.MDHLPTP_ID"},
    {"MDSPC_ID", "MdSpc.MDSPC_ID"},
    {"MDSPC_CD_V021", "MdSpc.MDSPC_CD_V021"},
    {"MDPRSSET_ID", "Ree.MDPRSSET_ID"},
    {"PLCVIS_CD", "PlcVis.PLCVIS_CD"},
    {"PLCYTP_ID", "PrsIns.PLCYTP_ID"},
    {"PODR_ID", "Ree.PODR_ID"},
    {"PODR_OTD_CD", "Podr.PODR_OTD_CD"},
    {"PODR_LIC_CD", "Podr.PODR_LIC_CD"},
    {"PODR_ID_F033", "Podr.PODR_ID_F033"},
    {"PRFBD_ID", "PrsCs.PRFBD_ID"},
    {"PRFMD_ID", "Ree.PRFMD_ID"},
    {"PRGTP_ID", "Usl.PRGTP_ID"},
    {"PRSSL_MONTH_NEXT_DSP", "PrsSl.PRSSL_MONTH_NEXT_DSP"},
    {"PRSDSP_STATE", "Ree.PRSDSP_STATE"},
    {"PRSCS_CD", "Ree.PRSCS_CD"},
    {"PRSCS_ID_PAR", "Ree.PRSCS_ID_PAR"},
    {"PRSCS_NMB", "Ree.PRSCS_NMB"},
    {"PRSCS_DT_BEG", "PrsCs.PRSCS_DT_BEG"},
    {"PRSCSINPTP_ID", "PrsCs.PRSCSINPTP_ID"},
    {"PRSCS_DSP_EXISTS", "PrsCs.PRSCS_DSP_EXISTS"},
    {"PRSCS_PRICE", "Ree.PRSCS_PRICE"},
    {"PRSCS_WEIGHT", "PrsCs.PRSCS_WEIGHT"},
    {"PRS_ADDR_PLC", "PrsPar.PRS_ADDR_PLC"},
    {"PRS_HS_NMB_PLC", "PrsPar.PRS_HS_NMB_PLC"},
    {"PRS_HS_LIT_PLC", "PrsPar.PRS_HS_LIT_PLC"},
    {"PRS_CRPS_NMB_PLC", "PrsPar.PRS_CRPS_NMB_PLC"},
    {"PRS_CRPS_LIT_PLC", "PrsPar.PRS_CRPS_LIT_PLC"},
    {"PRS_STRN_NMB_PLC", "PrsPar.PRS_STRN_NMB_PLC"},
    {"PRS_STRN_LIT_PLC", "PrsPar.PRS_STRN_LIT_PLC"},
    {"PRS_KV_PLC", "PrsPar.PRS_KV_PLC"},
    {"PRS_ADDR_REG", "PrsPar.PRS_ADDR_REG"},
    {"PRS_HS_NMB_REG", "PrsPar.PRS_HS_NMB_REG"},
    {"PRS_HS_LIT_REG", "PrsPar.PRS_HS_LIT_REG"},
    {"PRS_CRPS_NMB_REG", "PrsPar.PRS_CRPS_NMB_REG"},
    {"PRS_CRPS_LIT_REG", "PrsPar.PRS_CRPS_LIT_REG"},
    {"PRS_STRN_NMB_REG", "PrsPar.PRS_STRN_NMB_REG"},
    {"PRS_STRN_LIT_REG", "PrsPar.PRS_STRN_LIT_REG"},
    {"PRS_KV_REG", "PrsPar.PRS_KV_REG"},
    {"PRS_CD", "Ree.PRS_CD"},
    {"PRS_CD_PAR", "Ree.PRS_CD_PAR"},
    {"PRS_DT_BITH", "Prs.PRS_DT_BITH"},
    {"PRS_SNILS", "Prs.PRS_SNILS"},
    {"PRS_DT_BITH_PAR", "PrsPar.PRS_DT_BITH"},
    {"PRS_PASP_SER", "Prs.PRS_PASP_SER"},
    {"PRS_PASP_NMB", "Prs.PRS_PASP_NMB"},
    {"PRS_PASP_DESCR", "Prs.PRS_PASP_DESCR"},
    {"PRS_PASP_DT", "Prs.PRS_PASP_DT"},
    {"PRS_PASP_SER_PAR", "PrsPar.PRS_PASP_SER"},
    {"PRS_PASP_NMB_PAR", "PrsPar.PRS_PASP_NMB"},
    {"PRS_PASP_DESCR_PAR", "PrsPar.PRS_PASP_DESCR"},
    {"PRS_PASP_DT_PAR", "PrsPar.PRS_PASP_DT"},
    {"PRS_WEIGHT_BITH", "Prs.PRS_WEIGHT_BITH"},
    {"PRS_IMMATURE", "Prs.PRS_IMMATURE"},
    {"PRS_PHONE_WORK", "Prs.PRS_PHONE_WORK"},
    {"PRSCRD_NMB_EXT", "Ree.PRSCRD_NMB_EXT"},
    {"PRSCSOP_ID", "Ree.PRSCSOP_ID"},
    {"PRSINS_ID", "Ree.PRSINS_ID"},
    {"PRSINS_POLICY_SER", "PrsIns.PRSINS_POLICY_SER"},
    {"PRSINS_POLICY_NMB", "PrsIns.PRSINS_POLICY_NMB"},
    {"PRSINS_DT_BEG", "PrsIns.PRSINS_DT_BEG"},
    {"PRSINS_DT_END", "PrsIns.PRSINS_DT_END"},
    {"PRSINS_UUID_CH", "UUID_TO_CHAR(PrsIns.PRSINS_UUID)"},
    {"PRSSL_ID", "Ree.PRSSL_ID"},
    {"PRSSL_DT_BEG", "PrsSl.PRSSL_DT_BEG"},
    {"PRSSL_MOBILE", "PrsSl.PRSSL_MOBILE"},
    {"PRSSLONC_ID", "Ree.PRSSLONC_ID"},
    {"PRSDIR_NMB", "PrsDir.PRSDIR_NMB"},
    {"PRSDIR_DT", "PrsDir.PRSDIR_DT"},
    {"PRSDIR_PRSCS_DT", "PrsDir.PRSDIR_PRSCS_DT"},
    {"PRSDIR_TAL_DT", "PrsDir.PRSDIR_TAL_DT"},
    {"PRSDIR_TAL_NMB", "PrsDir.PRSDIR_TAL_NMB"},
    {"PRSPRVLG_SER", "PrsPrvlg.PRSPRVLG_SER"},
    {"PRSPRVLG_NMB", "PrsPrvlg.PRSPRVLG_NMB"},
    {"PRVLG_CD", "Prvlg.PRVLG_CD"},
    {"PYMETH_ID", "Usl.PYMETH_ID"},
    {"RCCW_CD_SMB_3", "Rccw.RCCW_CD_SMB_3"},
    {"REC_NMB", "Ree.REE_CASE_ID"},
    {"REEACC_NMB", "ReeAcc.REEACC_NMB"},
    {"REEACC_DT", "ReeAcc.REEACC_DT"},
    {"REEACC_ID", "Ree.REEACC_ID"},
    {"REEACC_FMTOUT_ID", "ReeAcc.REEACC_FMTOUT_ID"},
    {"REEACCTP_ID", "Ree.REEACCTP_ID"},
    {"REE_NPL", "Ree.REE_NPL"},
    {"REE_PAY_CF", "Ree.REE_PAY_CF"},
    {"REE_UET_CF", "Ree.REE_UET_CF"},
    {"REE_UET_QTTY", "Ree.REE_UET_QTTY"},
    {"REEHD_ID", "Ree.REEHD_ID"},
    {"REETP_CD", "Ree.REETP_CD"},
    {"REE_REHAB", "Ree.REE_REHAB"},
    {"REE_SL_UUID_CH", "UUID_TO_CHAR(Ree.REE_SL_UUID)"},
    {"REE_USL_UUID_CH", "UUID_TO_CHAR(Ree.REE_USL_UUID)"},
    {"RGN_CD", "Ree.RGN_CD"},
    {"RGN_OKATO", "Rgn.RGN_OKATO"},
    {"RGNTP_CD", "Ree.RGNTP_CD"},
    {"RSINTRCS_CD", "RsIntrCs.RSINTRCS_CD"},
    {"RSINTRCS_CF", "PrsCs.RSINTRCS_CF"},
    {"RSLTOBR_ID", "Ree.RSLTOBR_ID"},
    {"RSLTSLDSP_ID", "PrsSl.RSLTSLDSP_ID"},
    {"SELR_CD", "Ree.SELR_CD"},
    {"SPCOCCUR_CD_SET", "Ree.SPCOCCUR_CD_SET"},
    {"STRT_ID_PLC", "PrsPar.STRT_ID_PLC"},
    {"STRT_ID_REG", "PrsPar.STRT_ID_REG"},
    {"TPP_CD", "Ree.TPP_CD"},
    {"USL_CALC_FOR_WORK", "Usl.USL_CALC_FOR_WORK"},
    {"USL_ID_REE", "Ree.USL_ID_REE"},
    {"USL_CNT", "1"},
    {"USL_CDE", "Usl.USL_CDE"},
    {"USL_CD_EXT", "Usl.USL_CD_EXT"},
    {"USL_CD_MIAC", "Usl.USL_CD_MIAC"},
    {"USL_CD_NOM",
     "CAST(IIF(SINGULAR(SELECT * FROM USLOPERATION UO WHERE UO.USL_ID = Ree.USL_ID_REE), "
     "Oper.OPER_CD, NULL) AS VARCHAR(95))"},
    {"USL_NAME", "Usl.USL_NAME"},
    {"USL_SM", "Ree.USL_SM"},
    {"USL_QTY", "Ree.VISUSL_QTY"},
    {"USLGRP_CD", "Usl.USLGRP_CD"},
    {"USLPR_PRICE", "Ree.USLPR_PRICE"},
    {"USLTP_ID", "Usl.USLTP_ID"},
    {"USL_IS_PODUSH", "Usl.USL_IS_PODUSH"},
    {"USL_IS_TELE", "Usl.USL_IS_TELE"},
    {"VISGL_CD_V025", "VisGl.VISGL_CD_V025"},
    {"VISMD_CD", "Ree.VISMD_CD"},
    {"VIS_DT", "Ree.VIS_DT"},
    {"VISUSL_ID", "Ree.VISUSL_ID"},
    {"CFDFTR_VAL", "Ree.CFDFTR_VAL"},
};

// The joins are LEFT so that a registry row with a missing reference still loads, with Null in the
// joined columns. USLOPERATION can match several rows for one service and so repeats the registry
// row. USL_CD_NOM is then NULL in each copy, because its expression takes the code only for a
// single operation, so the copies do not differ by operation and DISTINCT can fold them. Selecting
// an operation column directly would keep the copies apart, and the merge would add their sums
// twice.
const char* const kJoins =
    " FROM REESTR Ree"
    " LEFT JOIN REETYPE ReeTp ON (ReeTp.REETP_CD = Ree.REETP_CD)"
    " LEFT JOIN PERSINS PrsIns ON (PrsIns.PRSINS_ID = Ree.PRSINS_ID)"
    " LEFT JOIN INSCOMP InsC ON (InsC.INSC_CD = Ree.INSC_CD)"
    " LEFT JOIN PERSON Prs ON (Prs.PRS_CD = Ree.PRS_CD)"
    " LEFT JOIN PERSON PrsPar ON (PrsPar.PRS_CD = Ree.PRS_CD_PAR)"
    " LEFT JOIN USL Usl ON (Usl.USL_CD = Ree.USL_ID_REE)"
    " LEFT JOIN REEACCOUNT ReeAcc ON (ReeAcc.REEACC_ID = Ree.REEACC_ID)"
    " LEFT JOIN MEDPERSSETITM MdPrsSetItm ON (MdPrsSetItm.MDPRSSET_ID = Ree.MDPRSSET_ID AND "
    "MdPrsSetItm.DOCTSPC_MAIN = 1)"
    " LEFT JOIN DOCTSPEC DoctSpc ON (DoctSpc.DOCTSPC_ID = MdPrsSetItm.DOCTSPC_ID)"
    " LEFT JOIN MEDSPEC MdSpc ON (MdSpc.MDSPC_ID = DoctSpc.MDSPC_ID)"
    " LEFT JOIN DOCT Doct ON (Doct.DOCT_ID = DoctSpc.DOCT_ID)"
    " LEFT JOIN PERSDIR PrsDir ON (PrsDir.PRSDIR_CD = Ree.PRSDIR_CD)"
    " LEFT JOIN LPU LpuDir ON (LpuDir.LPU_ID = Ree.LPU_ID_DIR)"
    " LEFT JOIN PERSPRVLG PrsPrvlg ON (PrsPrvlg.PRSPRVLG_ID = Ree.PRSPRVLG_ID)"
    " LEFT JOIN PRVLG Prvlg ON (Prvlg.PRVLG_ID = PrsPrvlg.PRVLG_ID)"
    " LEFT JOIN DOCUM Dcm ON (Dcm.DCM_ID = Prvlg.DCM_ID)"
    " LEFT JOIN DOCUMPERS DcmPrs ON (DcmPrs.DCMPRS_ID = Prs.DCMPRS_ID)"
    " LEFT JOIN REGION Rgn ON (Rgn.RGN_CD = InsC.RGN_CD)"
    " LEFT JOIN PODR Podr ON (Podr.PODR_ID = Ree.PODR_ID)"
    " LEFT JOIN INSCOMP Cust ON (Cust.INSC_CD = ReeAcc.CUST_ID)"
    " LEFT JOIN PERSSLUCH PrsSl ON (PrsSl.PRSSL_ID = Ree.PRSSL_ID)"
    " LEFT JOIN PERSCURS PrsCs ON (PrsCs.PRSCS_CD = Ree.PRSCS_CD)"
    " LEFT JOIN CLINSTATGRP Csg ON (Csg.CSG_ID = PrsCs.CSG_ID)"
    " LEFT JOIN REASINTRCASE RsIntrCs ON (RsIntrCs.RSINTRCS_ID = PrsCs.RSINTRCS_ID)"
    " LEFT JOIN VISGOAL VisGl ON (VisGl.VISGL_CD = Ree.VISGL_ID)"
    " LEFT JOIN USLOPERATION UslOper ON (UslOper.USL_ID = Ree.USL_ID_REE)"
    " LEFT JOIN OPERATION Oper ON (Oper.OPER_ID = UslOper.OPER_ID)"
    " LEFT JOIN PLACEVISIT PlcVis ON (PlcVis.PLCVIS_ID = Ree.PLCVIS_ID)"
    " LEFT JOIN RCCW Rccw ON (Rccw.RCCW_CD = Prs.RCCW_CD)";

// The merge keys: voluntary insurance folds a patient's services of one staff set, course and
// diagnosis into one line; every other format keeps a line per doctor, visit day and case. The
// case number belongs to that key: two visits of one service on one day are two cases of the
// exchange files, and the record builder prices a case from its own source rows only, so
// merged cases would lose the second one's services while the account total kept its sum.
const char* const kMergeKeyDms[] = {"PODR_ID",    "PRS_CD",      "PRS_CD_PAR", "PRSINS_ID",
                                    "USL_ID_REE", "MDPRSSET_ID", "PRSCS_CD",   "DSUN_CD"};
// The names are query columns, so each must also be an alias in the source table. With REC_NMB in
// the key, rows that agree in everything else but have case numbers 1 and 2 stay two lines.
const char* const kMergeKeyOther[] = {"PODR_ID", "PRS_CD", "PRS_CD_PAR", "PRSINS_ID", "USL_ID_REE",
                                      "DOCT_ID", "VIS_DT", "PRSSL_ID",   "PRSCS_CD",  "REC_NMB"};

// Kopecks (hundredths) of a money or quantity value; Null counts 0.
std::int64_t Units(const var::Variant& v) {
  // Whole hundredths keep the additions exact: 12.5 becomes 1250 units, and the caller puts the
  // scale of 2 back on the total.
  return v.isNull() ? 0 : v.asDecimal(2).units;
}

}  // namespace

// Builds the list in table order. Readers of the result find columns by alias, so the order of the
// entries can change without touching the load.
std::string ReeLoadColumns() {
  std::string list;
  for (const Source& s : kSources) {
    if (!list.empty()) list += ", ";
    list += fmt::format("{} AS {}", s.expr, s.column);
  }
  return list;
}

// The text begins with a space and ends without one, so it can follow the column list directly,
// but the caller must put a space before the WHERE.
std::string ReeLoadJoins() {
  return kJoins;
}

// The parentheses around the account condition keep an OR inside it from escaping the closed-case
// test. For account 5 and services 7 and 9 the result is of the form WHERE (Ree.PRSSL_CLOSED = 1)
// AND (Ree.REEACC_ID = 5) AND (Ree.USL_ID_REE IN (7, 9)). What is added here names only the alias
// Ree, which lets the row count use the same text without the joins.
std::string ReeLoadCondition(const std::string& accountCondition, const std::string& uslIdList) {
  return fmt::format("WHERE (Ree.PRSSL_CLOSED = 1) AND ({}){}", accountCondition,
                     ReeServiceFilter(uslIdList));
}

// Each item is parsed to a number and the list is rebuilt from the numbers, so the caller's text
// does not reach the statement as written: "1, 02 ,3" becomes "1, 2, 3". An empty list is not the
// same as no filter; its single empty item throws.
std::string ReeServiceFilter(const std::string& uslIdList) {
  // Only a list that is -1 alone means every service. In "-1,5" the -1 is an ordinary id and the
  // filter is applied.
  if (text::trim(uslIdList) == "-1") return {};
  std::string ids;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = uslIdList.find(',', from);
    // For the last item there is no comma, and the oversized length is cut by substr at the end of
    // the text.
    const std::string piece = text::trim(uslIdList.substr(from, comma - from));
    std::int32_t id = 0;
    try {
      std::size_t used = 0;
      const long long v = std::stoll(piece, &used);
      // stoll stops at the first character that is not a digit, so "12abc" would pass as 12
      // without the length test. The range test rejects values such as 3000000000, which fit a
      // long long but not the 32-bit id.
      if (used != piece.size() || v < INT32_MIN || v > INT32_MAX) throw std::invalid_argument("");
      id = static_cast<std::int32_t>(v);
    } catch (const std::exception&) {
      // Empty items, trailing characters and numbers out of range all arrive here, so the caller
      // sees one kind of exception with the offending item in its text.
      throw std::invalid_argument(fmt::format("'{}' is not a valid integer value", piece));
    }
    ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    if (comma == std::string::npos) break;
    // After a trailing comma this equals the length of the text, which substr accepts; the next
    // item is then empty and is refused.
    from = comma + 1;
  }
  return fmt::format(" AND (Ree.USL_ID_REE IN ({}))", ids);
}

// For a single row: the field map starts empty and is built again at each call. Loops should pass
// their own map to the other overload.
bool TDtMdReeRslt::CopyQueryRow(const ds::DataSet& query, ds::MemDataSet& dataSet) {
  std::vector<int> targets;
  return CopyQueryRow(query, dataSet, targets);
}

// Appends the current query row to the dataset as one posted row. The map of target fields is
// filled on the first call and reused afterwards. Only its size is compared with the query, so the
// caller keeps a separate vector for each pair of statement and dataset.
bool TDtMdReeRslt::CopyQueryRow(const ds::DataSet& query, ds::MemDataSet& dataSet,
                                std::vector<int>& targets) {
  try {
    // The dataset field of each query field, found by name once per statement.
    if (targets.size() != static_cast<std::size_t>(query.fieldCount())) {
      // A lookup that failed halfway leaves a map shorter than the field count, so the next call
      // comes back here and starts it afresh.
      targets.clear();
      for (int i = 0; i < query.fieldCount(); ++i) {
        const int target = dataSet.fieldIndex(query.fieldName(i));
        // Thrown before the append, so an unknown column leaves no row begun.
        if (target < 0)
          throw ds::DataSetError(fmt::format("Field '{}' not found", query.fieldName(i)));
        targets.push_back(target);
      }
    }
    dataSet.append();
    for (int i = 0; i < query.fieldCount(); ++i) dataSet.setValue(targets[i], query.value(i));
    dataSet.post();
    return true;
  } catch (const std::exception& e) {
    // An error between append and post leaves a half-filled row open; cancelling drops it and
    // returns the dataset to browsing. Errors from the field lookup find nothing to cancel.
    if (dataSet.state() != ds::MemDataSet::State::Browse) dataSet.cancel();
    LastError = e.what();
    return false;
  }
}

// Counts the rows for the progress bar, then reads the joined statement and either appends each
// row or adds it to the line with the same key. The dataset is not emptied first, and rows already
// in it take no part in the merge. On failure the lines loaded so far stay in it, so a False
// result means that its contents are incomplete.
bool TDtMdReeRslt::LoadReeData(ds::MemDataSet& dataSet) {
  LastError.clear();
  GlobalIndic indic;
  try {
    int count = 0;
    std::string condition;
    MakeIdCondition("Ree.REEACC_ID", count, condition);
    // A bad service list throws here, before a statement is run, and ends as LastError like the
    // other failures.
    const std::string where = ReeLoadCondition(condition, AccSetParams.UslIDList);

    TDtQuery& q = DtMdQry->QryRd1();
    // The progress maximum: the registry rows before DISTINCT folds any.
    SQLText = "SELECT COUNT(*) FROM REESTR Ree " + where;
    q.SetSQL(SQLText);
    q.Open();
    const int rows = static_cast<int>(q.value(0).intOr(0));
    // The same query object runs the main statement next, so the count is read out and closed
    // first.
    q.close();

    // DISTINCT must act before the merge below, since the merge adds up every row it receives,
    // including copies made by the joins.
    SQLText = fmt::format("SELECT DISTINCT {}{} {}", ReeLoadColumns(), ReeLoadJoins(), where);
    q.SetSQL(SQLText);
    q.Open();
    indic->SetPrefix("Подготовка НД...");
    indic->SetMax(rows);
    indic->Show();

    std::vector<int> keyColumns;
    // The output format alone selects the key: 1 is voluntary insurance, and other values take the
    // finer key.
    const bool dms = AccSetParams.FmtOutID == 1;
    auto addKey = [&](const char* name) { keyColumns.push_back(q.fieldIndex(name)); };
    if (dms)
      for (const char* k : kMergeKeyDms) addKey(k);
    else
      for (const char* k : kMergeKeyOther) addKey(k);
    // Field positions are taken separately for the dataset and the query, because the dataset has
    // fields that the query does not load and the two orders need not agree.
    const int cntField = dataSet.fieldIndex("USL_CNT");
    const int smField = dataSet.fieldIndex("USL_SM");
    const int qtyField = dataSet.fieldIndex("USL_QTY");
    const int cntCol = q.fieldIndex("USL_CNT");
    const int smCol = q.fieldIndex("USL_SM");
    const int qtyCol = q.fieldIndex("USL_QTY");

    // Maps the key of each output line to its place in the dataset, so rows of one line merge even
    // when they do not come one after another; the statement has no ORDER BY.
    std::unordered_map<std::string, ds::Bookmark> lines;
    std::vector<int> targets;
    std::string key;
    for (; !q.eof(); q.next()) {
      key.clear();
      for (int c : keyColumns) {
        const var::Variant v = q.value(c);
        // Null gets a marker of its own, so that it does not match an empty text.
        key += v.isNull() ? std::string{"\x01"} : v.text();
        // The terminator keeps neighbouring values apart: 1 and 23 would otherwise give the same
        // key as 12 and 3.
        key += '\x02';
      }
      const auto found = lines.find(key);
      if (found != lines.end()) {
        // The line keeps the values of its first query row; only the counts add up.
        dataSet.gotoBookmark(found->second);
        dataSet.edit();
        // The query supplies the constant 1 as USL_CNT, so the sum is the number of query rows
        // merged: a third row turns 2 into 3.
        dataSet.setValue(cntField, dataSet.value(cntField).intOr(0) + q.value(cntCol).intOr(0));
        // For example, 100.50 and 20.25 are added as 10050 + 2025 = 12075 units, which is 120.75.
        // A Null on either side adds nothing.
        dataSet.setValue(smField,
                         var::Decimal{Units(dataSet.value(smField)) + Units(q.value(smCol)), 2});
        dataSet.setValue(qtyField,
                         var::Decimal{Units(dataSet.value(qtyField)) + Units(q.value(qtyCol)), 2});
        dataSet.post();
      } else {
        // CopyQueryRow has already put the reason in LastError; throwing it again ends the loop,
        // and the handler below stores the same text.
        if (!CopyQueryRow(q, dataSet, targets)) throw std::runtime_error(LastError);
        // Taken right after the post, while the dataset still stands on the new row.
        lines.emplace(key, dataSet.bookmark());
      }
      // Stepped for merged rows as well, because the maximum counts registry rows and not output
      // lines.
      indic->StepIt();
    }
    q.close();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}
