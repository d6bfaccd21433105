// The registry and block dataset layouts, checked column by column against the lists below,
// written down from the layouts as agreed for the exchange files and reports (an identifier or
// code declared 16-bit is expected in 32 bits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/datasets/ree_datasets.h"

namespace {

using T = ds::FieldType;
using var::Variant;

// One expected column. Its place in the array counts as well, because the lists are compared with
// the dataset by index.
struct Expected {
  const char* name;
  T type;
  // Types with neither a length nor a scale are listed with 0, and that 0 is compared too.
  int size;  // characters of a text, scale of a decimal
};

// The order is part of the expectation: a column inserted in the middle shifts the later ones, and
// each shifted position is then reported. A new column therefore needs its entry at the same place
// here, and the count of 209 in the test that defines the layout twice has to change with it. The
// same size field reads differently by type: 20 for CSG_NMB means twenty characters, while 5 for
// KOEF_D means five decimal places.
const Expected kRee[] = {
    {"ADDR_ID_PLC", T::Integer, 0},
    {"ADDR_DESCR_PLC", T::String, 100},
    {"ADDR_ID_REG", T::Integer, 0},
    {"ADDR_DESCR_REG", T::String, 100},
    {"CLCR_CD", T::Integer, 0},
    {"CNTRCT_ID", T::Integer, 0},
    {"CSG_ID", T::Integer, 0},
    {"CSG_NMB", T::String, 20},
    {"CUST_NAME", T::String, 64},
    {"C_DCMPRS_DESCR", T::String, 64},
    {"C_DSUN_CD", T::String, 8},
    {"C_FIO", T::String, 128},
    {"C_USL_PRICE", T::Decimal, 2},
    {"C_USL_SM_MED", T::Decimal, 2},
    {"C_USL_SM_TRANSP", T::Decimal, 2},
    {"DCM_NAME", T::String, 80},
    {"DCMPRS_ID", T::Integer, 0},
    {"DCMPRS_ID_PAR", T::Integer, 0},
    {"DCMPRS_NAME", T::String, 160},
    {"DISTR_NAME", T::String, 20},
    {"DOCT_ID", T::Integer, 0},
    {"DOCT_CD", T::String, 8},
    {"DOCT_CD_PRVLG", T::String, 5},
    {"DOCT_SURNAME", T::String, 24},
    {"DSUN_CD", T::String, 7},
    {"DSUN_CD_SET", T::String, 64},
    {"DSUN_CD_SET_SOP", T::String, 100},
    {"DSUN_CD_SET_OSL", T::String, 100},
    {"DSCH_CD", T::Integer, 0},
    {"DSPTP_ID", T::String, 3},
    {"DT_BEG", T::Timestamp, 0},
    {"DT_END", T::Timestamp, 0},
    {"FMTOUT_ID", T::Integer, 0},
    {"HS_NMB", T::String, 6},
    {"HTM_ID", T::String, 20},
    {"HTV_ID", T::String, 20},
    {"INSC_CD", T::Integer, 0},
    {"INSC_CDE", T::String, 8},
    {"INSC_CDE_PRVLG", T::String, 5},
    {"INSC_NAME", T::String, 128},
    {"INSC_OKPO", T::String, 8},
    {"INSC_OGRN", T::String, 15},
    {"ISHDZAB_ID", T::Integer, 0},
    {"JOB_NAME_JOIN", T::String, 320},
    {"KV_NMB", T::String, 6},
    {"LPU_CD_DIR", T::String, 6},
    {"MDEDCTNTP_ID", T::Integer, 0},
    {"MDHLPFRM_ID", T::Integer, 0},
    {"MDHLPTP_ID", T::Integer, 0},
    {"MDSPC_ID", T::Integer, 0},
    {"MDSPC_CD_V021", T::Integer, 0},
    {"MDPRSSET_ID", T::Integer, 0},
    {"MDUSL_SUSP_ONC", T::SmallInt, 0},
    {"NASPN_NAME", T::String, 20},
    {"OPER_CD", T::String, 15},
    {"PLCVIS_CD", T::Integer, 0},
    {"PLCYTP_ID", T::Integer, 0},
    {"PODR_ID", T::Integer, 0},
    {"PODR_OTD_CD", T::String, 12},
    {"PODR_LIC_CD", T::String, 8},
    {"PODR_ID_F033", T::String, 17},
    {"PODR_NAME", T::String, 48},
    {"PRFS_NAME", T::String, 64},
    {"PRFBD_ID", T::Integer, 0},
    {"PRFMD_ID", T::Integer, 0},
    {"PRGTP_ID", T::Integer, 0},
    {"PRSSL_MONTH_NEXT_DSP", T::SmallInt, 0},
    {"PRSDSP_STATE", T::SmallInt, 0},
    {"PRSCS_CD", T::Integer, 0},
    {"PRSCS_ID_PAR", T::Integer, 0},
    {"PRSCS_NMB", T::SmallInt, 0},
    {"PRSCS_DT_BEG", T::Timestamp, 0},
    {"PRSCSINPTP_ID", T::Integer, 0},
    {"PRSCS_DSP_EXISTS", T::SmallInt, 0},
    {"PRSCS_PRICE", T::Decimal, 2},
    {"PRSCS_WEIGHT", T::Decimal, 2},
    {"PRS_ADDR_BORN_PLC", T::String, 240},
    {"PRS_ADDR_OKATO_PLC", T::String, 11},
    {"PRS_ADDR_PLC", T::String, 240},
    {"PRS_HS_NMB_PLC", T::SmallInt, 0},
    {"PRS_HS_LIT_PLC", T::String, 1},
    {"PRS_CRPS_NMB_PLC", T::SmallInt, 0},
    {"PRS_CRPS_LIT_PLC", T::String, 1},
    {"PRS_STRN_NMB_PLC", T::SmallInt, 0},
    {"PRS_STRN_LIT_PLC", T::String, 1},
    {"PRS_KV_PLC", T::String, 8},
    {"PRS_ADDR_OKATO_REG", T::String, 11},
    {"PRS_ADDR_REG", T::String, 240},
    {"PRS_HS_NMB_REG", T::SmallInt, 0},
    {"PRS_HS_LIT_REG", T::String, 1},
    {"PRS_CRPS_NMB_REG", T::SmallInt, 0},
    {"PRS_CRPS_LIT_REG", T::String, 1},
    {"PRS_STRN_NMB_REG", T::SmallInt, 0},
    {"PRS_STRN_LIT_REG", T::String, 1},
    {"PRS_KV_REG", T::String, 8},
    {"PRS_CD", T::Integer, 0},
    {"PRS_CD_PAR", T::Integer, 0},
    {"PRS_SURNAME", T::String, 40},
    {"PRS_NAME", T::String, 40},
    {"PRS_PATRONYMIC", T::String, 40},
    {"PRS_DT_BITH", T::Timestamp, 0},
    {"PRS_SEX", T::String, 1},
    {"PRS_SNILS", T::String, 14},
    {"PRS_SURNAME_PAR", T::String, 40},
    {"PRS_NAME_PAR", T::String, 40},
    {"PRS_PATRONYMIC_PAR", T::String, 40},
    {"PRS_DT_BITH_PAR", T::Timestamp, 0},
    {"PRS_SEX_PAR", T::String, 1},
    {"PRS_PASP_SER", T::String, 10},
    {"PRS_PASP_NMB", T::String, 24},
    {"PRS_PASP_DESCR", T::String, 128},
    {"PRS_PASP_DT", T::Date, 0},
    {"PRS_PASP_SER_PAR", T::String, 10},
    {"PRS_PASP_NMB_PAR", T::String, 24},
    {"PRS_PASP_DESCR_PAR", T::String, 128},
    {"PRS_PASP_DT_PAR", T::Date, 0},
    {"PRS_WEIGHT_BITH", T::SmallInt, 0},
    {"PRS_IMMATURE", T::SmallInt, 0},
    {"PRS_PHONE_WORK", T::String, 16},
    {"PRSCRD_NMB_EXT", T::String, 40},
    {"PRSCSOP_ID", T::Integer, 0},
    {"PRSINS_ID", T::Integer, 0},
    {"PRSINS_POLICY_SER", T::String, 16},
    {"PRSINS_POLICY_NMB", T::String, 24},
    {"PRSINS_DT_BEG", T::Timestamp, 0},
    {"PRSINS_DT_END", T::Timestamp, 0},
    {"PRSINS_UUID_CH", T::String, 36},
    {"PRSSL_ID", T::Integer, 0},
    {"PRSSL_DT_BEG", T::Timestamp, 0},
    {"PRSSL_MOBILE", T::SmallInt, 0},
    {"PRSSLONC_ID", T::Integer, 0},
    {"PRSDIR_CD", T::Integer, 0},
    {"PRSDIR_NMB", T::String, 128},
    {"PRSDIR_DT", T::Timestamp, 0},
    {"PRSDIR_PRSCS_DT", T::Timestamp, 0},
    {"PRSDIR_TAL_DT", T::Timestamp, 0},
    {"PRSDIR_TAL_NMB", T::String, 20},
    {"PRSPRVLG_SER", T::String, 24},
    {"PRSPRVLG_NMB", T::String, 24},
    {"PRVLG_CD", T::String, 6},
    {"PYMETH_ID", T::Integer, 0},
    {"RCCW_CD_SMB_3", T::String, 3},
    {"REC_NMB", T::Integer, 0},
    {"REEACC_NMB", T::String, 16},
    {"REEACC_DT", T::Timestamp, 0},
    {"REEACC_ID", T::Integer, 0},
    {"REEACC_FMTOUT_ID", T::Integer, 0},
    {"REEACCTP_ID", T::Integer, 0},
    {"REE_NPL", T::SmallInt, 0},
    {"REE_PAY_CF", T::Decimal, 2},
    {"REE_UET_CF", T::Decimal, 2},
    {"REE_UET_QTTY", T::Decimal, 2},
    {"REEHD_ID", T::Integer, 0},
    {"REETP_CD", T::Integer, 0},
    {"REP_USL_YR", T::SmallInt, 0},
    {"REP_USL_YR_MN", T::SmallInt, 0},
    {"REE_REHAB", T::SmallInt, 0},
    {"REE_SL_UUID_CH", T::String, 36},
    {"REE_USL_UUID_CH", T::String, 36},
    {"RGN_CD", T::String, 2},
    {"RGN_OKATO", T::String, 5},
    {"RGNTP_CD", T::Integer, 0},
    {"RSINTRCS_CD", T::Integer, 0},
    {"RSINTRCS_CF", T::Decimal, 2},
    {"RSLTOBR_ID", T::Integer, 0},
    {"RSLTSLDSP_ID", T::Integer, 0},
    {"SELR_CD", T::Integer, 0},
    {"SPCOCCUR_CD_SET", T::String, 24},
    {"STEP_ID", T::Integer, 0},
    {"STRT_ID_PLC", T::Integer, 0},
    {"STRT_ID_REG", T::Integer, 0},
    {"STRT_NAME", T::String, 30},
    {"TPHLP_CD", T::Integer, 0},
    {"TPP_CD", T::Integer, 0},
    {"USL_CALC_FOR_WORK", T::SmallInt, 0},
    {"USL_ID_REE", T::Integer, 0},
    {"USL_CNT", T::Integer, 0},
    {"USL_CDE", T::String, 15},
    {"USL_CD_EXT", T::String, 20},
    {"USL_CD_MIAC", T::String, 20},
    {"USL_CD_NOM", T::String, 190},
    {"USL_NAME", T::String, 128},
    {"USL_SM", T::Decimal, 2},
    {"USL_QTY", T::Decimal, 2},
    {"USLGRP_CD", T::Integer, 0},
    {"USLPR_PRICE", T::Decimal, 2},
    {"USLTP_ID", T::Integer, 0},
    {"USL_IS_PODUSH", T::SmallInt, 0},
    {"USL_IS_TELE", T::SmallInt, 0},
    {"VISGL_CD_V025", T::String, 4},
    {"VISMD_CD", T::Integer, 0},
    {"VIS_DT", T::Timestamp, 0},
    {"VIS_DT_SET", T::String, 150},
    {"VIS_DT_SET_FULL", T::String, 240},
    {"VISUSL_ID", T::Integer, 0},
    {"VISUSL_TOOTH_NMB", T::SmallInt, 0},
    {"VISUSL_BIOPSY", T::SmallInt, 0},
    {"WEIGHT_BITH_SET", T::String, 32},
    {"CFDFTR_VAL", T::Decimal, 2},
    {"VER_KSG", T::SmallInt, 0},
    {"KSG_PG", T::SmallInt, 0},
    {"BZTSZ", T::Decimal, 2},
    {"KOEF_D", T::Decimal, 5},
    {"KOEF_U", T::Decimal, 5},
    {"KOEF_UP", T::Decimal, 5},
    {"KOEF_Z", T::Decimal, 5},
    {"SL_K", T::SmallInt, 0},
    {"PRSINSW_NMB", T::String, 32},
    {"PRSINSW_DT_BEG", T::Timestamp, 0},
};

// One flat layout serves the rows of all the blocks, with BLOCK_CD as the first column and also
// the first field of the block indexes tested below. Some names, such as KOEF_Z, VER_KSG and
// REC_NMB, occur in the registry list too; the two lists are separate, so changing a column in one
// says nothing about the other. IDCASE is 64-bit here, while REC_NMB stays 32-bit in both.
const Expected kBlock[] = {
    {"BLOCK_CD", T::String, 1},
    {"CODE_MO", T::String, 6},
    {"FAM", T::String, 40},
    {"IM", T::String, 40},
    {"OT", T::String, 40},
    {"W", T::SmallInt, 0},
    {"DR", T::Date, 0},
    {"DOST", T::String, 48},
    {"TEL", T::String, 10},
    {"FAM_P", T::String, 40},
    {"IM_P", T::String, 40},
    {"OT_P", T::String, 40},
    {"W_P", T::SmallInt, 0},
    {"DR_P", T::Date, 0},
    {"DOST_P", T::String, 48},
    {"MR", T::String, 100},
    {"DOCTYPE", T::String, 2},
    {"DOCSER", T::String, 10},
    {"DOCNUM", T::String, 20},
    {"DOCDATE", T::Date, 0},
    {"DOCORG", T::String, 192},
    {"SNILS", T::String, 14},
    {"OKATOG", T::String, 11},
    {"OKATOP", T::String, 11},
    {"CN", T::String, 3},
    {"PR_NOV", T::SmallInt, 0},
    {"ID_PAC", T::String, 36},
    {"VPOLIS", T::SmallInt, 0},
    {"SPOLIS", T::String, 10},
    {"NPOLIS", T::String, 20},
    {"ST_OKATO", T::String, 5},
    {"SMO", T::String, 5},
    {"SMO_OGRN", T::String, 15},
    {"SMO_OK", T::String, 5},
    {"SMO_NAM", T::String, 100},
    {"INV", T::SmallInt, 0},
    {"MSE", T::SmallInt, 0},
    {"NOVOR", T::String, 9},
    {"VNOV_D", T::SmallInt, 0},
    {"SOC", T::String, 3},
    {"NEXT_D", T::SmallInt, 0},
    {"MO_PR", T::String, 6},
    {"VZ", T::String, 2},
    {"IDCASE", T::LargeInt, 0},
    {"USL_OK", T::SmallInt, 0},
    {"VIDPOM", T::SmallInt, 0},
    {"FOR_POM", T::SmallInt, 0},
    {"NPR_MO", T::String, 6},
    {"NPR_DATE", T::Date, 0},
    {"NPR_NUM", T::String, 100},
    {"DATE_1", T::Timestamp, 0},
    {"DATE_2", T::Timestamp, 0},
    {"VNOV_M", T::String, 32},
    {"RSLT", T::SmallInt, 0},
    {"ISHOD", T::SmallInt, 0},
    {"VBR", T::SmallInt, 0},
    {"P_OTK", T::SmallInt, 0},
    {"RSLT_D", T::SmallInt, 0},
    {"OS_SLUCH", T::String, 24},
    {"VB_P", T::SmallInt, 0},
    {"IDSP", T::SmallInt, 0},
    {"SUMV", T::Decimal, 2},
    {"SL_ID", T::String, 36},
    {"VID_HMP", T::String, 12},
    {"METOD_HMP", T::String, 20},
    {"LPU_1", T::String, 17},
    {"PODR", T::String, 12},
    {"PROFIL", T::SmallInt, 0},
    {"PROFIL_K", T::SmallInt, 0},
    {"DET", T::SmallInt, 0},
    {"TAL_D", T::Date, 0},
    {"TAL_NUM", T::String, 20},
    {"TAL_P", T::Date, 0},
    {"P_CEL", T::String, 4},
    {"MOP", T::String, 3},
    {"NHISTORY", T::String, 50},
    {"P_PER", T::SmallInt, 0},
    {"KD", T::SmallInt, 0},
    {"DS0", T::String, 10},
    {"DS1", T::String, 10},
    {"DS1_PR", T::SmallInt, 0},
    {"DS2", T::String, 100},
    {"DS3", T::String, 100},
    {"C_ZAB", T::SmallInt, 0},
    {"DS_ONK", T::SmallInt, 0},
    {"PR_D_N", T::SmallInt, 0},
    {"DS2_N", T::String, 120},
    {"DN", T::SmallInt, 0},
    {"CODE_MES1", T::String, 20},
    {"CODE_MES2", T::String, 20},
    {"ONK_SL", T::SmallInt, 0},
    {"REAB", T::SmallInt, 0},
    {"PRVS", T::SmallInt, 0},
    {"IDDOKT", T::String, 25},
    {"ED_COL", T::Decimal, 2},
    {"TARIF", T::Decimal, 2},
    {"SUM_M", T::Decimal, 2},
    {"TELEMED", T::SmallInt, 0},
    {"UET_CF", T::Decimal, 2},
    {"IDSERV", T::String, 36},
    {"VID_VME", T::String, 15},
    {"DATE_IN", T::Timestamp, 0},
    {"DATE_OUT", T::Timestamp, 0},
    {"CODE_USL", T::String, 20},
    {"KOL_USL", T::Decimal, 2},
    {"KOL_UET", T::Decimal, 2},
    {"NPL", T::SmallInt, 0},
    {"NPL_CF", T::Decimal, 2},
    {"MR_USL_N", T::String, 64},
    {"TOOTHNMB", T::SmallInt, 0},
    {"BIOPSY", T::SmallInt, 0},
    {"N_KSG", T::String, 20},
    {"VER_KSG", T::SmallInt, 0},
    {"KSG_PG", T::SmallInt, 0},
    {"KOEF_Z", T::Decimal, 5},
    {"KOEF_UP", T::Decimal, 5},
    {"BZTSZ", T::Decimal, 2},
    {"KOEF_D", T::Decimal, 5},
    {"KOEF_U", T::Decimal, 5},
    {"CRIT", T::String, 254},
    {"SL_K", T::SmallInt, 0},
    {"IT_SL", T::Decimal, 5},
    {"SL_KOEF", T::String, 48},
    {"PR_PR", T::String, 2},
    {"KOEF_PR", T::Decimal, 5},
    {"NAZ_R", T::SmallInt, 0},
    {"NAZ_SP", T::SmallInt, 0},
    {"NAZ_IDDOKT", T::SmallInt, 0},
    {"NAZ_V", T::SmallInt, 0},
    {"NAZ_PMP", T::SmallInt, 0},
    {"NAZ_PK", T::SmallInt, 0},
    {"NAPR_DATE", T::Date, 0},
    {"NAPR_NUM", T::String, 100},
    {"NAPR_MO", T::String, 6},
    {"NAPR_V", T::SmallInt, 0},
    {"NAPR_USL", T::String, 15},
    {"DS1_T", T::SmallInt, 0},
    {"STAD", T::SmallInt, 0},
    {"ONK_T", T::SmallInt, 0},
    {"ONK_N", T::SmallInt, 0},
    {"ONK_M", T::SmallInt, 0},
    {"MTSTZ", T::SmallInt, 0},
    {"SOD", T::Decimal, 2},
    {"K_FR", T::SmallInt, 0},
    {"WEI", T::Decimal, 1},
    {"HEI", T::SmallInt, 0},
    {"BSA", T::Decimal, 2},
    {"B_DIAG", T::String, 254},
    {"B_PROT", T::String, 254},
    {"CONS", T::String, 254},
    {"ONKUSL_ID", T::Integer, 0},
    {"USL_TIP", T::SmallInt, 0},
    {"HIR_TIP", T::SmallInt, 0},
    {"LEK_TIP_L", T::SmallInt, 0},
    {"LEK_TIP_V", T::SmallInt, 0},
    {"LUCH_TIP", T::SmallInt, 0},
    {"PPTR", T::SmallInt, 0},
    {"REGNUM", T::String, 6},
    {"REGNUM_DOP", T::String, 25},
    {"CODE_SH", T::String, 10},
    {"DATE_INJ", T::Date, 0},
    {"KV_INJ", T::Float, 0},
    {"KIZ_INJ", T::Float, 0},
    {"S_INJ", T::Decimal, 2},
    {"SV_INJ", T::Decimal, 2},
    {"SIZ_INJ", T::Decimal, 2},
    {"RED_INJ", T::SmallInt, 0},
    {"YEAR", T::SmallInt, 0},
    {"MONTH", T::SmallInt, 0},
    {"NSCHET", T::String, 15},
    {"DSCHET", T::Date, 0},
    {"PLAT", T::String, 5},
    {"DISP", T::String, 3},
    {"DATA_INJ", T::Timestamp, 0},
    {"COD_MARK", T::String, 100},
    {"ED_IZM", T::String, 3},
    {"DOSE_INJ", T::Float, 0},
    {"METHOD_INJ", T::String, 3},
    {"COL_INJ", T::SmallInt, 0},
    {"DATE_MED", T::Timestamp, 0},
    {"CODEMEDDEV", T::Integer, 0},
    {"NUMBER_SER", T::String, 100},
    {"PRSCSDTBEG", T::Date, 0},
    {"ADRES", T::String, 154},
    {"KP", T::SmallInt, 0},
    {"KD_Z", T::SmallInt, 0},
    {"OS_T002", T::String, 32},
    {"OPERCDSET", T::String, 254},
    {"REC_NMB", T::Integer, 0},
};

// Compares a defined dataset with a list position by position. The column checks are non-fatal, so
// one run reports every column that differs rather than stopping at the first.
void expectLayout(const ds::MemDataSet& set, const std::vector<Expected>& expected) {
  // The counts must agree before the loop, which indexes the expected list by the dataset's own
  // column count and would run past its end if the dataset had more columns. A fatal failure here
  // leaves only this helper, not the calling test.
  ASSERT_EQ(set.fieldCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < set.fieldCount(); ++i) {
    const ds::FieldDef& def = set.fieldDef(i);
    const Expected& want = expected[static_cast<std::size_t>(i)];
    // The reported number is one-based: index 0 is shown as column 1. The two checks below name
    // the expected column instead.
    EXPECT_EQ(def.name, want.name) << "column " << i + 1;
    EXPECT_EQ(def.type, want.type) << want.name;
    EXPECT_EQ(def.size, want.size) << want.name;
  }
}

TEST(ReeLayoutTest, EveryColumnInOrderWithItsTypeAndSize) {
  ds::MemDataSet set;
  // The text is filled in beforehand so that the empty-string check after the call proves that
  // success clears an old message, not merely that nothing was written.
  std::string error = "earlier failure";
  ASSERT_TRUE(DefineReeFields(set, error)) << error;
  EXPECT_EQ(error, "");
  // Defining the fields must also leave the dataset open, since the tests below append rows
  // straight after the call.
  EXPECT_TRUE(set.active());
  // The pair of pointers selects the vector's range constructor, which copies the whole array, so
  // the column count comes from the list itself and not from a number kept by hand.
  expectLayout(set, {std::begin(kRee), std::end(kRee)});
}

TEST(BlockLayoutTest, EveryColumnInOrderWithItsTypeAndSize) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineBlockFields(set, error)) << error;
  expectLayout(set, {std::begin(kBlock), std::end(kBlock)});
}

// A caller may define the layout again on a dataset already in use. The row and the index are set
// up between the two calls so that either one surviving the second call would show.
TEST(ReeLayoutTest, DefiningTwiceGivesAnEmptyDataSetWithoutIndex) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineReeFields(set, error));
  // The single value goes to the first column, ADDR_ID_PLC; the content does not matter, only that
  // a row exists to be dropped.
  set.appendRecord({1});
  set.setIndexFields(kReeSortIndexFields);
  ASSERT_TRUE(DefineReeFields(set, error)) << error;
  // The length of the registry list written as a literal. A layout defined twice by adding to the
  // old columns would give 418.
  EXPECT_EQ(set.fieldCount(), 209);
  EXPECT_EQ(set.recordCount(), 0);
  EXPECT_EQ(set.indexFieldNames(), "");
  EXPECT_TRUE(set.isEmpty());
}

// Appends the whole text each time, so a letter of several bytes counts as one repetition: 45
// times "Ж" is 45 characters but 90 bytes in UTF-8. Zero or fewer repetitions give an empty
// string.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A value stored into a column of each layout and what the row then holds.
struct StoreCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as the test library requires.
  const char* name;
  bool block;  // the block dataset, else the registry dataset
  const char* column;
  // The type may differ from that of the stored value: the coefficient goes in as the text
  // "0.123456" and is expected back as a decimal.
  Variant value;
  Variant stored;
};

// The expected values can be checked by hand. At scale 2, 1234.565 lies halfway and goes up to
// 123457 hundredths; at scale 5, 0.123456 drops its 6 and becomes 12346; at scale 1, 72.25 is
// again a half and becomes 723 tenths. The identifiers are chosen above 32767 because a 16-bit
// column would spoil them visibly: 40000 would wrap to -25536, 70000 to 4464 and 65536 to 0. The
// cut surname keeps 40 letters, which is 80 bytes, so a cut counted in bytes would fail.
const StoreCase kStores[] = {
    // Texts longer than the column are cut to its characters without an error.
    {"SurnameCut", false, "PRS_SURNAME", repeat("Ж", 45), repeat("Ж", 40)},
    {"SexOneCharacter", false, "PRS_SEX", "Муж", "М"},
    {"AddressCut", true, "ADRES", std::string(200, 'a'), std::string(154, 'a')},
    // Case numbers: 32 bits in the registry, 64 in the block dataset.
    {"CaseNumberAtItsLimit", false, "REC_NMB", std::int64_t{2147483647}, std::int64_t{2147483647}},
    {"BlockCaseNumberWide", true, "IDCASE", std::int64_t{5000000000}, std::int64_t{5000000000}},
    // Identifiers past 16 bits neither wrap nor fail.
    {"CsgId", false, "CSG_ID", 40000, 40000},
    {"DoctorId", false, "DOCT_ID", 70000, 70000},
    {"InsurerCode", false, "INSC_CD", 32768, 32768},
    {"OncologyCaseId", false, "PRSSLONC_ID", 1000000, 1000000},
    {"RegistryServiceId", false, "USL_ID_REE", 65536, 65536},
    {"OncologyServiceOrdinal", true, "ONKUSL_ID", 40000, 40000},
    // Money and coefficients stay exact at their scale.
    {"SumAtTwoDecimals", false, "USL_SM", "1234.565", var::Decimal{123457, 2}},
    {"CoefficientAtFiveDecimals", false, "KOEF_Z", "0.123456", var::Decimal{12346, 5}},
    {"WeightAtOneDecimal", true, "WEI", "72.25", var::Decimal{723, 1}},
};

// Holds no state: each case builds its own dataset, so no stored value can carry over to the next
// one.
class LayoutStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(LayoutStoreTest, HoldsTheValue) {
  const StoreCase& c = GetParam();
  ds::MemDataSet set;
  std::string error;
  // Only the layout that the case asks for is defined. The assertion is fatal because storing into
  // an undefined column would hide the real cause, which is in the error text.
  ASSERT_TRUE(c.block ? DefineBlockFields(set, error) : DefineReeFields(set, error)) << error;
  // The calls follow the life of a row: append opens a new one, setValue fills it, post stores it,
  // and first moves to it. The value is thus compared after it has been posted, not while the row
  // is still being edited.
  set.append();
  set.setValue(c.column, c.value);
  set.post();
  set.first();
  EXPECT_EQ(set.value(c.column), c.stored) << set.value(c.column).text();
}

// The generator puts the case's name into the test name in place of the default running number, so
// a failure says which column rule broke.
INSTANTIATE_TEST_SUITE_P(Columns, LayoutStoreTest, testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the stored cases above: a number too large for its column must raise an
// error, whereas a text too long for its column is shortened silently.
TEST(ReeLayoutTest, SixteenBitColumnsThatAreNoKeysStaySixteenBit) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineReeFields(set, error));
  set.append();
  // 40000 is past the 16-bit maximum of 32767. The same number fits CSG_ID, which is declared with
  // 32 bits.
  EXPECT_THROW(set.setValue("PRSCS_NMB", 40000), ds::DataSetError);
  // One more than the largest 32-bit value, which the table above stores in this same column. Both
  // sides of the limit are therefore covered, and a wrap to -2147483648 would be noticed.
  EXPECT_THROW(set.setValue("REC_NMB", std::int64_t{2147483648}), ds::DataSetError);
  // The appended row is still open after the two refused values, so it is dropped instead of
  // posted.
  set.cancel();
}

// Each block letter has its own index list. Setting it on a dataset of the block layout and
// reading it back unchanged ties the lists to the column names, so a column renamed in only one of
// the two places is meant to show up here.
TEST(BlockLayoutTest, EveryBlockIndexNamesColumnsOfTheLayout) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineBlockFields(set, error));
  // The indexes are set over a row that was given nothing but its block code.
  set.appendRecord({"Z"});
  for (char block : std::string("ZSDNOUILJ")) {
    std::string_view fields = BlockIndexFields(block);
    // With the block code leading, rows of one block lie together in the sort order, and the
    // remaining fields order them inside the block.
    EXPECT_TRUE(fields.starts_with("BLOCK_CD")) << block;
    set.setIndexFields(fields);
    EXPECT_EQ(set.indexFieldNames(), fields);
  }
  // Two lists are spelled out in full, since the loop checks only how a list begins. Rows under J
  // are ordered by SL_ID, then ONKUSL_ID, then REGNUM, so the order of the names matters as much
  // as their presence.
  EXPECT_EQ(BlockIndexFields('U'), "BLOCK_CD;SL_ID;REC_NMB");
  EXPECT_EQ(BlockIndexFields('J'), "BLOCK_CD;SL_ID;ONKUSL_ID;REGNUM");
  // A letter without a list must raise an error; an empty list would leave the rows unsorted
  // without notice.
  EXPECT_THROW(BlockIndexFields('X'), ds::DataSetError);
}

TEST(ReeLayoutTest, SortAndCaseIndexesNameColumnsOfTheLayout) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineReeFields(set, error));
  // The second call must replace the first index and not extend it, which is why the names read
  // back are those of the case index alone.
  set.setIndexFields(kReeSortIndexFields);
  set.setIndexFields(kReeCaseIndexFields);
  EXPECT_EQ(set.indexFieldNames(), "REC_NMB");
}

// A typical registry line (every number set, 800 bytes of text) stays well under 2 KB.
TEST(ReeLayoutTest, ATypicalRowTakesUnderTwoKilobytes) {
  ds::MemDataSet set;
  std::string error;
  ASSERT_TRUE(DefineReeFields(set, error));
  // A hundred rows spread the dataset's fixed costs, such as the column definitions, so that the
  // average comes close to the cost of one row.
  constexpr int kRows = 100;
  std::size_t textBytes = 0;
  for (int r = 0; r < kRows; ++r) {
    set.append();
    for (int f = 0; f < set.fieldCount(); ++f) {
      const ds::FieldDef& def = set.fieldDef(f);
      switch (def.type) {
        case T::String:
          // The running total covers all rows so far, and the allowance grows by 800 with each
          // row: the first row fills texts until the total reaches 800, the second until 1600. A
          // text is at most 12 bytes, so a row may overshoot by up to 11 bytes, and the next row
          // then gets that much less. Text columns reached after the allowance is used up are not
          // set.
          if (textBytes < static_cast<std::size_t>(800 * (r + 1))) {
            // A column shorter than 12 characters is filled to its full size, as with the single
            // character of PRS_SEX, so no text is cut on storing and the byte count stays true.
            std::string text(static_cast<std::size_t>(std::min(def.size, 12)), 'x');
            set.setValue(f, text);
            textBytes += text.size();
          }
          break;
        case T::Date:
        case T::Timestamp:
          set.setValue(f, var::Date::fromYmd(2024, 3, 1));
          break;
        default:
          // The value 1 fits each numeric type of the layout, including the 16-bit columns and the
          // decimals.
          set.setValue(f, 1);
      }
    }
    set.post();
  }
  // Integer division drops the fraction, which is harmless against limits this wide.
  std::size_t perRow = set.memoryBytes() / kRows;
  // The declared lengths of the text columns alone add up to more than 2048 characters, so a store
  // that reserved the full width of each text would exceed this limit.
  EXPECT_LT(perRow, 2048u);
  EXPECT_GT(perRow, 800u);  // the text is really held
}

}  // namespace
