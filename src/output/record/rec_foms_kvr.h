// The territorial fund's flat record: what one row of the registry dataset gives the fund's
// DBF file. Read fills it from the row, the account parameters and the build's look-up tables;
// Write appends the row's S row, a U row per further service, the N rows (prescriptions of a
// dispensary case in format 4, else the oncology referrals) and, in formats 5 and 8, an O row
// per oncology service followed by an L row per drug.
//
//   kvr::KvrLookups look{dtMdObj, registryRows, params.DtBeg, params.DtEnd};
//   TRecFOMSKVR rec{dtMdObj, look};
//   rec.Clear();
//   if (!rec.Read(row, params) || !rec.Write(blocks, params)) fail(rec.ErrorText);
//
// Nothing throws out of Read and Write: False leaves the reason in ErrorText. Money is exact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/record/kvr_lookups.h"
#include "output/record/rec_oms_items.h"
#include "output/result/ree_acc_set_params.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

class TDtMdObj;

// The column of the territorial block dataset that carries the injection dates of an L row as
// text ("dd.mm.yyyy, dd.mm.yyyy"); the file's DATE_INJ C(254) is filled from it.
inline constexpr const char* kDateInjText = "DATE_INJ_TXT";

// One service of the record.
struct TUslKVR {
  std::string IDSERV;
  std::string DS1;
  var::Date DATE_IN = var::Date::today();
  var::Date DATE_OUT = var::Date::today();
  std::int32_t PROFIL = -1;
  var::Variant USL_CD_EXT, USL_CD_MIAC, VID_VME;
  std::int32_t PRVS = -1;
  std::string DOCT_CD;
  var::Variant TARIF;  // two decimals, or Null
  var::Decimal SUMV{0, 2};
  std::int32_t NPL = -1;
  var::Decimal NPL_CF{0, 2};
  var::Decimal KOL_USL{100, 2};
  std::int16_t DET = 0;
  var::Variant LPU_1;
};

// The values of the record, as Clear leaves them.
struct TRecFOMSKVRFields {
  std::int64_t PRS_CD = -1, IDCASE = -1;
  std::int32_t USL_OK = -1;
  std::int16_t IDSP = -1, DN = -1;
  var::Date DATE_1 = var::Date::today(), DATE_2 = var::Date::today(), DR = var::Date::today();
  std::int16_t W = 1;
  std::string NOVOR = "0";
  std::string ADRES, ID_PAC, DS1, IDSERV, NHISTORY;
  var::Decimal SUM_M{0, 2};
  var::Variant VER_KSG, KSG_PG, SL_K, KOEF_Z, KOEF_UP, BZTSZ, KOEF_D, KOEF_U;
  std::int16_t PR_NOV = 0;
  bool MSE = false, P_OTK = false;
  var::Variant CODE_MO, SNILS, FAM, IM, OT, DOST, VNOV_D, DOCTYPE, DOCSER, DOCNUM, DOCDATE, DOCORG,
      FAM_P, IM_P, OT_P, DOST_P, W_P, DR_P, VPOLIS, SPOLIS, NPOLIS, SMO, SMO_OGRN, SMO_OK, SMO_NAM,
      VNOV_M, ED_COL, KD, KP, VIDPOM, MR, P_PER, PROFIL, PROFIL_K, DS0, DS2, DS3, N_KSG, CRIT,
      PRSCSDTBEG, INV, REAB, P_CEL, TEL, DISP, RSLT_D, VBR, DS1_PR, DS2_N, C_ZAB, PODR, PODR_LIC_CD,
      PRSSLONC_ID, CONS, B_PROT, B_DIAG, SL_ID, FOR_POM, VID_HMP, METOD_HMP, TAL_D, TAL_P, TAL_NUM,
      NPR_MO, NPR_DATE, RSLT, ISHOD, OS_SLUCH, OS_T002, VB_P;

  std::vector<TUslKVR> Services;
  std::vector<TPrsDirRec> Referrals;
  std::vector<TPrsSlDir> Prescriptions;
};

class TRecFOMSKVR : public TRecFOMSKVRFields {
 public:
  TRecFOMSKVR(TDtMdObj& dtMdObj, kvr::KvrLookups& lookups);
  TRecFOMSKVR(const TRecFOMSKVR&) = delete;
  TRecFOMSKVR& operator=(const TRecFOMSKVR&) = delete;

  void Clear();
  bool Read(const ds::DataSet& row, TReeAccSetParams params);
  bool Write(ds::MemDataSet& blocks, TReeAccSetParams params);

  std::string ErrorText;

 private:
  struct Totals {
    var::Decimal quantity{0, 2}, sum{0, 2};
  };
  void ReadPatient(const ds::DataSet& row);
  void ReadPolicy(const ds::DataSet& row, const TReeAccSetParams& params);
  void AppendOccurrence(const var::Variant& code);
  Totals ReadServices(const ds::DataSet& row);
  TUslKVR UslFromRow(const ds::DataSet& row, Totals& totals) const;
  TUslKVR VisitUsl(const kvr::Row& r, const ds::DataSet& row, bool withCodes) const;
  std::int16_t IsChildCase(const var::Variant& profile, var::Date at) const;
  std::int16_t Fmt() const { return fmt_; }

  void WriteUsl(std::size_t index, ds::MemDataSet& blocks) const;
  void WriteBlocksU(ds::MemDataSet& blocks) const;
  void WriteBlocksNapr(ds::MemDataSet& blocks) const;
  void WriteBlocksNaz(ds::MemDataSet& blocks) const;
  void WriteBlocksO(ds::MemDataSet& blocks) const;

  TDtMdObj& db_;
  kvr::KvrLookups& look_;
  TOncCase onc_;
  bool hasOnc_ = false;
  std::int16_t fmt_ = 0;
};

// The block rows of the registry dataset in the territorial fund's layout, row by row; False
// with LastError "PrsId = %d, %s" at the first failing row. The look-up tables are read for the
// rows of `reestr`.
bool BuildFOMSKVRRecords(TDtMdObj& dtMdObj, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                         const TReeAccSetParams& params, std::string& lastError);
// The block dataset's fields with the injection-date text column of the territorial road.
std::vector<ds::FieldDef> TfomsBlockFields(const ds::MemDataSet& blocks);
