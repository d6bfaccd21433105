// One registry row as the loaders build it before it is written into REESTR, and the test that
// decides whether a row belongs to the kind being calculated.
//
//   TReeRec rec;
//   ClearReeRec(rec);                 // defaults; the case number is kept
//   rec.PRS_CD = 17; ...
//   if (ReeRecInPeriod(rec, kind)) engine.InsertReeRec(rec);
//
// Fields are named like their columns. Variant fields are nullable (Null is written as NULL);
// PRGTP_ID and USLTP_ID are not written at all: they serve only ReeRecInPeriod.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

class TReeHdItmParam;

struct TReeRec {
  std::int32_t REEHD_ID = 0;
  std::int32_t REEHDITM_ID = 0;
  std::int32_t PRS_CD = -1;
  std::int32_t PRS_CD_PAR = -1;  // the patient whose policy bills the row
  var::Variant USL_ID;           // the service rendered
  var::Variant USL_ID_REE;       // the service under which it is billed
  var::Variant DSUN_CD;
  var::Variant DSCH_CD;
  var::Variant VIS_DT;
  var::Variant SPCOCCUR_CD_SET;  // at most 24 characters
  var::Variant VISUSL_QTY;
  var::Date DT_BEG = var::Date::today();
  var::Date DT_END = var::Date::today();
  var::Variant TPP_CD;
  var::Variant INSC_CD;
  var::Variant RGN_CD;
  var::Variant RGNTP_CD;  // 1 territorial, 2 inter-territorial
  var::Variant VISMD_CD;
  var::Variant MDPRSSET_ID;
  var::Variant MDPRSSET_ID_DIR;
  var::Variant PRSCS_CD;
  var::Variant PRSCS_ID_PAR;
  var::Variant PRSSL_ID;
  std::int32_t PRSSL_CLOSED = 0;  // 1: the billable row; 0: a detail row under a header
  std::int16_t SELR_CD = -1;      // 1 visits, 2 and 5 courses, 3 cases, 4 psychiatric courses
  var::Variant MDHLPFRM_ID;
  std::int16_t REEACCTP_ID = 0;  // 0 primary, 1 corrective, ...
  var::Variant VISMD_CNT;
  var::Variant LPU_ID_DIR;
  var::Variant PRSCS_NMB;
  var::Variant PRSDIR_CD;
  var::Variant PRSPRVLG_ID;
  var::Variant USLPR_PRICE;
  var::Variant PRSCS_PRICE{var::Decimal{0, 1}};  // 0.0 until the prices give it its value
  var::Variant PRSINS_ID;
  var::Variant CNTRCT_ID;
  var::Variant CNTRCTANNX_ID;
  var::Variant RSLTOBR_ID;
  var::Variant ISHDZAB_ID;
  var::Variant PRFMD_ID;
  var::Variant CLCR_CD;
  var::Variant PRSCSOP_ID;
  var::Variant DSUN_CD_SET_SOP;  // at most 128 characters
  var::Variant DSUN_CD_SET_OSL;  // at most 128 characters
  var::Variant VISGL_ID;
  var::Variant REE_SL_UUID;  // UUID texts
  var::Variant REE_USL_UUID;
  bool REE_REHAB = false;
  var::Variant REE_NPL;
  var::Decimal REE_PAY_CF{100, 2};  // NUMERIC(9,2)
  double REE_UET_CF = 1.0;
  var::Decimal REE_UET_QTTY{0, 2};  // NUMERIC(15,2) when stored
  var::Variant VISUSL_ID;
  var::Variant PRSSLONC_ID;
  var::Variant PODR_ID;
  var::Variant PRSCRD_NMB_EXT;
  std::int32_t REE_CASE_ID = 0;  // the loaders' running case number; ClearReeRec keeps it
  var::Variant PRSDSP_STATE;
  var::Variant MDHLPTP_ID;
  var::Decimal CFDFTR_VAL{0, 5};  // NUMERIC(9,5)
  var::Variant PLCVIS_ID;
  var::Variant PRGTP_ID;
  var::Variant USLTP_ID;
  var::Variant USL_SM;  // Null until the prices give the row its sum
};

// Every field back to its default except REE_CASE_ID.
void ClearReeRec(TReeRec& rec);

// Whether the row belongs to the kind. Without exceptions every row does (the loaders' own
// selection holds it to the kind). Otherwise the row's date (VIS_DT for visit rows and for
// selection codes outside 2..5, DT_END for courses and cases) is judged by the dates of the
// first exception whose filters all match the row, or, when none matches, by the kind's dates;
// a row re-billed in this very month (REEACCTP_ID 1) belongs to the kind whatever its date.
// Throws std::runtime_error when the row has no date to judge.
bool ReeRecInPeriod(const TReeRec& rec, const TReeHdItmParam& kind);

// The coefficient of a number of labour units: always 1.
inline double GetUetCf(double /*uetQtty*/) {
  return 1.0;
}

// The limits of the code sets, in characters.
inline constexpr std::size_t kSpcOccurCdSetMax = 24;
inline constexpr std::size_t kDsunCdSetMax = 128;
inline constexpr std::size_t kPrsCrdNmbExtMax = 40;
