// The DBF roads on the calculated demo month with all sources: every file written through the
// result module is checked byte by byte against the layouts transcribed below, read back by
// python3-dbfread apart from the writer, and its sums compared with the account's registry rows
// in the database. One demo database per test process, calculated once.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/dm_addr.h"
#include "data/dtmdobj.h"
#include "demo/visits.h"
#include "output/datasets/ree_datasets.h"
#include "output/record/rec_foms_kvr.h"
#include "output/result/dm_ree_rslt.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "support/calculated/calculated_month.h"
#include "support/dbf_read.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<var::Variant>>;

// One expected field of a DBF file. Its place in the array matters as much as its contents,
// because ExpectLayout compares the i-th entry with the i-th descriptor of the file; a column
// inserted out of order shifts every later comparison. The widths also have to add up to the
// record length, less one byte.
struct Col {
  const char* name;
  char type;
  int width;
  int decimals;
};

// The layouts as the file formats define them.
// 187 columns
const Col kBlock[] = {
    {"BLOCK_CD", 'C', 1, 0},     {"FAM", 'C', 40, 0},       {"IM", 'C', 40, 0},
    {"OT", 'C', 40, 0},          {"W", 'N', 1, 0},          {"DR", 'D', 8, 0},
    {"DOST", 'C', 48, 0},        {"TEL", 'C', 10, 0},       {"FAM_P", 'C', 40, 0},
    {"IM_P", 'C', 40, 0},        {"OT_P", 'C', 40, 0},      {"W_P", 'N', 1, 0},
    {"DR_P", 'D', 8, 0},         {"DOST_P", 'C', 48, 0},    {"MR", 'C', 100, 0},
    {"DOCTYPE", 'C', 2, 0},      {"DOCSER", 'C', 10, 0},    {"DOCNUM", 'C', 20, 0},
    {"DOCDATE", 'D', 8, 0},      {"DOCORG", 'C', 192, 0},   {"SNILS", 'C', 14, 0},
    {"OKATOG", 'C', 11, 0},      {"OKATOP", 'C', 11, 0},    {"CN", 'C', 3, 0},
    {"PR_NOV", 'N', 1, 0},       {"ID_PAC", 'C', 36, 0},    {"VPOLIS", 'N', 1, 0},
    {"SPOLIS", 'C', 10, 0},      {"NPOLIS", 'C', 20, 0},    {"ST_OKATO", 'C', 5, 0},
    {"SMO", 'C', 5, 0},          {"SMO_OGRN", 'C', 15, 0},  {"SMO_OK", 'C', 5, 0},
    {"SMO_NAM", 'C', 100, 0},    {"INV", 'N', 1, 0},        {"MSE", 'N', 1, 0},
    {"NOVOR", 'C', 9, 0},        {"VNOV_D", 'N', 4, 0},     {"SOC", 'C', 3, 0},
    {"NEXT_D", 'N', 2, 0},       {"MO_PR", 'C', 6, 0},      {"VZ", 'C', 2, 0},
    {"IDCASE", 'N', 11, 0},      {"USL_OK", 'N', 2, 0},     {"VIDPOM", 'N', 4, 0},
    {"FOR_POM", 'N', 1, 0},      {"NPR_MO", 'C', 6, 0},     {"NPR_NUM", 'C', 100, 0},
    {"NPR_DATE", 'D', 8, 0},     {"DATE_1", 'D', 8, 0},     {"DATE_2", 'D', 8, 0},
    {"VNOV_M", 'C', 32, 0},      {"RSLT", 'N', 3, 0},       {"ISHOD", 'N', 3, 0},
    {"VBR", 'N', 1, 0},          {"P_OTK", 'N', 1, 0},      {"RSLT_D", 'N', 2, 0},
    {"OS_SLUCH", 'C', 24, 0},    {"VB_P", 'N', 1, 0},       {"IDSP", 'N', 2, 0},
    {"SUMV", 'N', 15, 2},        {"SL_ID", 'C', 36, 0},     {"VID_HMP", 'C', 12, 0},
    {"METOD_HMP", 'C', 20, 0},   {"LPU_1", 'C', 17, 0},     {"PODR", 'C', 12, 0},
    {"PROFIL", 'N', 3, 0},       {"PROFIL_K", 'N', 3, 0},   {"DET", 'N', 1, 0},
    {"TAL_D", 'D', 8, 0},        {"TAL_NUM", 'C', 20, 0},   {"TAL_P", 'D', 8, 0},
    {"P_CEL", 'C', 4, 0},        {"MOP", 'C', 3, 0},        {"NHISTORY", 'C', 50, 0},
    {"P_PER", 'N', 1, 0},        {"KD", 'N', 3, 0},         {"DS0", 'C', 10, 0},
    {"DS1", 'C', 10, 0},         {"DS1_PR", 'N', 1, 0},     {"DS2", 'C', 100, 0},
    {"DS3", 'C', 100, 0},        {"C_ZAB", 'N', 1, 0},      {"DS_ONK", 'N', 1, 0},
    {"PR_D_N", 'N', 1, 0},       {"DS2_N", 'C', 120, 0},    {"DN", 'N', 1, 0},
    {"CODE_MES1", 'C', 20, 0},   {"CODE_MES2", 'C', 20, 0}, {"ONK_SL", 'N', 1, 0},
    {"REAB", 'N', 1, 0},         {"PRVS", 'N', 4, 0},       {"IDDOKT", 'C', 25, 0},
    {"ED_COL", 'N', 5, 2},       {"TARIF", 'N', 15, 2},     {"SUM_M", 'N', 15, 2},
    {"TELEMED", 'N', 1, 0},      {"UET_CF", 'N', 6, 2},     {"IDSERV", 'C', 36, 0},
    {"VID_VME", 'C', 15, 0},     {"DATE_IN", 'D', 8, 0},    {"DATE_OUT", 'D', 8, 0},
    {"CODE_USL", 'C', 20, 0},    {"KOL_USL", 'N', 6, 2},    {"KOL_UET", 'N', 6, 2},
    {"NPL", 'N', 1, 0},          {"NPL_CF", 'N', 6, 2},     {"MR_USL_N", 'C', 64, 0},
    {"TOOTHNMB", 'N', 2, 0},     {"BIOPSY", 'N', 1, 0},     {"N_KSG", 'C', 20, 0},
    {"VER_KSG", 'N', 4, 0},      {"KSG_PG", 'N', 1, 0},     {"KOEF_Z", 'N', 7, 5},
    {"KOEF_UP", 'N', 7, 5},      {"BZTSZ", 'N', 8, 2},      {"KOEF_D", 'N', 7, 5},
    {"KOEF_U", 'N', 7, 5},       {"CRIT", 'C', 20, 0},      {"SL_K", 'N', 1, 0},
    {"IT_SL", 'N', 7, 5},        {"SL_KOEF", 'C', 48, 0},   {"PR_PR", 'C', 2, 0},
    {"KOEF_PR", 'N', 7, 5},      {"NAZ_R", 'N', 2, 0},      {"NAZ_IDDOKT", 'N', 4, 0},
    {"NAZ_V", 'N', 1, 0},        {"NAZ_PMP", 'N', 3, 0},    {"NAZ_PK", 'N', 3, 0},
    {"NAPR_DATE", 'D', 8, 0},    {"NAPR_NUM", 'C', 100, 0}, {"NAPR_MO", 'C', 6, 0},
    {"NAPR_V", 'N', 1, 0},       {"NAPR_USL", 'C', 15, 0},  {"DS1_T", 'N', 1, 0},
    {"STAD", 'N', 4, 0},         {"ONK_T", 'N', 5, 0},      {"ONK_N", 'N', 5, 0},
    {"ONK_M", 'N', 5, 0},        {"MTSTZ", 'N', 1, 0},      {"SOD", 'N', 4, 2},
    {"K_FR", 'N', 2, 0},         {"WEI", 'N', 5, 1},        {"HEI", 'N', 3, 0},
    {"BSA", 'N', 4, 2},          {"B_DIAG", 'C', 254, 0},   {"B_PROT", 'C', 254, 0},
    {"CONS", 'C', 254, 0},       {"ONKUSL_ID", 'N', 4, 0},  {"USL_TIP", 'N', 1, 0},
    {"HIR_TIP", 'N', 1, 0},      {"LEK_TIP_L", 'N', 1, 0},  {"LEK_TIP_V", 'N', 1, 0},
    {"LUCH_TIP", 'N', 1, 0},     {"PPTR", 'N', 1, 0},       {"REGNUM", 'C', 6, 0},
    {"REGNUM_DOP", 'C', 25, 0},  {"CODE_SH", 'C', 10, 0},   {"DATE_INJ", 'D', 8, 0},
    {"KV_INJ", 'N', 8, 3},       {"KIZ_INJ", 'N', 8, 3},    {"S_INJ", 'N', 15, 6},
    {"SV_INJ", 'N', 15, 2},      {"SIZ_INJ", 'N', 15, 2},   {"RED_INJ", 'N', 1, 0},
    {"CODE_MO", 'C', 6, 0},      {"YEAR", 'N', 4, 0},       {"MONTH", 'N', 2, 0},
    {"NSCHET", 'C', 15, 0},      {"DSCHET", 'D', 8, 0},     {"PLAT", 'C', 5, 0},
    {"DISP", 'C', 3, 0},         {"DATA_INJ", 'D', 8, 0},   {"COD_MARK", 'C', 100, 0},
    {"ED_IZM", 'C', 3, 0},       {"DOSE_INJ", 'N', 5, 2},   {"METHOD_INJ", 'C', 3, 0},
    {"COL_INJ", 'N', 5, 0},      {"DATE_MED", 'D', 8, 0},   {"CODEMEDDEV", 'N', 6, 0},
    {"NUMBER_SER", 'C', 100, 0}, {"PRSCSDTBEG", 'D', 8, 0}, {"ADRES", 'C', 154, 0},
    {"KP", 'N', 3, 0},           {"OS_T002", 'C', 32, 0},   {"OPERCDSET", 'C', 254, 0},
    {"REC_NMB", 'N', 5, 0},
};
// 168 columns
const Col kTfomsBde[] = {
    {"BLOCK_CD", 'C', 1, 0},   {"CODE_MO", 'C', 6, 0},      {"FAM", 'C', 40, 0},
    {"IM", 'C', 40, 0},        {"OT", 'C', 40, 0},          {"W", 'N', 1, 0},
    {"DR", 'D', 8, 0},         {"DOST", 'C', 48, 0},        {"TEL", 'C', 10, 0},
    {"ID_PAC", 'C', 36, 0},    {"VPOLIS", 'N', 1, 0},       {"SPOLIS", 'C', 10, 0},
    {"NPOLIS", 'C', 20, 0},    {"ST_OKATO", 'C', 5, 0},     {"SMO", 'C', 5, 0},
    {"SMO_OGRN", 'C', 15, 0},  {"SMO_OK", 'C', 5, 0},       {"SMO_NAM", 'C', 100, 0},
    {"INV", 'N', 1, 0},        {"NOVOR", 'C', 9, 0},        {"VNOV_D", 'N', 4, 0},
    {"IDCASE", 'N', 11, 0},    {"USL_OK", 'N', 2, 0},       {"VIDPOM", 'N', 4, 0},
    {"FOR_POM", 'N', 1, 0},    {"VID_HMP", 'C', 12, 0},     {"METOD_HMP", 'C', 20, 0},
    {"NPR_MO", 'C', 6, 0},     {"LPU", 'C', 6, 0},          {"LPU_1", 'C', 8, 0},
    {"PODR", 'C', 12, 0},      {"PROFIL", 'N', 3, 0},       {"DET", 'N', 1, 0},
    {"TAL_D", 'D', 8, 0},      {"TAL_P", 'D', 8, 0},        {"TAL_NUM", 'C', 20, 0},
    {"NHISTORY", 'C', 50, 0},  {"P_PER", 'N', 1, 0},        {"DATE_1", 'D', 8, 0},
    {"DATE_2", 'D', 8, 0},     {"KD", 'N', 3, 0},           {"KP", 'N', 3, 0},
    {"KD_Z", 'N', 3, 0},       {"DS0", 'C', 10, 0},         {"DS1", 'C', 10, 0},
    {"DS1_PR", 'N', 1, 0},     {"DS2", 'C', 100, 0},        {"DS2_N", 'C', 100, 0},
    {"DS3", 'C', 100, 0},      {"VNOV_M", 'C', 32, 0},      {"CODE_MES1", 'C', 20, 0},
    {"CODE_MES2", 'C', 20, 0}, {"RSLT", 'N', 3, 0},         {"RSLT_D", 'N', 2, 0},
    {"ISHOD", 'N', 3, 0},      {"PRVS", 'N', 4, 0},         {"IDDOKT", 'C', 25, 0},
    {"CODE_MD", 'C', 25, 0},   {"OS_SLUCH", 'C', 24, 0},    {"OS_T002", 'C', 24, 0},
    {"IDSP", 'N', 2, 0},       {"ED_COL", 'N', 5, 2},       {"KOL_USL", 'N', 6, 2},
    {"TARIF", 'N', 15, 2},     {"SUMV", 'N', 15, 2},        {"SUM_M", 'N', 15, 2},
    {"VID_VME", 'C', 15, 0},   {"CODE_USL", 'C', 20, 0},    {"FAM_P", 'C', 40, 0},
    {"IM_P", 'C', 40, 0},      {"OT_P", 'C', 40, 0},        {"W_P", 'N', 1, 0},
    {"DR_P", 'D', 8, 0},       {"DOST_P", 'C', 48, 0},      {"MR", 'C', 100, 0},
    {"DOCTYPE", 'C', 2, 0},    {"DOCSER", 'C', 10, 0},      {"DOCNUM", 'C', 20, 0},
    {"DOCDATE", 'D', 8, 0},    {"DOCORG", 'C', 192, 0},     {"SNILS", 'C', 14, 0},
    {"OKATOG", 'C', 11, 0},    {"OKATOP", 'C', 11, 0},      {"YEAR", 'N', 4, 0},
    {"MONTH", 'N', 2, 0},      {"NSCHET", 'C', 15, 0},      {"DSCHET", 'D', 8, 0},
    {"PLAT", 'C', 5, 0},       {"V_TP", 'N', 1, 0},         {"DISP", 'C', 3, 0},
    {"PR_NOV", 'N', 1, 0},     {"REP_U", 'N', 1, 0},        {"N_PROT", 'C', 15, 0},
    {"D_PROT", 'D', 8, 0},     {"VBR", 'N', 1, 0},          {"P_OTK", 'N', 1, 0},
    {"NAZ_R", 'N', 2, 0},      {"NAZ_SP", 'N', 4, 0},       {"NAZ_V", 'N', 1, 0},
    {"NAZ_PMP", 'N', 3, 0},    {"NAZ_PK", 'N', 3, 0},       {"NAPR_USL", 'C', 15, 0},
    {"NAPR_DATE", 'D', 8, 0},  {"NAPR_MO", 'C', 6, 0},      {"NAPR_V", 'N', 1, 0},
    {"PR_D_N", 'N', 1, 0},     {"NPL", 'N', 1, 0},          {"NPL_CF", 'N', 6, 2},
    {"SL_ID", 'C', 36, 0},     {"IDSERV", 'C', 36, 0},      {"MSE", 'N', 1, 0},
    {"NPR_DATE", 'D', 8, 0},   {"P_DISP2", 'N', 1, 0},      {"PROFIL_K", 'N', 3, 0},
    {"P_CEL", 'C', 4, 0},      {"DN", 'N', 1, 0},           {"REAB", 'N', 1, 0},
    {"VB_P", 'N', 1, 0},       {"N_KSG", 'C', 20, 0},       {"VER_KSG", 'N', 4, 0},
    {"KSG_PG", 'N', 1, 0},     {"KOEF_Z", 'N', 7, 5},       {"KOEF_UP", 'N', 7, 5},
    {"BZTSZ", 'N', 8, 2},      {"KOEF_D", 'N', 7, 5},       {"KOEF_U", 'N', 7, 5},
    {"CRIT", 'C', 10, 0},      {"SL_K", 'N', 1, 0},         {"C_ZAB", 'N', 1, 0},
    {"DS_ONK", 'N', 1, 0},     {"ONK_SL", 'N', 1, 0},       {"DS1_T", 'N', 1, 0},
    {"STAD", 'N', 3, 0},       {"ONK_T", 'N', 3, 0},        {"ONK_N", 'N', 3, 0},
    {"ONK_M", 'N', 3, 0},      {"MTSTZ", 'N', 1, 0},        {"SOD", 'N', 4, 2},
    {"K_FR", 'N', 2, 0},       {"WEI", 'N', 5, 1},          {"HEI", 'N', 3, 0},
    {"BSA", 'N', 4, 2},        {"B_DIAG", 'C', 254, 0},     {"B_PROT", 'C', 254, 0},
    {"CONS", 'C', 254, 0},     {"ONKUSL_ID", 'N', 4, 0},    {"USL_TIP", 'N', 1, 0},
    {"HIR_TIP", 'N', 1, 0},    {"LEK_TIP_L", 'N', 1, 0},    {"LEK_TIP_V", 'N', 1, 0},
    {"LUCH_TIP", 'N', 1, 0},   {"PPTR", 'N', 1, 0},         {"DATE_INJ", 'C', 254, 0},
    {"REGNUM", 'C', 6, 0},     {"CODE_SH", 'C', 10, 0},     {"DATA_INJ", 'D', 8, 0},
    {"COD_MARK", 'C', 100, 0}, {"ED_IZM", 'C', 3, 0},       {"DOSE_INJ", 'N', 5, 2},
    {"METHOD_INJ", 'C', 3, 0}, {"COL_INJ", 'N', 5, 0},      {"DATE_MED", 'D', 8, 0},
    {"CODEMEDDEV", 'N', 6, 0}, {"NUMBER_SER", 'C', 100, 0}, {"DATE_IN", 'D', 8, 0},
    {"DATE_OUT", 'D', 8, 0},   {"PRSCSDTBEG", 'D', 8, 0},   {"ADRES", 'C', 154, 0},
};
// 168 columns
const Col kTfomsTdbf[] = {
    {"BLOCK_CD", 'C', 1, 0},   {"CODE_MO", 'C', 6, 0},      {"FAM", 'C', 40, 0},
    {"IM", 'C', 40, 0},        {"OT", 'C', 40, 0},          {"W", 'N', 1, 0},
    {"DR", 'D', 8, 0},         {"DOST", 'C', 48, 0},        {"TEL", 'C', 10, 0},
    {"ID_PAC", 'C', 36, 0},    {"VPOLIS", 'N', 1, 0},       {"SPOLIS", 'C', 10, 0},
    {"NPOLIS", 'C', 20, 0},    {"ST_OKATO", 'C', 5, 0},     {"SMO", 'C', 5, 0},
    {"SMO_OGRN", 'C', 15, 0},  {"SMO_OK", 'C', 5, 0},       {"SMO_NAM", 'C', 100, 0},
    {"INV", 'N', 1, 0},        {"NOVOR", 'C', 9, 0},        {"VNOV_D", 'N', 4, 0},
    {"IDCASE", 'N', 11, 0},    {"USL_OK", 'N', 2, 0},       {"VIDPOM", 'N', 4, 0},
    {"FOR_POM", 'N', 1, 0},    {"VID_HMP", 'C', 12, 0},     {"METOD_HMP", 'C', 20, 0},
    {"NPR_MO", 'C', 6, 0},     {"LPU", 'C', 6, 0},          {"LPU_1", 'C', 17, 0},
    {"PODR", 'C', 12, 0},      {"PROFIL", 'N', 3, 0},       {"DET", 'N', 1, 0},
    {"TAL_D", 'D', 8, 0},      {"TAL_P", 'D', 8, 0},        {"TAL_NUM", 'C', 20, 0},
    {"NHISTORY", 'C', 50, 0},  {"P_PER", 'N', 1, 0},        {"DATE_1", 'D', 8, 0},
    {"DATE_2", 'D', 8, 0},     {"KD", 'N', 3, 0},           {"KP", 'N', 3, 0},
    {"KD_Z", 'N', 3, 0},       {"DS0", 'C', 10, 0},         {"DS1", 'C', 10, 0},
    {"DS1_PR", 'N', 1, 0},     {"DS2", 'C', 100, 0},        {"DS2_N", 'C', 100, 0},
    {"DS3", 'C', 100, 0},      {"VNOV_M", 'C', 32, 0},      {"CODE_MES1", 'C', 20, 0},
    {"CODE_MES2", 'C', 20, 0}, {"RSLT", 'N', 3, 0},         {"RSLT_D", 'N', 2, 0},
    {"ISHOD", 'N', 3, 0},      {"PRVS", 'N', 4, 0},         {"IDDOKT", 'C', 25, 0},
    {"CODE_MD", 'C', 25, 0},   {"OS_SLUCH", 'C', 24, 0},    {"OS_T002", 'C', 24, 0},
    {"IDSP", 'N', 2, 0},       {"ED_COL", 'N', 5, 2},       {"KOL_USL", 'N', 6, 2},
    {"TARIF", 'N', 15, 2},     {"SUMV", 'N', 15, 2},        {"SUM_M", 'N', 15, 2},
    {"VID_VME", 'C', 15, 0},   {"CODE_USL", 'C', 20, 0},    {"FAM_P", 'C', 40, 0},
    {"IM_P", 'C', 40, 0},      {"OT_P", 'C', 40, 0},        {"W_P", 'N', 1, 0},
    {"DR_P", 'D', 8, 0},       {"DOST_P", 'C', 48, 0},      {"MR", 'C', 100, 0},
    {"DOCTYPE", 'C', 2, 0},    {"DOCSER", 'C', 10, 0},      {"DOCNUM", 'C', 20, 0},
    {"DOCDATE", 'D', 8, 0},    {"DOCORG", 'C', 192, 0},     {"SNILS", 'C', 14, 0},
    {"OKATOG", 'C', 11, 0},    {"OKATOP", 'C', 11, 0},      {"YEAR", 'N', 4, 0},
    {"MONTH", 'N', 2, 0},      {"NSCHET", 'C', 15, 0},      {"DSCHET", 'D', 8, 0},
    {"PLAT", 'C', 5, 0},       {"V_TP", 'N', 1, 0},         {"DISP", 'C', 3, 0},
    {"PR_NOV", 'N', 1, 0},     {"REP_U", 'N', 1, 0},        {"N_PROT", 'C', 15, 0},
    {"D_PROT", 'D', 8, 0},     {"VBR", 'N', 1, 0},          {"P_OTK", 'N', 1, 0},
    {"NAZ_R", 'N', 2, 0},      {"NAZ_SP", 'N', 4, 0},       {"NAZ_V", 'N', 1, 0},
    {"NAZ_PMP", 'N', 3, 0},    {"NAZ_PK", 'N', 3, 0},       {"NAPR_USL", 'C', 15, 0},
    {"NAPR_DATE", 'D', 8, 0},  {"NAPR_MO", 'C', 6, 0},      {"NAPR_V", 'N', 1, 0},
    {"PR_D_N", 'N', 1, 0},     {"NPL", 'N', 1, 0},          {"NPL_CF", 'N', 6, 2},
    {"SL_ID", 'C', 36, 0},     {"IDSERV", 'C', 36, 0},      {"MSE", 'N', 1, 0},
    {"NPR_DATE", 'D', 8, 0},   {"P_DISP2", 'N', 1, 0},      {"PROFIL_K", 'N', 3, 0},
    {"P_CEL", 'C', 4, 0},      {"DN", 'N', 1, 0},           {"REAB", 'N', 1, 0},
    {"VB_P", 'N', 1, 0},       {"N_KSG", 'C', 20, 0},       {"VER_KSG", 'N', 4, 0},
    {"KSG_PG", 'N', 1, 0},     {"KOEF_Z", 'N', 7, 5},       {"KOEF_UP", 'N', 7, 5},
    {"BZTSZ", 'N', 8, 2},      {"KOEF_D", 'N', 7, 5},       {"KOEF_U", 'N', 7, 5},
    {"CRIT", 'C', 20, 0},      {"SL_K", 'N', 1, 0},         {"C_ZAB", 'N', 1, 0},
    {"DS_ONK", 'N', 1, 0},     {"ONK_SL", 'N', 1, 0},       {"DS1_T", 'N', 1, 0},
    {"STAD", 'N', 4, 0},       {"ONK_T", 'N', 5, 0},        {"ONK_N", 'N', 5, 0},
    {"ONK_M", 'N', 5, 0},      {"MTSTZ", 'N', 1, 0},        {"SOD", 'N', 4, 2},
    {"K_FR", 'N', 2, 0},       {"WEI", 'N', 5, 1},          {"HEI", 'N', 3, 0},
    {"BSA", 'N', 4, 2},        {"B_DIAG", 'C', 254, 0},     {"B_PROT", 'C', 254, 0},
    {"CONS", 'C', 254, 0},     {"ONKUSL_ID", 'N', 4, 0},    {"USL_TIP", 'N', 1, 0},
    {"HIR_TIP", 'N', 1, 0},    {"LEK_TIP_L", 'N', 1, 0},    {"LEK_TIP_V", 'N', 1, 0},
    {"LUCH_TIP", 'N', 1, 0},   {"PPTR", 'N', 1, 0},         {"DATE_INJ", 'C', 254, 0},
    {"REGNUM", 'C', 6, 0},     {"CODE_SH", 'C', 10, 0},     {"DATA_INJ", 'D', 8, 0},
    {"COD_MARK", 'C', 100, 0}, {"ED_IZM", 'C', 3, 0},       {"DOSE_INJ", 'N', 5, 2},
    {"METHOD_INJ", 'C', 3, 0}, {"COL_INJ", 'N', 5, 0},      {"DATE_MED", 'D', 8, 0},
    {"CODEMEDDEV", 'N', 6, 0}, {"NUMBER_SER", 'C', 100, 0}, {"DATE_IN", 'D', 8, 0},
    {"DATE_OUT", 'D', 8, 0},   {"PRSCSDTBEG", 'D', 8, 0},   {"ADRES", 'C', 154, 0},
};
// 30 columns
const Col kPrvlg[] = {
    {"SS", 'C', 14, 0},    {"FAM", 'C', 40, 0},    {"IM", 'C', 40, 0},     {"OT", 'C', 40, 0},
    {"W", 'C', 1, 0},      {"DR", 'D', 8, 0},      {"RN_SMO", 'C', 5, 0},  {"S_POL", 'C', 20, 0},
    {"N_POL", 'C', 25, 0}, {"REGION", 'C', 20, 0}, {"NP", 'C', 20, 0},     {"STREET", 'C', 30, 0},
    {"HOUSE", 'C', 6, 0},  {"FLAT", 'C', 6, 0},    {"PRIV", 'C', 3, 0},    {"D_NAME", 'C', 80, 0},
    {"SN_R", 'C', 20, 0},  {"PCOD", 'C', 22, 0},   {"DATE_VR", 'D', 8, 0}, {"USL", 'C', 3, 0},
    {"OB", 'N', 4, 0},     {"SL", 'N', 11, 2},     {"SL_ALL", 'N', 11, 2}, {"N_PP", 'N', 5, 0},
    {"NUM_S", 'C', 10, 0}, {"DATA_S", 'D', 8, 0},  {"C_OGRN", 'C', 15, 0}, {"PERIOD", 'D', 8, 0},
    {"V_USL", 'C', 1, 0},  {"RN_MO", 'C', 6, 0},
};

// Reads the whole file in binary mode, so that no byte is translated on the way and offsets in the
// string are offsets in the file. A file that cannot be opened gives an empty string, which
// ExpectLayout turns into a failure by its first size check.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// DBF headers store numbers with the low byte first. The casts to unsigned char matter: a byte
// such as 0x81 in a signed char would be extended with ones and spoil the upper half. The bytes
// 0x81 0x17 give 0x1781, which is 6017, the header length of the block layout. The caller makes
// sure that at + 1 lies within the string.
unsigned Le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// Header, descriptors, terminator and end byte against a layout; the record count.
template <std::size_t N>
void ExpectLayout(const fs::path& file, const Col (&layout)[N], unsigned headerLength,
                  unsigned recordLength) {
  // The size is checked before any byte is indexed, since all the offsets used up to the
  // terminator lie within the header. A failed ASSERT leaves only this helper, and the calling
  // test goes on to its next line.
  const std::string b = Slurp(file);
  ASSERT_GT(b.size(), headerLength) << file;
  // The first byte names the kind of file: 0x03 is a plain dBASE III table without a memo file.
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03u);
  EXPECT_EQ(Le16(b, 8), headerLength);
  EXPECT_EQ(Le16(b, 10), recordLength);
  // Byte 29 of a dBASE header is the language driver mark, by which a reader chooses how to decode
  // the character columns.
  EXPECT_EQ(static_cast<unsigned char>(b[29]), 0x26u);
  // Ties the expected number to the array: 32 bytes of header, 32 for each field and one
  // terminator. For the 30 columns of kPrvlg this is 32 + 960 + 1 = 993, so a column added to an
  // array without a new length fails here.
  EXPECT_EQ(headerLength, 32 + 32 * N + 1);
  // Counting starts from one because each DBF record begins with a deletion flag byte ahead of its
  // fields. The widths of kPrvlg add up to 490, which gives the record length of 491.
  unsigned sum = 1;
  for (std::size_t i = 0; i < N; ++i) {
    // The descriptors follow the 32-byte header one after another, 32 bytes each. Within one, the
    // name fills the first eleven bytes, the type stands at 11, the width at 16 and the decimals
    // at 17.
    const std::string d = b.substr(32 + 32 * i, 32);
    // The name is padded with zero bytes, so going through c_str() cuts it at the first of them;
    // comparing the raw eleven bytes with the layout's name would fail for the shorter names.
    EXPECT_EQ(std::string(d.c_str()), layout[i].name) << i;
    EXPECT_EQ(d[11], layout[i].type) << layout[i].name;
    // Widths above 127, such as 192 for DOCORG or 254 for CONS, would come out negative from a
    // signed char, hence the unsigned comparison.
    EXPECT_EQ(static_cast<unsigned char>(d[16]), static_cast<unsigned>(layout[i].width))
        << layout[i].name;
    EXPECT_EQ(static_cast<unsigned char>(d[17]), static_cast<unsigned>(layout[i].decimals))
        << layout[i].name;
    sum += layout[i].width;
  }
  // The widths found in the array must fill the record exactly. With the descriptor checks above,
  // this leaves no room for a field the layout does not know or a gap between fields.
  EXPECT_EQ(sum, recordLength);
  EXPECT_EQ(static_cast<unsigned char>(b[32 + 32 * N]), 0x0Du);
  // The record count starts at offset 4, low byte first. Three bytes are joined here, which covers
  // counts up to 16,777,215.
  const std::uint32_t count = static_cast<unsigned char>(b[4]) |
                              static_cast<unsigned char>(b[5]) << 8 |
                              static_cast<unsigned char>(b[6]) << 16;
  // The count in the header has to agree with the real length: header, records and one end byte. A
  // header that was not updated after the last record, a cut record or bytes left over at the end
  // all show up as a difference here.
  EXPECT_EQ(b.size(), headerLength + count * recordLength + 1);
  EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1Au);
}

// Money is compared in whole kopecks, never as floating point. Rounding is needed because the
// product may fall just short: 1.15 * 100 gives 114.99999999999999 in a double, which a plain cast
// would turn into 114. An empty text makes std::stod throw, so callers pass values that are
// present.
std::int64_t Kopecks(const dbftest::Value& v) {
  return std::llround(std::stod(v.text) * 100);
}

// Adds up one column over the records of one block code, in kopecks. A null block would take every
// record. The reader leaves blank fields out of a record's map, so a record without the column
// adds nothing.
std::int64_t SumOf(const dbftest::File& f, const char* block, const char* column) {
  std::int64_t sum = 0;
  for (const auto& r : f.records) {
    auto b = r.find("BLOCK_CD");
    // With a block given, a record that has no BLOCK_CD at all is passed over as well, and find is
    // used so that such a record does not throw.
    if (block && (b == r.end() || b->second.text != block)) continue;
    auto v = r.find(column);
    if (v != r.end()) sum += Kopecks(v->second);
  }
  return sum;
}

// Shared ground of the tests: one calculated month, held in statics so that each test of the suite
// reads the same database instead of calculating it again. What a test writes to the database
// therefore stays visible to the tests after it in the same suite.
class DemoDbfFiles : public testing::Test {
 protected:
  // The month comes first because everything else is taken from it: the output folder, the data
  // object and the address helper built on that object. KvrRecordRow inherits this function and
  // its counterpart, so googletest calls the pair for that suite too and the statics are filled
  // anew.
  static void SetUpTestSuite() {
    month_ =
        std::make_unique<testsupport::CalculatedMonth>(testsupport::MonthOptions{.sources = true});
    folder_ = month_->folder();
    dtMdObj_ = &month_->dtMdObj();
    // The address helper is made once and lent to each TDtMdReeRslt as a raw pointer, so it has to
    // outlive all of them; they are locals of the tests, which end before the teardown.
    addr_ = std::make_unique<TDtMdAddr>(*dtMdObj_);
  }

  // Goes backwards through the set-up: the address helper was built on the data object, and the
  // data object is reached through the month, so releasing the month first would leave both
  // referring to something gone.
  static void TearDownTestSuite() {
    addr_.reset();
    dtMdObj_ = nullptr;
    month_.reset();
  }

  // Runs a query on the month's database apart from the code under test, so that expected values
  // do not come from the objects being checked. Values go in through the question marks in order.
  static Rows Select(const std::string& sql, std::initializer_list<var::Variant> params = {}) {
    return month_->select(sql, params);
  }

  // Accounts of the formats with billed rows: id, file name.
  static Rows Accounts(const char* formats) {
    // The format list is pasted into the text because an IN list of varying length cannot be one
    // parameter; callers pass literals only. The EXISTS keeps accounts with at least one closed
    // registry row, so each account returned has something to write. Callers read the columns by
    // position: 0 the id, 1 the file name, 2 the format. The ordering makes "the first account"
    // the same on each run.
    return Select(fmt::format(
        "SELECT A.REEACC_ID, A.REEACC_FILENAME, A.REEACC_FMTOUT_ID FROM REEACCOUNT A JOIN "
        "REEHDITM K ON K.REEHDITM_ID = A.REEHDITM_ID WHERE K.REEHD_ID = {} AND "
        "A.REEACC_FMTOUT_ID IN ({}) AND EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = "
        "A.REEACC_ID AND R.PRSSL_CLOSED = 1) ORDER BY A.REEACC_ID",
        demo::visits::kPeriod, formats));
  }

  // The account's total as an integer number of kopecks: units of a two-digit decimal, so 1050.01
  // is 105001. SUM over no rows would be NULL; ids taken from Accounts have at least one closed
  // row, which rules that out.
  static std::int64_t AccountKopecks(const var::Variant& id) {
    return Select("SELECT SUM(USL_SM) FROM REESTR WHERE REEACC_ID = ? AND PRSSL_CLOSED = 1", {id})
        .at(0)
        .at(0)
        .asDecimal(2)
        .units;
  }

  // Each test or road gets a folder of its own. The file name comes from the account, so the same
  // account written by two roads would otherwise land on one path, and the tests that count the
  // files in a folder would see those of others.
  static fs::path Out(const std::string& name) {
    const fs::path dir = folder_ / name;
    fs::create_directories(dir);
    return dir;
  }

  static std::unique_ptr<testsupport::CalculatedMonth> month_;
  static fs::path folder_;
  // A plain pointer to the month's data object; nothing is deleted through it, and it is valid
  // only while month_ holds its value.
  static TDtMdObj* dtMdObj_;
  static std::unique_ptr<TDtMdAddr> addr_;
};

std::unique_ptr<testsupport::CalculatedMonth> DemoDbfFiles::month_;
fs::path DemoDbfFiles::folder_;
TDtMdObj* DemoDbfFiles::dtMdObj_ = nullptr;
std::unique_ptr<TDtMdAddr> DemoDbfFiles::addr_;

// Writes every account of the four formats through MakeDBF and accepts one of two outcomes: a file
// that matches the layout, or, where a dose cannot fit its column, a refusal that names the column
// and leaves no file.
TEST_F(DemoDbfFiles, BlockLayoutOfEveryAccountOrARefusalNamingTheColumn) {
  const Rows accounts = Accounts("0, 4, 5, 8");
  ASSERT_GE(accounts.size(), 4u);
  const fs::path out = Out("block");
  std::set<std::int64_t> formats;
  int written = 0;
  for (const auto& a : accounts) {
    SCOPED_TRACE(a[0].text());
    // A dose of 10 Gy or more does not fit SOD N(4,2): the file must be refused, not cut.
    const bool tooLarge = !Select(
                               "SELECT FIRST 1 1 FROM REESTR R JOIN PERSSLONC O ON O.PRSSLONC_ID = "
                               "R.PRSSLONC_ID WHERE R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1 AND "
                               "O.PRSSLONC_DOSE >= 10",
                               {a[0]})
                               .empty() &&
                          (a[2].asInt() == 5 || a[2].asInt() == 8);
    // A new object for each account, so that neither the parameters nor LastError of the previous
    // one can colour this result. The order is the same throughout these tests: lend the address
    // helper, load the account's parameters, then build the file.
    TDtMdReeRslt rslt{*dtMdObj_};
    rslt.SetDtMdAddr(addr_.get());
    ASSERT_TRUE(rslt.LoadAccountParams(a[0].text(), "-1")) << rslt.LastError;
    const fs::path file = out / (a[1].text() + ".DBF");
    const bool ok = rslt.MakeDBF(out.string());
    // N(4,2) has four characters including the point, so 9.99 is the largest dose it takes and
    // 10.00 needs five. The refusal must say which column was too narrow, and the folder must not
    // hold a file under the account's name.
    if (tooLarge) {
      EXPECT_FALSE(ok);
      EXPECT_NE(rslt.LastError.find("SOD N(4,2)"), std::string::npos) << rslt.LastError;
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_TRUE(ok) << rslt.LastError;
    // 6017 is 32 + 32 * 187 + 1. The bytes are checked before the file is given to the outside
    // reader, so a wrong header is reported by its field and not as a reading error.
    ExpectLayout(file, kBlock, 6017, 3975);
    const dbftest::File f = dbftest::Read(file);
    ASSERT_FALSE(f.records.empty());
    // The completed cases' rows are priced by the case, which the block rows do not add up to
    // (the dispensary cases and the case without a policy): the sums are compared for the
    // accounts of visits and courses.
    const bool cases = !Select(
                            "SELECT FIRST 1 1 FROM REESTR R WHERE R.REEACC_ID = ? AND "
                            "R.PRSSL_CLOSED = 1 AND R.PRSSL_ID IS NOT NULL",
                            {a[0]})
                            .empty();
    const std::int64_t total = AccountKopecks(a[0]);
    // The S rows and the U rows each carry the whole sum of the account, once by case in SUM_M and
    // once by service in SUMV. They are therefore compared with the total separately; adding the
    // two blocks together would give it twice.
    if (!cases) {
      EXPECT_EQ(SumOf(f, "S", "SUM_M"), total);
      EXPECT_EQ(SumOf(f, "U", "SUMV"), total);
    }
    for (const auto& r : f.records) {
      const std::string block = r.at("BLOCK_CD").text;
      if (block != "Z" && block != "S") continue;
      // The kind is what the outside reader made of the field, so this shows that the column was
      // filled in a form that decodes as a date or a whole number. Because at() throws on a
      // missing key, a blank DATE_1 or IDCASE in these blocks fails the test too.
      EXPECT_EQ(r.at("DATE_1").kind, "date");
      EXPECT_EQ(r.at("IDCASE").kind, "int");
    }
    formats.insert(a[2].asInt());
    ++written;
  }
  // Without these checks the loop could pass on refusals alone. Formats 0 and 4 can never be
  // counted as too large, since that condition asks for 5 or 8, so both must have reached the end
  // of the loop with a written file.
  EXPECT_GE(written, 1);
  EXPECT_TRUE(formats.count(0));
  EXPECT_TRUE(formats.count(4));
}

// Writes the accounts of formats 0 and 4 through MakeDBF2 twice, once for each setting of
// SetUseBDE, and compares each file with the layout of its setting. The contents are then held to
// the same rules in both passes.
TEST_F(DemoDbfFiles, TerritorialLayoutInBothWidthSets) {
  const Rows accounts = Accounts("0, 4");
  ASSERT_GE(accounts.size(), 2u);
  std::set<std::int64_t> formats;
  int checkedSums = 0;
  // Both passes use the same accounts and so the same file names; the folder chosen by the flag
  // keeps the second from replacing the first.
  for (const bool bde : {false, true}) {
    const fs::path out = Out(bde ? "tfoms-bde" : "tfoms");
    for (const auto& a : accounts) {
      SCOPED_TRACE(a[0].text());
      TDtMdReeRslt rslt{*dtMdObj_};
      rslt.SetDtMdAddr(addr_.get());
      rslt.SetUseBDE(bde);
      ASSERT_TRUE(rslt.LoadAccountParams(a[0].text(), "-1")) << rslt.LastError;
      ASSERT_TRUE(rslt.MakeDBF2(out.string())) << rslt.LastError;
      const fs::path file = out / (a[1].text() + ".DBF");
      // Both sets have the same 168 columns, hence one header length of 5409. The record differs
      // by 26 bytes: LPU_1 is 17 wide instead of 8, CRIT 20 instead of 10, STAD 4 instead of 3,
      // and ONK_T, ONK_N and ONK_M are 5 instead of 3, which is 9 + 10 + 1 + 6. Hence 3518 and
      // 3544.
      if (bde)
        ExpectLayout(file, kTfomsBde, 5409, 3518);
      else
        ExpectLayout(file, kTfomsTdbf, 5409, 3544);
      const dbftest::File f = dbftest::Read(file);
      // The fund's sums are tariff times quantity of each service, as the database holds them;
      // the visits of an account without courses and cases add up so.
      const std::int64_t others =
          Select(
              "SELECT COUNT(*) FROM REESTR R WHERE R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1 AND "
              "(R.PRSCS_CD IS NOT NULL OR R.PRSSL_ID IS NOT NULL)",
              {a[0]})[0][0]
              .asInt();
      if (others == 0) {
        // The cast stands inside the SUM, so each service is rounded to two digits before it is
        // added, as it is in the file. Two rows of 1.004 make 2.00 this way, while rounding only
        // the total of 2.008 would give 2.01.
        const var::Variant expected = Select(
            "SELECT SUM(CAST(R.USLPR_PRICE * R.VISUSL_QTY AS NUMERIC(15,2))) FROM REESTR "
            "R WHERE R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1",
            {a[0]})[0][0];
        EXPECT_EQ(SumOf(f, "S", "SUM_M"), expected.asDecimal(2).units);
        ++checkedSums;
      }
      for (const auto& r : f.records) {
        // The rows that name the clinic name it twice (those of prescriptions and of further
        // operations name none).
        EXPECT_EQ(r.count("LPU"), r.count("CODE_MO"));
        // A count of zero means that the field is blank in this record. The text is read only
        // after that check, because at() would throw on a row that names no clinic.
        if (r.count("LPU")) {
          EXPECT_EQ(r.at("LPU").text, r.at("CODE_MO").text);
        }
        // These columns are part of the layout, which ExpectLayout has just confirmed, but nothing
        // fills them. The reader drops blank fields from the record, so a count of zero is how an
        // empty column looks here.
        for (const char* blank : {"CODE_MD", "V_TP", "REP_U", "N_PROT", "D_PROT", "P_DISP2"})
          EXPECT_EQ(r.count(blank), 0u) << blank;
        // In format 4 every S row has to carry PR_D_N with one of three values. A blank one fails
        // too, since at() throws when the field is missing.
        if (a[2].asInt() == 4 && r.at("BLOCK_CD").text == "S") {
          const std::string prdn = r.at("PR_D_N").text;
          EXPECT_TRUE(prdn == "1" || prdn == "2" || prdn == "3") << prdn;
        }
        // IDDOKT is built to a fixed length: six characters, a space and eight digits, as in
        // "510001 00000123", which makes 15. Rows without a doctor are left out by the count.
        if (r.at("BLOCK_CD").text == "S" && r.count("IDDOKT")) {
          EXPECT_EQ(r.at("IDDOKT").text.size(), 15u) << r.at("IDDOKT").text;
        }
      }
      formats.insert(a[2].asInt());
    }
  }
  EXPECT_TRUE(formats.count(0));
  EXPECT_TRUE(formats.count(4));
  // The sums are compared only for accounts that consist of visits alone. If the demo month
  // stopped having such an account, the comparison would silently never run, and this line makes
  // that a failure.
  EXPECT_GT(checkedSums, 0);
}

// The branches of the territorial file that the month reaches through MakeDBF2, each read back
// from the file: the mobile team's dispensary cases with the surcharge on their main service
// and their prescriptions (format 4), a course with several operations, one row each, and the
// fund's placeholders for a patient without a policy (format 0).
TEST_F(DemoDbfFiles, TerritorialFileBranchesOfTheMonth) {
  // All three parts of the test write into this folder, and the file is read back right after each
  // write, so an account that serves two parts may be written again without harm to the first.
  const fs::path out = Out("tfoms-branches");
  // Writes one account in the wider set of columns, as SetUseBDE is not called, and returns what
  // the outside reader finds. The checks inside are EXPECT and not ASSERT because the lambda
  // returns a value, and googletest's fatal assertions compile only in functions returning void.
  auto write = [&](const var::Variant& account) {
    TDtMdReeRslt rslt{*dtMdObj_};
    rslt.SetDtMdAddr(addr_.get());
    EXPECT_TRUE(rslt.LoadAccountParams(account.text(), "-1")) << rslt.LastError;
    EXPECT_TRUE(rslt.MakeDBF2(out.string())) << rslt.LastError;
    const std::string name =
        Select("SELECT REEACC_FILENAME FROM REEACCOUNT WHERE REEACC_ID = ?", {account})[0][0]
            .text();
    return dbftest::Read(out / (name + ".DBF"));
  };
  // Gives an empty string for a field the reader left out, so that rows of different blocks can be
  // asked for the same column without an exception. Blank and missing are therefore the same to
  // the comparisons below.
  auto text = [](const std::map<std::string, dbftest::Value>& r, const char* column) {
    auto v = r.find(column);
    return v == r.end() ? std::string() : v->second.text;
  };

  // Format 4: every case of the mobile team carries its flag and 1.05 on the main service's
  // tariff; the prescriptions are the database's, one N row each.
  const Rows dispensary = Accounts("4");
  ASSERT_FALSE(dispensary.empty()) << "no dispensary account with billed rows";
  int mobile = 0;
  for (const auto& a : dispensary) {
    SCOPED_TRACE(a[0].text());
    const dbftest::File f = write(a[0]);
    // Multisets, because two equal prescriptions have to appear as two rows, which a set would
    // merge into one, and because the order of the N rows is not what is being compared.
    std::multiset<std::string> prescriptions, expected;
    for (const auto& r : f.records) {
      if (text(r, "BLOCK_CD") == "S" && text(r, "VBR") == "1") {
        EXPECT_EQ(text(r, "NPL_CF"), "1.05");
        const std::int64_t tariff = Kopecks(r.at("TARIF"));
        // The surcharge worked out in integers with half rounded up: 50 is added before the
        // division by 100. A tariff of 1000.01 is 100001 kopecks; times 105 plus 50 is 10500155,
        // and the division leaves 105001, that is 1050.01.
        EXPECT_EQ(Kopecks(r.at("SUMV")), (tariff * 105 + 50) / 100);
        EXPECT_EQ(Kopecks(r.at("SUM_M")), Kopecks(r.at("SUMV")));
        ++mobile;
      }
      // Builds one key from the three columns, with blanks as empty parts: a prescription with
      // only a first and second value reads "3/97/". The query below builds its keys in the same
      // order and with the same empty parts, or nothing would match.
      if (text(r, "BLOCK_CD") == "N")
        prescriptions.insert(text(r, "NAZ_R") + "/" + text(r, "NAZ_PMP") + "/" + text(r, "NAZ_PK"));
    }
    // The cases are chosen with IN and not with a join, so a case that has several closed registry
    // rows still gives each of its prescriptions once. A join would repeat them and the multisets
    // would differ.
    for (const auto& d : Select("SELECT D.NZN_ID, D.PRFMD_ID, D.PRFBD_ID FROM PERSSLDIR D WHERE "
                                "D.PRSSL_ID IN (SELECT R.PRSSL_ID FROM REESTR R WHERE "
                                "R.REEACC_ID = ? AND R.PRSSL_CLOSED = 1)",
                                {a[0]}))
      expected.insert(d[0].text() + "/" + d[1].stringOr("") + "/" + d[2].stringOr(""));
    // Two empty multisets would be equal, so the comparison has meaning only if the database holds
    // prescriptions for this account.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(prescriptions, expected);
  }
  EXPECT_GT(mobile, 0);

  // A course with several operations: its first row and one U row for each further operation,
  // with the operations' codes in their order.
  const Rows operated = Select(
      "SELECT FIRST 1 R.REEACC_ID, R.PRSCS_CD FROM REESTR R JOIN REEACCOUNT A ON A.REEACC_ID = "
      "R.REEACC_ID WHERE R.PRSSL_CLOSED = 1 AND A.REEACC_FMTOUT_ID IN (0, 4) AND (SELECT COUNT(*) "
      "FROM PERSCURSOPER O WHERE O.PRSCS_ID = R.PRSCS_CD) > 1 ORDER BY 2");
  ASSERT_FALSE(operated.empty()) << "no course with several operations in a DBF account";
  // The operations are sorted by their beginning and then by id, so two operations begun at the
  // same moment still have one settled order. The file is held to exactly this sequence.
  std::vector<std::string> codes;
  for (const auto& o : Select("SELECT P.OPER_CD FROM PERSCURSOPER O JOIN OPERATION P ON "
                              "P.OPER_ID = O.OPER_ID WHERE O.PRSCS_ID = ? ORDER BY "
                              "O.PRSCSOP_DT_BEG, O.PRSCSOP_ID",
                              {operated[0][1]}))
    codes.push_back(o[0].text());
  {
    const dbftest::File f = write(operated[0][0]);
    bool found = false;
    // Another course in the account may begin with the same operation, so the first S row with the
    // right code need not be the one sought. The search goes on until a row is found whose whole
    // list of operations agrees.
    for (std::size_t i = 0; i < f.records.size() && !found; ++i) {
      if (text(f.records[i], "BLOCK_CD") != "S" || text(f.records[i], "VID_VME") != codes[0])
        continue;
      std::vector<std::string> seen{codes[0]};
      // Gathers the unbroken run of U rows behind the S row and stops at any other block. With
      // codes A and B the rows must be S with A, then U with B; a missing, extra or reordered U
      // row makes the lists differ.
      for (std::size_t k = i + 1; k < f.records.size() && text(f.records[k], "BLOCK_CD") == "U";
           ++k)
        seen.push_back(text(f.records[k], "VID_VME"));
      found = seen == codes;
    }
    EXPECT_TRUE(found) << "the course's rows with " << codes.size() << " operations";
  }

  // A patient without a policy in the main format: the fund's placeholders.
  const Rows uninsured = Select(
      "SELECT DISTINCT R.REEACC_ID FROM REESTR R JOIN REEACCOUNT A ON A.REEACC_ID = R.REEACC_ID "
      "WHERE R.PRSSL_CLOSED = 1 AND R.PRSINS_ID IS NULL AND A.REEACC_FMTOUT_ID = 0");
  ASSERT_FALSE(uninsured.empty()) << "no patient without a policy in a DBF account";
  int placeholders = 0;
  for (const auto& a : uninsured) {
    const dbftest::File f = write(a[0]);
    for (const auto& r : f.records) {
      // The account holds insured patients as well, so the rows are picked by the placeholder
      // insurer "72" and the remaining policy fields are then checked on them. The count after the
      // loop makes sure that such rows were met at all.
      if (text(r, "BLOCK_CD") != "S" || text(r, "SMO") != "72") continue;
      EXPECT_EQ(text(r, "VPOLIS"), "1");
      EXPECT_EQ(text(r, "SPOLIS"), "0000");
      EXPECT_EQ(text(r, "NPOLIS"), "0000");
      ++placeholders;
    }
  }
  EXPECT_GT(placeholders, 0);
}

// The privileged format is written by MakeDBF only when SetUseBDE is on. The same account is tried
// both ways: without the flag a refusal with its exact message, with it a file checked against its
// own layout.
TEST_F(DemoDbfFiles, PrivilegedFileOnTheBdeRoadOnly) {
  const Rows accounts = Accounts("2");
  ASSERT_FALSE(accounts.empty());
  const auto& a = accounts[0];
  const fs::path out = Out("prvlg");
  {
    // The flag is left at its default here. This object lives in its own scope, so the second
    // attempt starts from a new one and owes nothing to the refusal.
    TDtMdReeRslt rslt{*dtMdObj_};
    rslt.SetDtMdAddr(addr_.get());
    ASSERT_TRUE(rslt.LoadAccountParams(a[0].text(), "-1"));
    EXPECT_FALSE(rslt.MakeDBF(out.string()));
    EXPECT_EQ(rslt.LastError, "Для выбранного формата Файл не формируется.");
  }
  TDtMdReeRslt rslt{*dtMdObj_};
  rslt.SetDtMdAddr(addr_.get());
  // The flag is all that differs from the refused attempt above; the account, the folder and the
  // address helper are the same.
  rslt.SetUseBDE(true);
  ASSERT_TRUE(rslt.LoadAccountParams(a[0].text(), "-1"));
  ASSERT_TRUE(rslt.MakeDBF(out.string())) << rslt.LastError;
  const fs::path file = out / (a[1].text() + ".DBF");
  ExpectLayout(file, kPrvlg, 993, 491);
  const dbftest::File f = dbftest::Read(file);
  ASSERT_FALSE(f.records.empty());
  std::int64_t sum = 0;
  // The index is needed for N_PP, which numbers the rows from 1 in the order in which they stand
  // in the file: the record at index 0 must say "1". A gap, a repeat or another sorting fails on
  // the first row concerned.
  for (std::size_t i = 0; i < f.records.size(); ++i) {
    const auto& r = f.records[i];
    EXPECT_EQ(r.at("N_PP").text, std::to_string(i + 1));
    // The period is stored as a date, the first day of the calculated month, and the reader gives
    // it back in year-month-day form.
    EXPECT_EQ(r.at("PERIOD").text, "2024-03-01");
    EXPECT_EQ(r.at("V_USL").text, "1");
    // RN_SMO may be blank, and then counts as length 0; at() alone would throw on it.
    EXPECT_LE(r.count("RN_SMO") ? r.at("RN_SMO").text.size() : 0, 5u);
    sum += Kopecks(r.at("SL_ALL"));
  }
  // SL_ALL is summed over all records without a block filter, since this layout has no BLOCK_CD,
  // and must reach the registry's total to the kopeck.
  EXPECT_EQ(sum, AccountKopecks(a[0]));
}

// A build that fails after it has begun filling the block rows.
class FailingBuild : public TDtMdReeRslt {
 public:
  using TDtMdReeRslt::TDtMdReeRslt;

 protected:
  // Calls the real builder first, so that the data sets are filled as in a normal run, and only
  // then reports a failure. Returning false at once would test merely the easy case in which
  // nothing has been done yet. The message is set after the call so that the builder cannot
  // replace it.
  bool BuildRecOMSBlocks(ds::MemDataSet& ree, ds::MemDataSet& blocks,
                         const TReeAccSetParams& params) override {
    TDtMdReeRslt::BuildRecOMSBlocks(ree, blocks, params);
    LastError = "PrsId = 1, сбой посреди построения";
    return false;
  }
};

// An earlier good file must survive a later failed build of the same account unchanged. The first
// object writes it, FailingBuild then tries the same path, and the bytes are compared before and
// after.
TEST_F(DemoDbfFiles, AFailureInTheMiddleLeavesThePreviousFile) {
  const auto a = Accounts("0").at(0);
  const fs::path out = Out("keep");
  TDtMdReeRslt first{*dtMdObj_};
  first.SetDtMdAddr(addr_.get());
  ASSERT_TRUE(first.LoadAccountParams(a[0].text(), "-1"));
  ASSERT_TRUE(first.MakeDBF(out.string())) << first.LastError;
  const fs::path file = out / (a[1].text() + ".DBF");
  // The contents are kept in memory, since comparing only the existence or the size of the file
  // would not notice one that was opened and partly rewritten.
  const std::string before = Slurp(file);
  FailingBuild failing{*dtMdObj_};
  failing.SetDtMdAddr(addr_.get());
  ASSERT_TRUE(failing.LoadAccountParams(a[0].text(), "-1"));
  EXPECT_FALSE(failing.MakeDBF(out.string()));
  // The reason given by the builder has to reach the caller of MakeDBF word for word and not be
  // replaced by a general message.
  EXPECT_EQ(failing.LastError, "PrsId = 1, сбой посреди построения");
  EXPECT_EQ(Slurp(file), before);
  // One entry means the first file alone. A half-written or temporary file left behind by the
  // failed attempt would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator{}), 1);
}

// Tries each bad name on three roads: 0 is MakeDBF with the block layout, 1 is MakeDBF2, and 2 is
// MakeDBF for the privileged format with SetUseBDE on. An empty name has its own message, while a
// name with a path in it, or "..", is quoted in the other one.
TEST_F(DemoDbfFiles, FileNamesThatAreNotPlainNamesAreRefusedByEveryWriter) {
  const auto block = Accounts("0").at(0), prvlg = Accounts("2").at(0);
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {{"", "Для счета не указано имя файла"},
                        {"../evil", "Недопустимое имя файла счета: '../evil'"},
                        {"a/b", "Недопустимое имя файла счета: 'a/b'"},
                        {"..", "Недопустимое имя файла счета: '..'"}};
  const fs::path out = Out("names");
  for (const Case& c : cases) {
    for (int road = 0; road < 3; ++road) {
      SCOPED_TRACE(fmt::format("{} {}", c.name, road));
      TDtMdReeRslt rslt{*dtMdObj_};
      rslt.SetDtMdAddr(addr_.get());
      rslt.SetUseBDE(road == 2);
      ASSERT_TRUE(rslt.LoadAccountParams((road == 2 ? prvlg : block)[0].text(), "-1"));
      // The name is replaced after the parameters are loaded, since loading is what fills them for
      // the account; set earlier, the bad name could be overwritten and the test would check a
      // good one.
      rslt.AccSetParams.FileName = c.name;
      EXPECT_FALSE(road == 1 ? rslt.MakeDBF2(out.string()) : rslt.MakeDBF(out.string()));
      EXPECT_EQ(rslt.LastError, c.error);
    }
  }
  // Looked at once after all twelve attempts: none of them may have created anything in the
  // folder, not even a file begun before the name was examined.
  EXPECT_TRUE(fs::is_empty(out));
}

// Runs the builder of the territorial rows directly, without a file, and walks through its data
// set in order, checking how the oncology rows hang together: an S row for the case, O rows for
// its services, and L rows for the drugs of the service just before them.
TEST_F(DemoDbfFiles, TerritorialBuilderWritesOncologyRowsInFormats5And8) {
  // Every account's rows read as formats 5 and 8, those of the main format among them, so that
  // rows without an oncology case are read in those formats too.
  const Rows accounts = Accounts("0, 5, 8");
  ASSERT_FALSE(accounts.empty());
  int oRows = 0, lRows = 0, withoutOnc = 0;
  for (const auto& a : accounts)
    for (const int format : {5, 8}) {
      SCOPED_TRACE(fmt::format("{} {}", a[0].text(), format));
      TDtMdReeRslt rslt{*dtMdObj_};
      rslt.SetDtMdAddr(addr_.get());
      ASSERT_TRUE(rslt.LoadAccountParams(a[0].text(), "-1"));
      var::Decimal total;
      // Loads the account's registry rows into clDSReestr with the account's own format still in
      // place.
      ASSERT_TRUE(rslt.PrepareReeDataSet(rslt.clDSReestr, total)) << rslt.LastError;
      // Changed only after the rows have been prepared, so that the same rows are handed to the
      // builder as format 5 and then as format 8. The object is new for each format, so the change
      // does not reach the next pass.
      rslt.AccSetParams.FmtOutID = format;
      ds::MemDataSet blocks;
      std::string error;
      // The fields are defined first, because TfomsBlockFields is given the data set with those
      // definitions when it is created on the next line. Only then can the builder append rows.
      ASSERT_TRUE(DefineBlockFields(blocks, error)) << error;
      blocks.createDataSet(TfomsBlockFields(blocks));
      ASSERT_TRUE(BuildFOMSKVRRecords(*dtMdObj_, rslt.clDSReestr, blocks, rslt.AccSetParams, error))
          << error;
      // The S row of every oncology case, the services numbered from 1 with their drugs after them.
      std::map<std::string, bool> onc;  // SL_ID -> ONK_SL of its S row
      std::string lastO;
      int lastNumber = 0;
      // The checks below depend on the order of the rows, so the data set is read from first to
      // last and three variables carry what was seen earlier: whether each case is oncological,
      // the case of the last O row, and the number of the last service.
      for (blocks.first(); !blocks.eof(); blocks.next()) {
        const std::string block = blocks.value("BLOCK_CD").text();
        const std::string sl = blocks.value("SL_ID").stringOr("");
        if (block == "S") {
          const bool has = blocks.value("ONK_SL").asInt() == 1;
          onc[sl] = has;
          if (!has) {
            EXPECT_EQ(blocks.value("DS_ONK").asInt(), 0);
            ++withoutOnc;
          }
          // The services of each case are numbered anew, so the counter returns to zero at each S
          // row.
          lastNumber = 0;
        } else if (block == "O") {
          // at() throws when no S row with this SL_ID has come before, so an O row ahead of its
          // case, or without one, fails as surely as one under a case not marked as oncology.
          EXPECT_TRUE(onc.at(sl));
          // The counter is raised before it is compared, so the first service must be 1 and the
          // next 2. A valid stretch reads S, O 1, L 1, L 1, O 2, L 2.
          EXPECT_EQ(blocks.value("ONKUSL_ID").asInt(), ++lastNumber);
          lastO = sl;
          ++oRows;
        } else if (block == "L") {
          // A drug belongs to the service directly above it: same case and same number. The
          // counter is not raised here, so several drugs may follow one service.
          EXPECT_EQ(sl, lastO);
          EXPECT_EQ(blocks.value("ONKUSL_ID").asInt(), lastNumber);
          EXPECT_FALSE(blocks.value("REGNUM").isNull());
          ++lRows;
        }
      }
    }
  // Each kind of row has to be met at least once over all accounts and both formats, otherwise the
  // checks in the branches above would have passed without running.
  EXPECT_GT(oRows, 0);
  EXPECT_GT(lRows, 0);
  EXPECT_GT(withoutOnc, 0) << "rows without an oncology case among those with one";
}

// One registry row of a small fixture, read and written by the territorial record on look-up
// tables of an account set without rows.
class KvrRecordRow : public DemoDbfFiles {
 protected:
  // Puts down a complete ordinary row: an adult with a policy, one visit on 20 March 2024, and the
  // same code for the patient and the parent. Tests then change only what they are about. Those
  // that go through several cases call this again for each, so that the changes of one case do not
  // reach the next.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(DefineReeFields(ree_, error)) << error;
    ASSERT_TRUE(DefineBlockFields(blocks_, error)) << error;
    blocks_.createDataSet(TfomsBlockFields(blocks_));
    // Opens the new row and leaves it open. The set calls here and in the tests write into it, and
    // Read posts it, so all values must be given before Read.
    ree_.append();
    set("REC_NMB", 1);
    set("PRS_CD", 100);
    set("PRS_CD_PAR", 100);
    set("USLGRP_CD", 3);
    set("DT_BEG", var::Date::fromYmd(2024, 3, 20));
    set("DT_END", var::Date::fromYmd(2024, 3, 20));
    set("PRS_DT_BITH", var::Date::fromYmd(1980, 1, 1));
    set("PRS_SEX", "М");
    set("PRS_SURNAME", "Иванов");
    set("PRS_NAME", "Иван");
    set("PRS_PATRONYMIC", "Иванович");
    set("PLCYTP_ID", 3);
    set("PRSINS_POLICY_NMB", "1234567890123456");
    set("INSC_CDE", "4700100");
    set("INSC_NAME", "Страховая");
    set("REE_USL_UUID_CH", "U-1");
    set("PRFMD_ID", 97);
  }
  // Writes into the row that SetUp has appended, so it has to come before Read, which posts that
  // row and builds the look-ups from it.
  void set(const char* name, const var::Variant& v) { ree_.setValue(name, v); }
  // Finishes the row and reads it as a registry row of the given format. The order matters: the
  // row is posted before the look-ups are built on the data set, and the record is built on the
  // look-ups. The returned reference is to rec_, which the next call replaces, so a test must not
  // keep it across two calls.
  TRecFOMSKVR& Read(int format) {
    ree_.post();
    ree_.first();
    params_.FmtOutID = format;
    params_.RgnOkato = "41000";
    params_.ReeHdIDBeg = 202403;
    params_.DtBeg = var::Date::fromYmd(2024, 3, 1);
    params_.DtEnd = var::Date::fromYmd(2024, 3, 31);
    look_ = std::make_unique<kvr::KvrLookups>(*dtMdObj_, ree_, params_.DtBeg, params_.DtEnd);
    // The look-ups were given the same data set, so the cursor is put back on the row before the
    // record reads it.
    ree_.first();
    rec_ = std::make_unique<TRecFOMSKVR>(*dtMdObj_, *look_);
    rec_->Clear();
    // A non-fatal check, because the function returns a reference and googletest's ASSERT needs a
    // void function. The message carries the record's own error text.
    EXPECT_TRUE(rec_->Read(ree_, params_)) << rec_->ErrorText;
    return *rec_;
  }
  // Works on the record left by the last Read, so it must be called after it. The cursor is then
  // set to the first block row, from which the tests read values directly and move on with next().
  void Write() {
    ASSERT_TRUE(rec_->Write(blocks_, params_)) << rec_->ErrorText;
    blocks_.first();
  }
  ds::MemDataSet ree_, blocks_;
  TReeAccSetParams params_;
  // Declared ahead of rec_ on purpose of order: members are destroyed from last to first, so the
  // record, which was given a reference to these look-ups, goes before them.
  std::unique_ptr<kvr::KvrLookups> look_;
  std::unique_ptr<TRecFOMSKVR> rec_;
};

// A child of 15 days, born 5 March and seen on 20 March, with a parent code other than its own, is
// written through the representative. The two cases differ only in the parent's patronymic: when
// it is missing, OS_SLUCH must be "2", otherwise it stays empty.
TEST_F(KvrRecordRow, NewbornTwinGirlCarriesTheBirthCodeAndTheRepresentative) {
  struct Case {
    const char* parentPatronymic;
    var::Variant occasion;
  };
  for (const Case& c : {Case{"Петровна", {}}, Case{"", var::Variant{"2"}}}) {
    SetUp();
    set("PRS_CD_PAR", 200);
    set("PRS_SEX", "Ж");
    set("PRS_DT_BITH", var::Date::fromYmd(2024, 3, 5));
    set("PRS_NAME", "Дочь 2");
    set("PRS_SURNAME_PAR", "Петрова");
    set("PRS_NAME_PAR", "Анна");
    set("PRS_PATRONYMIC_PAR", c.parentPatronymic);
    set("PRS_SEX_PAR", "Ж");
    const TRecFOMSKVR& rec = Read(0);
    // The code is put together from the sex, the date of birth and the number of the child: 2 for
    // a girl, 050324 for 5 March 2024, and 02 from the figure in the child's name.
    EXPECT_EQ(rec.NOVOR, "205032402");
    EXPECT_EQ(rec.DOST, var::Variant{"1, 2, 3"});
    EXPECT_EQ(rec.OS_SLUCH, c.occasion);
    // The child's own surname and name are left empty and the parent's go to the _P fields in
    // capitals. W_P is 2 because the parent's sex is given as "Ж".
    EXPECT_TRUE(rec.FAM.isNull() && rec.IM.isNull());
    EXPECT_EQ(rec.FAM_P, var::Variant{"ПЕТРОВА"});
    EXPECT_EQ(rec.W_P, var::Variant{2});
    // The fixture sets no patient identifier, so only its form can be checked: 36 characters, the
    // length of a UUID in text.
    EXPECT_EQ(rec.ID_PAC.size(), 36u);
  }
}

// The upper side of the age limit. From 19 February to 20 March 2024 there are ten days to the
// 29th and twenty more, 30 in all. The parent code still differs, yet the child is written under
// its own names with NOVOR "0", and the figure is dropped from "Сын2".
TEST_F(KvrRecordRow, AChildThirtyDaysOldIsReadByItsOwnNames) {
  set("PRS_CD_PAR", 200);
  set("PRS_DT_BITH", var::Date::fromYmd(2024, 2, 19));
  set("PRS_NAME", "Сын2");
  const TRecFOMSKVR& rec = Read(0);
  EXPECT_EQ(rec.NOVOR, "0");
  EXPECT_EQ(rec.FAM, var::Variant{"ИВАНОВ"});
  EXPECT_EQ(rec.IM, var::Variant{"СЫН"});
}

// With neither a policy type nor a number, formats 0 and 5 get fixed values in the policy fields.
// Format 4 leaves the type empty and keeps the insurer of the row.
TEST_F(KvrRecordRow, WithoutAPolicyTheFundsPlaceholdersInFormats0And5Only) {
  for (int format : {0, 5, 4}) {
    SetUp();
    set("PLCYTP_ID", var::Variant{});
    set("PRSINS_POLICY_NMB", var::Variant{});
    const TRecFOMSKVR& rec = Read(format);
    if (format == 4) {
      EXPECT_TRUE(rec.VPOLIS.isNull());
      // The insurer's code is the first five characters of INSC_CDE: "4700100" gives "47001".
      EXPECT_EQ(rec.SMO, var::Variant{"47001"});
      continue;
    }
    EXPECT_EQ(rec.VPOLIS, var::Variant{1});
    EXPECT_EQ(rec.SPOLIS, var::Variant{"0000"});
    EXPECT_EQ(rec.NPOLIS, var::Variant{"0000"});
    EXPECT_EQ(rec.SMO, var::Variant{"72"});
    // The placeholder takes its region from RgnOkato in the parameters set by Read. The insurer's
    // name must stay empty although the row has one, because it would belong to another insurer
    // than "72".
    EXPECT_EQ(rec.SMO_OK, var::Variant{"41000"});
    EXPECT_TRUE(rec.SMO_NAM.isNull());
  }
}

// The two dates end in a separator, so splitting the text naively would give a third, empty part;
// the count must be 2. The identifier of the service is the row's own, as there is no list of
// services to take it from.
TEST_F(KvrRecordRow, AVisitRowWithoutServicesKeepsItsOwnIdentifierAndCountsItsDays) {
  set("VIS_DT_SET", "01.03.2024;02.03.2024;");
  Read(0);
  Write();
  EXPECT_EQ(blocks_.recordCount(), 1);
  EXPECT_EQ(blocks_.value("BLOCK_CD"), var::Variant{"S"});
  EXPECT_EQ(blocks_.value("KP").asInt(), 2);
  EXPECT_EQ(blocks_.value("KD_Z").asInt(), 2);
  EXPECT_EQ(blocks_.value("IDSERV"), var::Variant{"U-1"});
  EXPECT_EQ(blocks_.value("PROFIL").asInt(), 97);
  // Values the row does not have must reach the block row as nulls, not as zeros or empty strings
  // that would be written to the file as if they were known.
  for (const char* none : {"DS1", "CODE_MO", "LPU_1", "IDDOKT", "KOL_USL"})
    EXPECT_TRUE(blocks_.value(none).isNull()) << none;
  EXPECT_EQ(blocks_.value("YEAR").asInt(), 2024);
  EXPECT_EQ(blocks_.value("MONTH").asInt(), 3);
}

// The three cases differ in the doctor's number alone, which is filled up with zeros to eight
// digits behind a fixed part: 123 becomes 00000123, an empty one eight zeros, and a full one stays
// as it is. The length is 15 each time.
TEST_F(KvrRecordRow, ACourseServiceFromTheRowWithItsDoctorAndExactSum) {
  struct Case {
    const char* doctor;
    const char* iddokt;
  };
  for (const Case& c : {Case{"123", "510001 00000123"}, Case{"", "510001 00000000"},
                        Case{"12345678", "510001 12345678"}}) {
    SetUp();
    set("USLGRP_CD", 1);
    set("PRSCS_CD", 999999);
    set("DOCT_CD", c.doctor);
    set("C_USL_PRICE", var::Decimal{3333, 2});
    set("CLCR_CD", 1);
    set("USL_QTY", 3);
    set("REE_NPL", 1);
    set("REE_PAY_CF", var::Decimal{105, 2});
    set("USL_CD_MIAC", "1.1.1");
    set("C_DSUN_CD", "I10.0");
    // With CLCR_CD 1 the price is for one unit, so it is multiplied by the quantity, which also
    // becomes KD. The factor of 1.05 comes from REE_PAY_CF.
    Read(0);
    Write();
    ASSERT_EQ(blocks_.recordCount(), 1);
    EXPECT_EQ(blocks_.value("IDDOKT"), var::Variant{c.iddokt});
    // 33.33 × 3 × 1.05 = 104.9895, rounded half up.
    EXPECT_EQ(blocks_.value("SUMV").asDecimal(2), (var::Decimal{10499, 2}));
    EXPECT_EQ(blocks_.value("SUM_M").asDecimal(2), (var::Decimal{10499, 2}));
    EXPECT_EQ(blocks_.value("NPL_CF").asDecimal(2), (var::Decimal{105, 2}));
    EXPECT_EQ(blocks_.value("KD").asInt(), 3);
    EXPECT_EQ(blocks_.value("CODE_USL"), var::Variant{"1.1.1"});
    EXPECT_EQ(blocks_.value("DS1"), var::Variant{"I10.0"});
  }
}

// A completed dispensary case of a mobile team in format 4: its closed service is the main one,
// 5 per cent dearer; its open service follows without a tariff; its prescription becomes an N
// row and its accompanying diagnosis DS2_N.
TEST_F(KvrRecordRow, AMobileTeamCaseWithItsServicesAndPrescription) {
  {
    // The rows are written in a transaction of their own and committed before Read builds the
    // look-ups. They remain in the suite's shared database, so the tests of this fixture use key
    // values that do not clash with each other.
    db::Transaction tx{month_->attachment(), db::Tpb::write()};
    auto exec = [&](const std::string& sql, std::initializer_list<var::Variant> params) {
      db::Statement st{tx, sql};
      st.execute(tx, params);
    };
    const var::Date d1 = var::Date::fromYmd(2024, 3, 1), d5 = var::Date::fromYmd(2024, 3, 5);
    exec(
        "INSERT INTO PERSSLUCH (PRSSL_ID, DSUN_CD, PRSSL_DT_BEG, PRSSL_DT_END, PRSSL_MOBILE) "
        "VALUES (900001, 'Z00.0', ?, ?, 1)",
        {d1, d5});
    exec("INSERT INTO VISITMED (VISMD_CD, VIS_DT, PRFMD_ID) VALUES (900001, ?, 97)", {d1});
    exec("INSERT INTO VISITMED (VISMD_CD, VIS_DT, PRFMD_ID) VALUES (900002, ?, 97)", {d5});
    // Two services of one case, each tied to the visit with its own number: 900001 stays open and
    // 900002 is closed. The closed one is deliberately the second, so that taking simply the first
    // service would be noticed.
    for (int i : {1, 2})
      exec(fmt::format("INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD, VISUSL_CNT, VISUSL_QTY, "
                       "PRSSL_ID, PRSSL_CLOSED, VISUSL_IN_REE) VALUES (90000{0}, 90000{0}, 1, 1, "
                       "900001, {1}, 1)",
                       i, i == 2 ? 1 : 0),
           {});
    exec(
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (900001, 900001, "
        "'Z00.0', 1)",
        {});
    exec(
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (900002, 900002, "
        "'Z00.0', 1)",
        {});
    // The accompanying diagnosis, marked by type 2, belongs to the closed service, which also has
    // its main diagnosis above.
    exec(
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (900003, 900002, "
        "'I10', 2)",
        {});
    exec("INSERT INTO PERSSLDIR (PRSSL_ID, NZN_ID, PRFMD_ID) VALUES (900001, 3, 97)", {});
    tx.commit();
  }
  set("PRSSL_ID", 900001);
  set("PRSSL_MOBILE", 1);
  set("C_USL_PRICE", var::Decimal{100001, 2});
  set("USL_CD_MIAC", "2.1");
  set("C_DSUN_CD", "Z00.0");
  const TRecFOMSKVR& rec = Read(4);
  // Both services of the case must be read although the registry has a single row for it.
  ASSERT_EQ(rec.Services.size(), 2u);
  Write();
  // One S row for the closed service, one U row for the open one and one N row for the
  // prescription, in this order; the checks below step through them with next().
  ASSERT_EQ(blocks_.recordCount(), 3);
  // 1000.01 × 1.05 = 1050.0105, half up to the kopeck.
  EXPECT_EQ(blocks_.value("BLOCK_CD"), var::Variant{"S"});
  EXPECT_EQ(blocks_.value("SUMV").asDecimal(2), (var::Decimal{105001, 2}));
  EXPECT_EQ(blocks_.value("SUM_M").asDecimal(2), (var::Decimal{105001, 2}));
  EXPECT_EQ(blocks_.value("NPL_CF").asDecimal(2), (var::Decimal{105, 2}));
  EXPECT_EQ(blocks_.value("VBR").asInt(), 1);
  // The accompanying diagnosis comes out as its code, an empty middle part and a state, here 3,
  // the same value that PR_D_N has for the main one.
  EXPECT_EQ(blocks_.value("DS2_N"), var::Variant{"I10//3"});
  EXPECT_EQ(blocks_.value("PR_D_N").asInt(), 3);
  // The date shows which service was taken as the main one: 5 March is the visit of the closed
  // service, while the U row below has 1 March, that of the open one.
  EXPECT_EQ(blocks_.value("DATE_IN").asDate(), var::Date::fromYmd(2024, 3, 5));
  blocks_.next();
  EXPECT_EQ(blocks_.value("BLOCK_CD"), var::Variant{"U"});
  EXPECT_TRUE(blocks_.value("TARIF").isNull());
  // The open service costs nothing of its own: its tariff is empty, yet its sum is a written zero,
  // since the case is already priced in the S row.
  EXPECT_EQ(blocks_.value("SUMV").asDecimal(2), (var::Decimal{0, 2}));
  EXPECT_EQ(blocks_.value("DATE_IN").asDate(), var::Date::fromYmd(2024, 3, 1));
  blocks_.next();
  EXPECT_EQ(blocks_.value("BLOCK_CD"), var::Variant{"N"});
  EXPECT_EQ(blocks_.value("NAZ_R").asInt(), 3);
  EXPECT_EQ(blocks_.value("NAZ_PMP").asInt(), 97);
  // A second case reads the tables already read: no statement of its own.
  const int statements = look_->StatementCount();
  // The record is cleared and read again from the same row with the same look-ups. Two services
  // afterwards, and not four, show that Clear really empties the list, and the unchanged counter
  // shows that the second reading sent nothing to the database.
  rec_->Clear();
  ASSERT_TRUE(rec_->Read(ree_, params_)) << rec_->ErrorText;
  EXPECT_EQ(look_->StatementCount(), statements);
  EXPECT_EQ(rec_->Services.size(), 2u);
}

// A course with two operations: the first service is the course's own with the first operation's
// code, the second the operation alone, dated its begin, without a tariff.
TEST_F(KvrRecordRow, ACourseWithSeveralOperations) {
  {
    // Both operations hang on course 900010, the number given to the registry row below. They
    // begin on 11 and 14 March; the second lasts to 16 March and has a count of 2, so that its
    // dates and quantity can be told from those of the course.
    db::Transaction tx{month_->attachment(), db::Tpb::write()};
    auto exec = [&](const std::string& sql, std::initializer_list<var::Variant> params) {
      db::Statement st{tx, sql};
      st.execute(tx, params);
    };
    exec("INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (900001, 'A16.01.001')", {});
    exec("INSERT INTO OPERATION (OPER_ID, OPER_CD) VALUES (900002, 'A16.01.002')", {});
    exec(
        "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_DT_BEG, "
        "PRSCSOP_DT_END, PRSCSOP_CNT, PRSCSOP_UUID) VALUES (900001, 900010, 900001, ?, ?, 1, "
        "CHAR_TO_UUID('0D095467-4156-4FF6-82F7-E916CD9A0E01'))",
        {var::Date::fromYmd(2024, 3, 11), var::Date::fromYmd(2024, 3, 11)});
    exec(
        "INSERT INTO PERSCURSOPER (PRSCSOP_ID, PRSCS_ID, OPER_ID, PRSCSOP_DT_BEG, "
        "PRSCSOP_DT_END, PRSCSOP_CNT, PRSCSOP_UUID) VALUES (900002, 900010, 900002, ?, ?, 2, "
        "CHAR_TO_UUID('0D095467-4156-4FF6-82F7-E916CD9A0E02'))",
        {var::Date::fromYmd(2024, 3, 14), var::Date::fromYmd(2024, 3, 16)});
    tx.commit();
  }
  set("USLGRP_CD", 1);
  set("PRSCS_CD", 900010);
  set("DT_BEG", var::Date::fromYmd(2024, 3, 10));
  set("DT_END", var::Date::fromYmd(2024, 3, 20));
  set("C_USL_PRICE", var::Decimal{2500000, 2});
  set("CLCR_CD", 2);
  set("USL_QTY", 10);
  set("USL_CD_EXT", "2.1.1.002");
  set("DOCT_CD", "77");
  set("MDSPC_CD_V021", 76);
  // CLCR_CD is 2 here, so the price is for the whole course: 25000.00 stays 25000.00 and is not
  // multiplied by the ten days. The quantity is 1.00 and the days go to KD alone.
  const TRecFOMSKVR& rec = Read(0);
  ASSERT_EQ(rec.Services.size(), 2u);
  Write();
  ASSERT_EQ(blocks_.recordCount(), 2);
  // The first operation gives only its code to the course's own row; the date remains 10 March,
  // the beginning of the course, and not the operation's 11 March.
  EXPECT_EQ(blocks_.value("VID_VME"), var::Variant{"A16.01.001"});
  EXPECT_EQ(blocks_.value("SUMV").asDecimal(2), (var::Decimal{2500000, 2}));
  EXPECT_EQ(blocks_.value("KOL_USL").asDecimal(2), (var::Decimal{100, 2}));
  EXPECT_EQ(blocks_.value("KD").asInt(), 10);
  EXPECT_EQ(blocks_.value("DATE_IN").asDate(), var::Date::fromYmd(2024, 3, 10));
  blocks_.next();
  EXPECT_EQ(blocks_.value("BLOCK_CD"), var::Variant{"U"});
  EXPECT_EQ(blocks_.value("VID_VME"), var::Variant{"A16.01.002"});
  EXPECT_EQ(blocks_.value("IDSERV"), var::Variant{"0D095467-4156-4FF6-82F7-E916CD9A0E02"});
  EXPECT_EQ(blocks_.value("DATE_IN").asDate(), var::Date::fromYmd(2024, 3, 14));
  // Both dates are the operation's beginning, although its record ends on 16 March. The quantity
  // of 2.00 is the operation's own count.
  EXPECT_EQ(blocks_.value("DATE_OUT").asDate(), var::Date::fromYmd(2024, 3, 14));
  EXPECT_EQ(blocks_.value("KOL_USL").asDecimal(2), (var::Decimal{200, 2}));
  EXPECT_TRUE(blocks_.value("TARIF").isNull());
  // What the operation does not have is taken over from the course: the service code, the doctor
  // and the speciality.
  EXPECT_EQ(blocks_.value("CODE_USL"), var::Variant{"2.1.1.002"});
  EXPECT_EQ(blocks_.value("IDDOKT"), var::Variant{"510001 00000077"});
  EXPECT_EQ(blocks_.value("PRVS").asInt(), 76);
}

// The newest disability record that began within the case's dates, and the dispensary state of
// the row's diagnosis found through a similar diagnosis: open and seen on the visit's date.
TEST_F(KvrRecordRow, DisabilityAndDispensaryStateThroughASimilarDiagnosis) {
  {
    db::Transaction tx{month_->attachment(), db::Tpb::write()};
    auto exec = [&](const std::string& sql, std::initializer_list<var::Variant> params) {
      db::Statement st{tx, sql};
      st.execute(tx, params);
    };
    // Three records begun on 2, 10 and 25 March, while the case runs from 1 to 20 March. The third
    // is newer but outside the case, the first is inside but older, so only the second can be
    // right.
    for (const auto& [inv, day] : {std::pair{1, 2}, std::pair{2, 10}, std::pair{3, 25}})
      exec("INSERT INTO PERSINV (PRS_CD, INV_ID, PRSINV_DT_BEG) VALUES (990001, ?, ?)",
           {inv, var::Date::fromYmd(2024, 3, day)});
    exec("INSERT INTO VISITMED (VISMD_CD, VIS_DT) VALUES (990001, ?)",
         {var::Date::fromYmd(2024, 3, 15)});
    exec("INSERT INTO VISITUSL (VISUSL_ID, VISMD_CD) VALUES (990001, 990001)", {});
    exec(
        "INSERT INTO VISITDS (VISDS_ID, VISUSL_ID, DSUN_CD, DSTP_CD) VALUES (990001, 990001, "
        "'I10', 1)",
        {});
    // The dispensary record points to a diagnosis row for its beginning, and through that row and
    // its service to the visit of 15 March. The date and the diagnosis are reached only along this
    // chain, which is why all four tables are filled.
    exec("INSERT INTO PERSDISP (PRSDSP_ID, PRS_CD, VISDS_ID_BEG) VALUES (990001, 990001, 990001)",
         {});
    // The record was opened under I10 while the registry row has I10.9, so the state is found only
    // if this pair is used.
    exec("INSERT INTO DSSMLR (DSUN_CD, DSUN_CD_SMLR) VALUES ('I10', 'I10.9')", {});
    tx.commit();
  }
  struct Case {
    int visitDay;
    std::int16_t dn;
  };
  // The dispensary record began on 15 March. A visit on that very day gives 2, and one a day
  // later, with the record already open, gives 1.
  for (const Case& c : {Case{15, 2}, Case{16, 1}}) {
    SetUp();
    set("PRS_CD", 990001);
    set("PRS_CD_PAR", 990001);
    set("DT_BEG", var::Date::fromYmd(2024, 3, 1));
    set("DT_END", var::Date::fromYmd(2024, 3, 20));
    set("DSUN_CD", "I10.9");
    set("VIS_DT", var::Date::fromYmd(2024, 3, c.visitDay));
    const TRecFOMSKVR& rec = Read(0);
    EXPECT_EQ(rec.INV.asInt(), 2) << "the newest begun within 1 to 20 March";
    EXPECT_EQ(rec.DN, c.dn) << c.visitDay;
  }
}

}  // namespace
