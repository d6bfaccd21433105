// The columns of the block dataset that the XML files read, resolved to field positions once per
// run so that the writing of a case never looks a field up by name. A column the dataset lacks
// gets position -1 and reads as Null, as an absent value.
//
//   BlockFields f{blocks};
//   var::Variant sum = f.value(sRows, f.SUM_M);
#pragma once

#include "platform/dataset/dataset.h"
#include "platform/variant/variant.h"

namespace reexml {

// A column: its name (the element name where the files use it) and its position.
struct Col {
  const char* name = "";
  int index = -1;
};

// clang-format off
#define REEXML_BLOCK_COLUMNS(X)                                                                 \
  X(BLOCK_CD) X(CODE_MO) X(FAM) X(IM) X(OT) X(W) X(DR) X(DOST) X(TEL) X(FAM_P) X(IM_P) X(OT_P)  \
  X(W_P) X(DR_P) X(DOST_P) X(MR) X(DOCTYPE) X(DOCSER) X(DOCNUM) X(DOCDATE) X(DOCORG) X(SNILS)   \
  X(OKATOG) X(OKATOP) X(CN) X(PR_NOV) X(VPOLIS) X(SPOLIS) X(NPOLIS) X(SMO) X(SMO_OGRN)          \
  X(SMO_OK) X(SMO_NAM) X(INV) X(MSE) X(NOVOR) X(VNOV_D) X(SOC) X(NEXT_D) X(MO_PR) X(VZ)         \
  X(IDCASE) X(USL_OK) X(VIDPOM) X(FOR_POM) X(NPR_MO) X(NPR_DATE) X(NPR_NUM) X(DATE_1) X(DATE_2) \
  X(VNOV_M) X(RSLT) X(ISHOD) X(VBR) X(P_OTK) X(RSLT_D) X(OS_SLUCH) X(VB_P) X(IDSP) X(SUMV)      \
  X(SL_ID) X(VID_HMP) X(METOD_HMP) X(LPU_1) X(PODR) X(PROFIL) X(PROFIL_K) X(DET) X(TAL_D)       \
  X(TAL_NUM) X(TAL_P) X(P_CEL) X(MOP) X(NHISTORY) X(P_PER) X(KD) X(DS0) X(DS1) X(DS1_PR) X(DS2) \
  X(DS3) X(C_ZAB) X(DS_ONK) X(PR_D_N) X(DS2_N) X(DN) X(ONK_SL) X(REAB) X(PRVS) X(IDDOKT)        \
  X(ED_COL) X(TARIF) X(SUM_M) X(TELEMED) X(IDSERV) X(VID_VME) X(DATE_IN) X(DATE_OUT)            \
  X(CODE_USL) X(KOL_USL) X(KOL_UET) X(NPL) X(NPL_CF) X(MR_USL_N) X(TOOTHNMB) X(BIOPSY) X(N_KSG) \
  X(VER_KSG) X(KOEF_Z) X(KOEF_UP) X(BZTSZ) X(KOEF_D) X(KOEF_U) X(CRIT) X(SL_K) X(IT_SL)         \
  X(SL_KOEF) X(PR_PR) X(KOEF_PR) X(NAZ_R) X(NAZ_IDDOKT) X(NAZ_V) X(NAZ_PMP) X(NAZ_PK)           \
  X(NAPR_DATE) X(NAPR_NUM) X(NAPR_MO) X(NAPR_V) X(NAPR_USL) X(DS1_T) X(STAD) X(ONK_T) X(ONK_N)  \
  X(ONK_M) X(MTSTZ) X(SOD) X(K_FR) X(WEI) X(HEI) X(BSA) X(B_DIAG) X(B_PROT) X(CONS)             \
  X(ONKUSL_ID) X(USL_TIP) X(HIR_TIP) X(LEK_TIP_L) X(LEK_TIP_V) X(LUCH_TIP) X(PPTR) X(REGNUM)    \
  X(REGNUM_DOP) X(CODE_SH) X(DATE_INJ) X(KV_INJ) X(KIZ_INJ) X(S_INJ) X(SV_INJ) X(SIZ_INJ)       \
  X(RED_INJ) X(YEAR) X(MONTH) X(NSCHET) X(DSCHET) X(PLAT) X(DISP) X(DATA_INJ) X(COD_MARK)       \
  X(ED_IZM) X(DOSE_INJ) X(METHOD_INJ) X(COL_INJ) X(DATE_MED) X(CODEMEDDEV) X(NUMBER_SER)        \
  X(OS_T002) X(OPERCDSET)
// clang-format on

struct BlockFields {
#define REEXML_DECLARE(n) Col n{#n};
  REEXML_BLOCK_COLUMNS(REEXML_DECLARE)
#undef REEXML_DECLARE

  explicit BlockFields(const ds::DataSet& dataSet) {
#define REEXML_RESOLVE(n) n.index = dataSet.fieldIndex(#n);
    REEXML_BLOCK_COLUMNS(REEXML_RESOLVE)
#undef REEXML_RESOLVE
  }

  static var::Variant value(const ds::DataSet& row, Col c) {
    return c.index < 0 ? var::Variant{} : row.value(c.index);
  }
};

}  // namespace reexml
