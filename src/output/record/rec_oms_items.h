// The value records that a completed-case record gathers for its block rows: the services of a
// treated case with their staff and implants, the drug injections, the oncology referrals and
// the dispensary prescriptions. They hold values only; the readers in rec_oms.cpp fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

// One staff member of a service: V021 specialty and the prefixed doctor identifier.
struct TMdPrs {
  std::int32_t SpecialtyCd = -1;
  std::string Ident;
};

// One implant of a course operation.
struct TPrsCsOperImpl {
  std::int32_t OperID = -1;  // PRSCSOP_ID
  var::Date ImplDt = var::Date::today();
  std::int32_t ImplID = -1;
  std::int32_t ImplCd = -1;
  std::string SerialNmb;
};

// One service of a treated case (a U row, and the I rows of its implants).
struct TUsl {
  std::string IDSERV;
  std::string DS1;
  var::Date DATE_IN = var::Date::today();
  var::Date DATE_OUT = var::Date::today();
  std::int32_t PROFIL = -1;  // -1: none
  var::Variant CODE_USL;
  var::Variant VID_VME;
  std::int32_t PRVS = -1;
  std::string DoctCd;
  var::Variant TARIF;  // exact, two decimals, or Null
  var::Decimal SUMV{0, 2};
  std::int32_t NPL = -1;  // -1: none
  var::Decimal NPL_CF{100, 2};
  var::Decimal KOL_USL{100, 2};
  var::Decimal KOL_UET{0, 2};
  std::int16_t DET = 0;
  var::Variant LPU_1;
  std::string OPERCDSET;
  var::Variant TOOTHNMB;
  var::Variant BIOPSY;
  std::vector<TMdPrs> Staff;
  std::vector<TPrsCsOperImpl> Implants;
};

// One drug injection of a visit or a course (a D row).
struct TDrugCOVID {
  std::int16_t SeverityCd = -1;
  std::int16_t SchemeCd = -1;
  std::int32_t DrugGrpID = -1;
  bool MnnReq = false;
  std::int32_t MedPrepID = -1;
  std::int32_t SizeID = -1;
  std::int32_t MethInjID = 0;
  std::int32_t InjCnt = 0;
  double Dose = 0;
  var::Date InjDt = var::Date::today();
  std::int16_t DrugGrpCd = -1;
  std::string MedPrepCd;
  std::string SizeCd;
  std::string MethInjCd;
};

// A referral of an oncology case (an N row of formats other than 4).
struct TPrsDirRec {
  var::Date Dt = var::Date::today();
  var::Variant Nmb;
  std::string LpuCd;
  std::int32_t DirKndID = -1;
  var::Variant MthDgnstdID;
  var::Variant OperCd;
};

// A prescription after a dispensary case (an N row of format 4).
struct TPrsSlDir {
  std::int16_t NznID = -1;
  var::Variant MdSpcCdV021, PrsDirDt, PrsDirNmb, LpuCd, MthDgnstdID, OperCd, PrfMdID, PrfBdID,
      DoctCd, MdSpcCdV021Inp;
};

// The oncology record of a case as its S, O, L and J rows write it: the record's values, its
// services, their drugs and the drugs' injections.
struct TOncInjection {
  var::Date InjDt = var::Date::today();
  var::Decimal InpQtty, AllQtty;  // as the database holds them
  var::Decimal Price;
  bool Red = false;
};
struct TOncDrug {
  std::string MdPrepCd, MdPrepSchCdExt, MdThrSchCd;
  std::vector<TOncInjection> Injections;
};
struct TOncService {
  int UslTpID = -1;
  var::Variant UslHTpID, LnMdThrID, ClMdThrID, RdThrTpID;
  std::vector<TOncDrug> Drugs;
};
struct TOncCase {
  bool Susp = false, MtssRmt = false;
  var::Variant OncRsnID, OncStgID, OncTmrID, OncNdID, OncMtsID, Dose, FracCnt, Weight, Height, Bsa;
  std::vector<TOncService> Services;
};

// "%s %s%s": the prefix, a blank, the code left-padded with "0" to 8 characters (a code of 8 or
// more characters unchanged).
std::string FormatPrefixedCode(const std::string& prefix, const std::string& code);
// "n/specialty/identifier" of every staff member, joined by ", "; empty without staff.
std::string GetStaffText(const TUsl& usl);
// "severity-scheme-group".
std::string GetDrugSchemeCode(const TDrugCOVID& drug);
