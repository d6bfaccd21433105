// The completed-case record of the federal exchange files: what one row of the registry dataset
// contributes to them. Read fills the record from the row, the account parameters, the clinic's
// settings and the database; WriteBlockZ appends the case's Z row, WriteBlockS the treated
// case's S row followed by its D, U, I, N and O, L, J rows.
//
//   RecOmsContext context{dtMdObj};           // one per build: statements, caches
//   TRecOMS rec{context};                     // one per registry row
//   if (!rec.Read(cursor, params, recNmb) || !rec.WriteBlockS(blocks, params))
//     fail(rec.ErrorText);
//
// Nothing throws out of Read and the writers: a False result leaves the reason in ErrorText.
// Look-ups whose failure the record can live without go to the host's exception handler and
// leave their value Null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/query.h"
#include "model/pers_sl_onc.h"
#include "output/record/rec_oms_items.h"
#include "output/record/rec_oms_tables.h"
#include "output/record/ree_acc_set_params.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/variant/variant.h"

class TDtMdObj;

// What the records of one build share: the tables read for the build's registry rows, the
// oncology entity with its prepared tree, and the identifiers drawn for persons, so that one
// person keeps one ID_PAC across all rows of the build. LoadTables runs before the first record
// of the rows is read.
class RecOmsContext {
 public:
  explicit RecOmsContext(TDtMdObj& dtMdObj);
  RecOmsContext(const RecOmsContext&) = delete;
  RecOmsContext& operator=(const RecOmsContext&) = delete;

  // The ID_PAC of a person without an own insurance identifier: drawn on first use in a build.
  const std::string& PersonID(std::int64_t prsCd);
  // The calculation kind of an account (REEHDITM_ID), read once per account; Null without one.
  var::Variant AccountKind(const var::Variant& reeAccId);

  // Reads the tables for every row of `rows` (the registry dataset's layout).
  void LoadTables(ds::DataSet& rows, const TReeAccSetParams& params);

  TDtMdObj& DtMdObj;
  RecOmsTables Tables;
  TPrsSlOnc Onc;

 private:
  TDtQuery accountKind_;
  std::map<std::int64_t, std::string> personIds_;
  std::map<std::int64_t, var::Variant> accountKinds_;
};

class TRecOMS {
 public:
  explicit TRecOMS(RecOmsContext& context);
  TRecOMS(const TRecOMS&) = delete;
  TRecOMS& operator=(const TRecOMS&) = delete;

  // Fills the record from the current row of `row` (the registry dataset's layout).
  bool Read(const ds::DataSet& row, TReeAccSetParams params, std::int64_t caseNumber);
  bool WriteBlockZ(ds::MemDataSet& blocks, const TReeAccSetParams& params);
  bool WriteBlockS(ds::MemDataSet& blocks, const TReeAccSetParams& params);

  std::string ErrorText;

  // The record's fields, named after the exchange file's elements.
  std::int64_t PRS_CD = -1;
  std::int64_t IDCASE = -1;
  var::Date DT_BEG = var::Date::today(), DT_END = var::Date::today();  // the row's dates
  var::Date DATE_1 = var::Date::today(), DATE_2 = var::Date::today();  // the case's dates
  std::int32_t USL_OK = -1;
  var::Variant CODE_MO, MO_PR, KD_Z, KD_S, KP, VB_P, RSLT, ISHOD, P_PER, PODR, VNOV_M, DS0, CRIT,
      N_KSG;
  std::int16_t VER_KSG = 0, KSG_PG = 0;
  // Money and the factors of the CSG, exact as the database holds them.
  var::Decimal BZTSZ{0, 2}, KOEF_D{0, 5}, KOEF_U{0, 5}, KOEF_UP{0, 5}, KOEF_Z{0, 5}, IT_SL{0, 2};
  var::Variant SL_KOEF;
  std::int16_t SL_K = 0, PR_PR = 0;
  var::Decimal KOEF_PR{100, 2};
  var::Variant WEI, PRSCSDTBEG, NEXT_D, MOP, VZ;
  std::string DS1;
  var::Variant C_ZAB, LPU_1, SL_ID, PROFIL;
  std::int16_t DET = 0;
  std::uint8_t MSE = 0;
  var::Variant INV, DN, DS1_PR, DS2_N, TEL, DISP, RSLT_D, VBR, OncID, CONS, B_PROT, B_DIAG, VIDPOM,
      PROFIL_K;
  std::int16_t PR_NOV = 0;
  std::string IDSERV;
  var::Variant DS2, DS3, REAB, P_CEL;
  std::int16_t IDSP = -1;
  var::Variant FOR_POM, VID_HMP, METOD_HMP, TAL_D, TAL_P, TAL_NUM, NPR_MO, NPR_DATE, NPR_NUM;
  std::string NHISTORY;
  var::Variant OS_T002;
  bool TELEMED = false, CalcForWork = false;
  var::Decimal UET_CF{100, 2}, KOL_UET{0, 2};
  std::string SOC = "000";
  var::Variant ED_COL;
  var::Decimal SUM_M{0, 2};
  // The patient, the representative, the documents and the policy.
  std::string ID_PAC, FAM, IM;
  var::Variant OT;
  std::int16_t W = 1;
  var::Date DR = var::Date::today();
  var::Variant DOST;
  std::string NOVOR = "0";
  var::Variant VNOV_D, OS_SLUCH, SNILS, ADRES, MR;
  var::Variant FAM_P, IM_P, OT_P, DOST_P, W_P, DR_P;
  var::Variant DOCTYPE, DOCSER, DOCNUM, DOCDATE, DOCORG;
  var::Variant VPOLIS, SPOLIS, NPOLIS, SMO, SMO_OGRN, SMO_OK, SMO_NAM, CN;

  std::vector<TUsl> Services;
  std::vector<TDrugCOVID> Drugs;
  std::vector<TPrsDirRec> Referrals;
  std::vector<TPrsSlDir> Prescriptions;

 private:
  struct Totals {
    var::Decimal quantity{0, 2}, sum{0, 2};
  };
  void ReadHospital(const ds::DataSet& row);
  // MSE referrals and the disability of the patient within the row's dates.
  void ReadDisability(const ds::DataSet& row);
  // A dispensary case of format 4: its prescriptions, diagnoses, phone and result.
  void ReadDispensary(const ds::DataSet& row, const var::Variant& prsSl);
  // The kind, form and profile of the help, high-tech help, referral and card number.
  void ReadCaseKind(const ds::DataSet& row);
  // The paying factors and the services with their totals.
  void ReadPayment(const ds::DataSet& row);
  void ReadOther(const ds::DataSet& row);
  void ReadPatient(const ds::DataSet& row, const TReeAccSetParams& params);
  void ReadPolicy(const ds::DataSet& row, const TReeAccSetParams& params);
  // The identity document of the patient ("") or of the representative ("_PAR"), when its
  // type, series and number are all given.
  void ReadDocument(const ds::DataSet& row, const std::string& suffix);
  void ReadOncology(std::int64_t oncId);
  void ReadSpecialOccurrence(const ds::DataSet& row);
  Totals ReadServices(const ds::DataSet& row);
  Totals ReadCourseServices(const ds::DataSet& row, std::int64_t course);
  Totals ReadCaseServices(const ds::DataSet& row, std::int64_t prsSl);
  Totals ReadVisitServices(const ds::DataSet& row, std::int64_t visUsl);
  TUsl CourseService(const ds::DataSet& row);
  TUsl VisitServiceRow(const ds::DataSet& q, const std::string& code);
  void LoadStaff(const KeyedRows& staff, std::int64_t id, TUsl& usl);
  void LoadImplants(std::int64_t operId, TUsl& usl);
  std::string LoadOperCodes(std::int64_t visUslId);
  void LoadDrugs(const KeyedRows& drugs, std::int64_t id);
  void LoadCaseDrugs(std::int64_t prsSl);
  void LoadNazList(std::int64_t prsSl);
  void LoadNaprList(std::int64_t oncId);
  std::int16_t IsChildCase(const var::Variant& profil) const;

  void WritePatient(ds::MemDataSet& blocks) const;
  void WriteCsgColumns(ds::MemDataSet& blocks) const;
  void WriteOncologyColumns(ds::MemDataSet& blocks) const;
  void WriteFirstServiceColumns(ds::MemDataSet& blocks) const;
  void WriteBlocksD(ds::MemDataSet& blocks) const;
  void WriteServiceBlocks(ds::MemDataSet& blocks) const;
  void WriteBlocksNapr(ds::MemDataSet& blocks) const;
  void WriteBlocksNaz(ds::MemDataSet& blocks) const;
  void WriteBlocksO(ds::MemDataSet& blocks) const;

  RecOmsContext& ctx_;
  std::int32_t fmt_ = 0;
  bool hasOnc_ = false;
  TOncCase onc_;
};

// The social code of a privilege code: "035", "065", "083" or "000".
std::string GetSocCode(const var::Variant& prvlgCd);
// 2 when the name holds "2", else 3 when it holds "3", else 1.
std::int16_t GetBirthOrder(const std::string& name);
