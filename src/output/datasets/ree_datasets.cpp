/*
 * Describes two in-memory datasets, the registry lines and the exchange blocks, as tables of
 * column names with short type codes, and turns those tables into field definitions.
 * DefineReeFields and DefineBlockFields pass their table to define, which expands it through
 * LayoutFields and LayoutField and creates the dataset; errors come back as False with a text.
 * BlockIndexFields separately gives the index fields for one block letter and throws for a letter
 * it does not know. The tables are constant, and a change in one reaches the dataset the next time
 * it is defined.
 */
#include "output/datasets/ree_datasets.h"

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <iterator>

namespace {

// The registry dataset: one registry line of the loaded accounts after the merge.
const LayoutColumn kReeColumns[] = {
    {"ADDR_ID_PLC", "I"},
    {"ADDR_DESCR_PLC", "S100"},
    {"ADDR_ID_REG", "I"},
    {"ADDR_DESCR_REG", "S100"},
    {"CLCR_CD", "SI"},
    {"CNTRCT_ID", "I"},
    {"CSG_ID", "SI"},
    {"CSG_NMB", "S20"},
    {"CUST_NAME", "S64"},
    {"C_DCMPRS_DESCR", "S64"},
    {"C_DSUN_CD", "S8"},
    {"C_FIO", "S128"},
    {"C_USL_PRICE", "N.2"},
    {"C_USL_SM_MED", "N.2"},
    {"C_USL_SM_TRANSP", "N.2"},
    {"DCM_NAME", "S80"},
    {"DCMPRS_ID", "I"},
    {"DCMPRS_ID_PAR", "I"},
    {"DCMPRS_NAME", "S160"},
    {"DISTR_NAME", "S20"},
    {"DOCT_ID", "SI"},
    {"DOCT_CD", "S8"},
    {"DOCT_CD_PRVLG", "S5"},
    {"DOCT_SURNAME", "S24"},
    {"DSUN_CD", "S7"},
    {"DSUN_CD_SET", "S64"},
    {"DSUN_CD_SET_SOP", "S100"},
    {"DSUN_CD_SET_OSL", "S100"},
    {"DSCH_CD", "SI"},
    {"DSPTP_ID", "S3"},
    {"DT_BEG", "DT"},
    {"DT_END", "DT"},
    {"FMTOUT_ID", "I"},
    {"HS_NMB", "S6"},
    {"HTM_ID", "S20"},
    {"HTV_ID", "S20"},
    {"INSC_CD", "SI"},
    {"INSC_CDE", "S8"},
    {"INSC_CDE_PRVLG", "S5"},
    {"INSC_NAME", "S128"},
    {"INSC_OKPO", "S8"},
    {"INSC_OGRN", "S15"},
    {"ISHDZAB_ID", "SI"},
    {"JOB_NAME_JOIN", "S320"},
    {"KV_NMB", "S6"},
    {"LPU_CD_DIR", "S6"},
    {"MDEDCTNTP_ID", "SI"},
    {"MDHLPFRM_ID", "SI"},
    {"MDHLPTP_ID", "SI"},
    {"MDSPC_ID", "SI"},
    {"MDSPC_CD_V021", "SI"},
    {"MDPRSSET_ID", "I"},
    {"MDUSL_SUSP_ONC", "SI"},
    {"NASPN_NAME", "S20"},
    {"OPER_CD", "S15"},
    {"PLCVIS_CD", "SI"},
    {"PLCYTP_ID", "SI"},
    {"PODR_ID", "I"},
    {"PODR_OTD_CD", "S12"},
    {"PODR_LIC_CD", "S8"},
    {"PODR_ID_F033", "S17"},
    {"PODR_NAME", "S48"},
    {"PRFS_NAME", "S64"},
    {"PRFBD_ID", "SI"},
    {"PRFMD_ID", "SI"},
    {"PRGTP_ID", "SI"},
    {"PRSSL_MONTH_NEXT_DSP", "SI"},
    {"PRSDSP_STATE", "SI"},
    {"PRSCS_CD", "I"},
    {"PRSCS_ID_PAR", "I"},
    {"PRSCS_NMB", "SI"},
    {"PRSCS_DT_BEG", "DT"},
    {"PRSCSINPTP_ID", "SI"},
    {"PRSCS_DSP_EXISTS", "SI"},
    {"PRSCS_PRICE", "N.2"},
    {"PRSCS_WEIGHT", "N.2"},
    {"PRS_ADDR_BORN_PLC", "S240"},
    {"PRS_ADDR_OKATO_PLC", "S11"},
    {"PRS_ADDR_PLC", "S240"},
    {"PRS_HS_NMB_PLC", "SI"},
    {"PRS_HS_LIT_PLC", "S1"},
    {"PRS_CRPS_NMB_PLC", "SI"},
    {"PRS_CRPS_LIT_PLC", "S1"},
    {"PRS_STRN_NMB_PLC", "SI"},
    {"PRS_STRN_LIT_PLC", "S1"},
    {"PRS_KV_PLC", "S8"},
    {"PRS_ADDR_OKATO_REG", "S11"},
    {"PRS_ADDR_REG", "S240"},
    {"PRS_HS_NMB_REG", "SI"},
    {"PRS_HS_LIT_REG", "S1"},
    {"PRS_CRPS_NMB_REG", "SI"},
    {"PRS_CRPS_LIT_REG", "S1"},
    {"PRS_STRN_NMB_REG", "SI"},
    {"PRS_STRN_LIT_REG", "S1"},
    {"PRS_KV_REG", "S8"},
    {"PRS_CD", "I"},
    {"PRS_CD_PAR", "I"},
    {"PRS_SURNAME", "S40"},
    {"PRS_NAME", "S40"},
    {"PRS_PATRONYMIC", "S40"},
    {"PRS_DT_BITH", "DT"},
    {"PRS_SEX", "S1"},
    {"PRS_SNILS", "S14"},
    {"PRS_SURNAME_PAR", "S40"},
    {"PRS_NAME_PAR", "S40"},
    {"PRS_PATRONYMIC_PAR", "S40"},
    {"PRS_DT_BITH_PAR", "DT"},
    {"PRS_SEX_PAR", "S1"},
    {"PRS_PASP_SER", "S10"},
    {"PRS_PASP_NMB", "S24"},
    {"PRS_PASP_DESCR", "S128"},
    {"PRS_PASP_DT", "D"},
    {"PRS_PASP_SER_PAR", "S10"},
    {"PRS_PASP_NMB_PAR", "S24"},
    {"PRS_PASP_DESCR_PAR", "S128"},
    {"PRS_PASP_DT_PAR", "D"},
    {"PRS_WEIGHT_BITH", "SI"},
    {"PRS_IMMATURE", "SI"},
    {"PRS_PHONE_WORK", "S16"},
    {"PRSCRD_NMB_EXT", "S40"},
    {"PRSCSOP_ID", "I"},
    {"PRSINS_ID", "I"},
    {"PRSINS_POLICY_SER", "S16"},
    {"PRSINS_POLICY_NMB", "S24"},
    {"PRSINS_DT_BEG", "DT"},
    {"PRSINS_DT_END", "DT"},
    {"PRSINS_UUID_CH", "S36"},
    {"PRSSL_ID", "I"},
    {"PRSSL_DT_BEG", "DT"},
    {"PRSSL_MOBILE", "SI"},
    {"PRSSLONC_ID", "SI"},
    {"PRSDIR_CD", "SI"},
    {"PRSDIR_NMB", "S128"},
    {"PRSDIR_DT", "DT"},
    {"PRSDIR_PRSCS_DT", "DT"},
    {"PRSDIR_TAL_DT", "DT"},
    {"PRSDIR_TAL_NMB", "S20"},
    {"PRSPRVLG_SER", "S24"},
    {"PRSPRVLG_NMB", "S24"},
    {"PRVLG_CD", "S6"},
    {"PYMETH_ID", "SI"},
    {"RCCW_CD_SMB_3", "S3"},
    {"REC_NMB", "I"},
    {"REEACC_NMB", "S16"},
    {"REEACC_DT", "DT"},
    {"REEACC_ID", "I"},
    {"REEACC_FMTOUT_ID", "I"},
    {"REEACCTP_ID", "SI"},
    {"REE_NPL", "SI"},
    {"REE_PAY_CF", "N.2"},
    {"REE_UET_CF", "N.2"},
    {"REE_UET_QTTY", "N.2"},
    {"REEHD_ID", "I"},
    {"REETP_CD", "SI"},
    {"REP_USL_YR", "SI"},
    {"REP_USL_YR_MN", "SI"},
    {"REE_REHAB", "SI"},
    {"REE_SL_UUID_CH", "S36"},
    {"REE_USL_UUID_CH", "S36"},
    {"RGN_CD", "S2"},
    {"RGN_OKATO", "S5"},
    {"RGNTP_CD", "SI"},
    {"RSINTRCS_CD", "SI"},
    {"RSINTRCS_CF", "N.2"},
    {"RSLTOBR_ID", "SI"},
    {"RSLTSLDSP_ID", "I"},
    {"SELR_CD", "SI"},
    {"SPCOCCUR_CD_SET", "S24"},
    {"STEP_ID", "SI"},
    {"STRT_ID_PLC", "I"},
    {"STRT_ID_REG", "I"},
    {"STRT_NAME", "S30"},
    {"TPHLP_CD", "SI"},
    {"TPP_CD", "SI"},
    {"USL_CALC_FOR_WORK", "SI"},
    {"USL_ID_REE", "SI"},
    {"USL_CNT", "I"},
    {"USL_CDE", "S15"},
    {"USL_CD_EXT", "S20"},
    {"USL_CD_MIAC", "S20"},
    {"USL_CD_NOM", "S190"},
    {"USL_NAME", "S128"},
    {"USL_SM", "N.2"},
    {"USL_QTY", "N.2"},
    {"USLGRP_CD", "SI"},
    {"USLPR_PRICE", "N.2"},
    {"USLTP_ID", "I"},
    {"USL_IS_PODUSH", "SI"},
    {"USL_IS_TELE", "SI"},
    {"VISGL_CD_V025", "S4"},
    {"VISMD_CD", "I"},
    {"VIS_DT", "DT"},
    {"VIS_DT_SET", "S150"},
    {"VIS_DT_SET_FULL", "S240"},
    {"VISUSL_ID", "I"},
    {"VISUSL_TOOTH_NMB", "SI"},
    {"VISUSL_BIOPSY", "SI"},
    {"WEIGHT_BITH_SET", "S32"},
    {"CFDFTR_VAL", "N.2"},
    {"VER_KSG", "SI"},
    {"KSG_PG", "SI"},
    {"BZTSZ", "N.2"},
    {"KOEF_D", "N.5"},
    {"KOEF_U", "N.5"},
    {"KOEF_UP", "N.5"},
    {"KOEF_Z", "N.5"},
    {"SL_K", "SI"},
    {"PRSINSW_NMB", "S32"},
    {"PRSINSW_DT_BEG", "DT"},
};

// The block dataset: one block (BLOCK_CD) of an exchange record.
const LayoutColumn kBlockColumns[] = {
    {"BLOCK_CD", "S1"},   {"CODE_MO", "S6"},      {"FAM", "S40"},
    {"IM", "S40"},        {"OT", "S40"},          {"W", "SI"},
    {"DR", "D"},          {"DOST", "S48"},        {"TEL", "S10"},
    {"FAM_P", "S40"},     {"IM_P", "S40"},        {"OT_P", "S40"},
    {"W_P", "SI"},        {"DR_P", "D"},          {"DOST_P", "S48"},
    {"MR", "S100"},       {"DOCTYPE", "S2"},      {"DOCSER", "S10"},
    {"DOCNUM", "S20"},    {"DOCDATE", "D"},       {"DOCORG", "S192"},
    {"SNILS", "S14"},     {"OKATOG", "S11"},      {"OKATOP", "S11"},
    {"CN", "S3"},         {"PR_NOV", "SI"},       {"ID_PAC", "S36"},
    {"VPOLIS", "SI"},     {"SPOLIS", "S10"},      {"NPOLIS", "S20"},
    {"ST_OKATO", "S5"},   {"SMO", "S5"},          {"SMO_OGRN", "S15"},
    {"SMO_OK", "S5"},     {"SMO_NAM", "S100"},    {"INV", "SI"},
    {"MSE", "SI"},        {"NOVOR", "S9"},        {"VNOV_D", "SI"},
    {"SOC", "S3"},        {"NEXT_D", "SI"},       {"MO_PR", "S6"},
    {"VZ", "S2"},         {"IDCASE", "LI"},       {"USL_OK", "SI"},
    {"VIDPOM", "SI"},     {"FOR_POM", "SI"},      {"NPR_MO", "S6"},
    {"NPR_DATE", "D"},    {"NPR_NUM", "S100"},    {"DATE_1", "DT"},
    {"DATE_2", "DT"},     {"VNOV_M", "S32"},      {"RSLT", "SI"},
    {"ISHOD", "SI"},      {"VBR", "SI"},          {"P_OTK", "SI"},
    {"RSLT_D", "SI"},     {"OS_SLUCH", "S24"},    {"VB_P", "SI"},
    {"IDSP", "SI"},       {"SUMV", "N.2"},        {"SL_ID", "S36"},
    {"VID_HMP", "S12"},   {"METOD_HMP", "S20"},   {"LPU_1", "S17"},
    {"PODR", "S12"},      {"PROFIL", "SI"},       {"PROFIL_K", "SI"},
    {"DET", "SI"},        {"TAL_D", "D"},         {"TAL_NUM", "S20"},
    {"TAL_P", "D"},       {"P_CEL", "S4"},        {"MOP", "S3"},
    {"NHISTORY", "S50"},  {"P_PER", "SI"},        {"KD", "SI"},
    {"DS0", "S10"},       {"DS1", "S10"},         {"DS1_PR", "SI"},
    {"DS2", "S100"},      {"DS3", "S100"},        {"C_ZAB", "SI"},
    {"DS_ONK", "SI"},     {"PR_D_N", "SI"},       {"DS2_N", "S120"},
    {"DN", "SI"},         {"CODE_MES1", "S20"},   {"CODE_MES2", "S20"},
    {"ONK_SL", "SI"},     {"REAB", "SI"},         {"PRVS", "SI"},
    {"IDDOKT", "S25"},    {"ED_COL", "N.2"},      {"TARIF", "N.2"},
    {"SUM_M", "N.2"},     {"TELEMED", "SI"},      {"UET_CF", "N.2"},
    {"IDSERV", "S36"},    {"VID_VME", "S15"},     {"DATE_IN", "DT"},
    {"DATE_OUT", "DT"},   {"CODE_USL", "S20"},    {"KOL_USL", "N.2"},
    {"KOL_UET", "N.2"},   {"NPL", "SI"},          {"NPL_CF", "N.2"},
    {"MR_USL_N", "S64"},  {"TOOTHNMB", "SI"},     {"BIOPSY", "SI"},
    {"N_KSG", "S20"},     {"VER_KSG", "SI"},      {"KSG_PG", "SI"},
    {"KOEF_Z", "N.5"},    {"KOEF_UP", "N.5"},     {"BZTSZ", "N.2"},
    {"KOEF_D", "N.5"},    {"KOEF_U", "N.5"},      {"CRIT", "S254"},
    {"SL_K", "SI"},       {"IT_SL", "N.5"},       {"SL_KOEF", "S48"},
    {"PR_PR", "S2"},      {"KOEF_PR", "N.5"},     {"NAZ_R", "SI"},
    {"NAZ_SP", "SI"},     {"NAZ_IDDOKT", "SI"},   {"NAZ_V", "SI"},
    {"NAZ_PMP", "SI"},    {"NAZ_PK", "SI"},       {"NAPR_DATE", "D"},
    {"NAPR_NUM", "S100"}, {"NAPR_MO", "S6"},      {"NAPR_V", "SI"},
    {"NAPR_USL", "S15"},  {"DS1_T", "SI"},        {"STAD", "SI"},
    {"ONK_T", "SI"},      {"ONK_N", "SI"},        {"ONK_M", "SI"},
    {"MTSTZ", "SI"},      {"SOD", "N.2"},         {"K_FR", "SI"},
    {"WEI", "N.1"},       {"HEI", "SI"},          {"BSA", "N.2"},
    {"B_DIAG", "S254"},   {"B_PROT", "S254"},     {"CONS", "S254"},
    {"ONKUSL_ID", "SI"},  {"USL_TIP", "SI"},      {"HIR_TIP", "SI"},
    {"LEK_TIP_L", "SI"},  {"LEK_TIP_V", "SI"},    {"LUCH_TIP", "SI"},
    {"PPTR", "SI"},       {"REGNUM", "S6"},       {"REGNUM_DOP", "S25"},
    {"CODE_SH", "S10"},   {"DATE_INJ", "D"},      {"KV_INJ", "F"},
    {"KIZ_INJ", "F"},     {"S_INJ", "N.2"},       {"SV_INJ", "N.2"},
    {"SIZ_INJ", "N.2"},   {"RED_INJ", "SI"},      {"YEAR", "SI"},
    {"MONTH", "SI"},      {"NSCHET", "S15"},      {"DSCHET", "D"},
    {"PLAT", "S5"},       {"DISP", "S3"},         {"DATA_INJ", "DT"},
    {"COD_MARK", "S100"}, {"ED_IZM", "S3"},       {"DOSE_INJ", "F"},
    {"METHOD_INJ", "S3"}, {"COL_INJ", "SI"},      {"DATE_MED", "DT"},
    {"CODEMEDDEV", "I"},  {"NUMBER_SER", "S100"}, {"PRSCSDTBEG", "D"},
    {"ADRES", "S154"},    {"KP", "SI"},           {"KD_Z", "SI"},
    {"OS_T002", "S32"},   {"OPERCDSET", "S254"},  {"REC_NMB", "I"},
};

// Ties a block letter to the semicolon-separated fields that index its rows. The names have to
// match kBlockColumns, so a column renamed there must be renamed here too.
struct BlockIndex {
  char block;
  std::string_view fields;
};

// Rows of different blocks share one dataset, so every list starts with BLOCK_CD to keep the
// blocks apart. Z and S go on with IDCASE, the others with SL_ID. J repeats the fields of L and
// adds REGNUM, so the SL_ID and ONKUSL_ID values of an L row also lead to J rows.
const BlockIndex kBlockIndexes[] = {
    {'Z', "BLOCK_CD;IDCASE"},
    {'S', "BLOCK_CD;IDCASE"},
    {'D', "BLOCK_CD;SL_ID"},
    {'N', "BLOCK_CD;SL_ID"},
    {'O', "BLOCK_CD;SL_ID"},
    {'U', "BLOCK_CD;SL_ID;REC_NMB"},
    {'I', "BLOCK_CD;SL_ID;IDSERV"},
    {'L', "BLOCK_CD;SL_ID;ONKUSL_ID"},
    {'J', "BLOCK_CD;SL_ID;ONKUSL_ID;REGNUM"},
};

// The length test has to come first: for the one-letter name "W" and the tail "_ID" the unsigned
// difference 1 - 3 would wrap to a huge position and substr would throw.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Identifiers and codes are keys of database tables, whatever width the layout declares.
bool holdsKey(std::string_view name) {
  // The inner forms need both underscores. MDSPC_CD_V021 and USL_ID_REE therefore count as keys,
  // while NAZ_IDDOKT does not, since no underscore follows its "ID".
  return endsWith(name, "_ID") || endsWith(name, "_CD") ||
         name.find("_ID_") != std::string_view::npos || name.find("_CD_") != std::string_view::npos;
}

// Reads the length or scale that follows the letter of a type code and accepts only a whole
// positive number. The column is passed along just for the error text, which shows the full code
// and the field name.
int number(std::string_view digits, const LayoutColumn& column) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so the end is compared as well:
  // "12x" would otherwise pass as 12. A zero, a negative number, an overflowing one and an empty
  // text are refused too.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value <= 0)
    throw ds::DataSetError(fmt::format("Неизвестный тип '{}' поля '{}' в описании набора данных",
                                       column.type, column.name));
  return value;
}

// Shared body of the two Define functions. A std::exception raised on the way, for instance by a
// bad type code, is turned into False and a text, so callers test the result instead of catching.
bool define(ds::MemDataSet& dataSet, std::span<const LayoutColumn> layout, std::string& lastError) {
  // Cleared at the start so that a message from an earlier attempt does not survive a success.
  lastError.clear();
  try {
    // Closed first because the caller may pass a dataset that is already open. The layout is
    // expanded only afterwards, so a bad type code leaves such a dataset closed.
    dataSet.close();
    dataSet.createDataSet(LayoutFields(layout));
    // The result is the dataset's own state after creation; only an exception fills lastError.
    return dataSet.active();
  } catch (const std::exception& e) {
    lastError = e.what();
    return false;
  }
}

}  // namespace

// The span views a static array, so it stays valid for the whole run and the caller has nothing to
// free.
std::span<const LayoutColumn> ReeLayout() {
  return kReeColumns;
}

std::span<const LayoutColumn> BlockLayout() {
  return kBlockColumns;
}

// Translates one type code into a field definition whose last value is a length for strings, a
// scale for decimals and 0 for the rest. Codes without a number are compared whole, and only then
// are the two prefixes tried. For example, {"KOEF_D", "N.5"} becomes a Decimal of scale 5 and
// {"CRIT", "S254"} a String of length 254.
ds::FieldDef LayoutField(const LayoutColumn& column) {
  std::string_view type = column.type;
  using T = ds::FieldType;
  // Must stay ahead of the "S" prefix test, which "SI" also meets: number would get "I" and refuse
  // it. The name decides the width here: CLCR_CD becomes Integer, as a key such as 40000 exceeds
  // the SmallInt limit of 32767, while REE_NPL stays SmallInt. Other codes ignore the name, so
  // SL_ID with "S36" remains a string.
  if (type == "SI") return {column.name, holdsKey(column.name) ? T::Integer : T::SmallInt, 0};
  if (type == "I") return {column.name, T::Integer, 0};
  // Used by IDCASE alone, which needs 64 bits in the block dataset.
  if (type == "LI") return {column.name, T::LargeInt, 0};
  // A floating-point field has no declared scale, unlike the "N." codes; KV_INJ, KIZ_INJ and
  // DOSE_INJ use it.
  if (type == "F") return {column.name, T::Float, 0};
  if (type == "D") return {column.name, T::Date, 0};
  // "D" holds a date alone and "DT" a date with a time. Both are matched in full, so their order
  // does not matter.
  if (type == "DT") return {column.name, T::Timestamp, 0};
  // Skips the two characters "N.", so "N.2" gives the scale 2; a bare "N." leaves an empty text,
  // which number refuses.
  if (type.starts_with("N.")) return {column.name, T::Decimal, number(type.substr(2), column)};
  // Skips the "S", so "S36" gives the length 36. Any other code that begins with S ends here as
  // well and fails in number unless digits follow.
  if (type.starts_with("S")) return {column.name, T::String, number(type.substr(1), column)};
  // An empty text makes number throw in every case, which gives an unknown code the same message
  // as a bad length. The return below is never reached and only completes the function.
  number({}, column);  // refuses
  return {};
}

// Keeps the order of the layout, so the first column of the table is the first field. One bad
// column throws and the caller gets no partial list.
std::vector<ds::FieldDef> LayoutFields(std::span<const LayoutColumn> columns) {
  std::vector<ds::FieldDef> fields;
  fields.reserve(columns.size());
  for (const auto& column : columns) fields.push_back(LayoutField(column));
  return fields;
}

// Call it before adding rows, because define closes the dataset and creates it anew.
bool DefineReeFields(ds::MemDataSet& dataSet, std::string& lastError) {
  return define(dataSet, kReeColumns, lastError);
}

bool DefineBlockFields(ds::MemDataSet& dataSet, std::string& lastError) {
  return define(dataSet, kBlockColumns, lastError);
}

// The letter is compared exactly, so 'z' is not 'Z'. The returned view points to a string literal
// and may be kept.
std::string_view BlockIndexFields(char blockCd) {
  for (const auto& index : kBlockIndexes)
    if (index.block == blockCd) return index.fields;
  // Throws rather than returning an empty list, so that a wrong letter cannot pass for a block
  // without an index.
  throw ds::DataSetError(fmt::format("Блок '{}' не входит в набор данных блоков", blockCd));
}
