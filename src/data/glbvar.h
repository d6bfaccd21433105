// The clinic's configuration: the rows of GLBVAR (one per setting: code GLBV_CD, value as text
// GLBV_VALUE and, where the table has the column, the clinic LPU_ID, -1 for common rows) read
// into typed members with defaults, and the code and names of the clinic the host works for.
// One instance (GetGlbVar), which the interface object stores in `GlbVar` and the whole module
// reads.
//
//   TGlbVar& settings = GetGlbVar(dtMdObj);
//   settings.Load();                      // common rows
//   settings.LoadLPUNames(prm.LpuID());   // -1 when the clinic is missing or disabled
//   bool ok = settings.LoadLPU(settings.LpuID);
//
// A member is named after its key. Integer settings keep the low 16 or 8 bits of the integer the
// text spells ("70000" gives 4464 in a 16-bit member); a flag is on only for the integer 1; a
// text setting takes the text (NULL: empty); a value setting takes the field as it is (NULL:
// Null). A text that is no integer where an integer or a flag is expected is a bad value: some
// keys ignore it and keep their previous value, the others end the load there (see the key
// table in glbvar.cpp). The loads never throw: failures go to the host's exception handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/variant/variant.h"

class TDtMdObj;
class TDtMdQry;

// Every setting with its default, named after its key.
struct TGlbVarSettings {
  // Common settings.
  std::int16_t TPP_CD_OMS = -1;
  std::int16_t TPP_CD_BUDGET = -1;
  std::int16_t TPP_CD_DMS = -1;
  std::int16_t WEIGHT_BITH_MIN_NORM = 2000;
  std::int16_t DSCH_CD_FIRST = -1;
  std::int16_t DSCH_CD_SECOND = -1;
  std::int16_t ISHDZAB_ID_DEATH_STAC = -1;
  std::int16_t ISHDZAB_ID_DEATH_DAYSTAC = -1;
  std::int16_t TPP_CD_PAY = -1;
  std::int16_t TPP_CD_OTHER = -1;
  std::int16_t USLGRP_CD_AMBUL = -1;
  std::int16_t USLGRP_CD_DAYSTAC = -1;
  std::int16_t USLGRP_CD_STAC = -1;
  std::int16_t USLTP_ID_STD = -1;
  std::int16_t USLTP_ID_EXP = -1;
  bool UNLOAD_DLL = false;
  std::string GLBV_DB_VERSION;
  std::string SMB_SEP;
  std::string VISGL_CD_PROFIL_SET;
  std::string VISGL_CD_ZABOL_SET;
  var::Variant DSCH_CD_FIRST_SET;
  var::Variant RSLTOBR_ID_OK;
  var::Variant SCST_ID_ORGANIZ;
  var::Variant SCST_ID_PENS;
  var::Variant SCST_ID_UNORGANIZ;
  var::Variant SCST_ID_WORKING;

  // Clinic settings.
  std::int16_t GLBV_DAY_BEG = 1;
  std::int16_t GLBV_MONTH_INDIC_BEG = 0;
  std::int16_t PRSCRD_NMB_TP = 0;
  std::int16_t PAYMENT_MODE = 1;
  std::int32_t ANONIM_NMB = 0;
  std::uint8_t MM_STEP = 15;
  bool IS_MDHLP_DAYSTAC_SPEC = false;
  bool IS_LINK_PERSON = false;
  bool REE_PRSCRD_NMB_EXT = false;
  bool IS_CNTRCT_ACT_PRINT = true;
  bool IS_CNTRCT_ANNX_PRINT = true;
  bool IS_CNTRCT_REPRES_SINGLE = true;
  bool IS_PRS_IDS_PAY_PRINT = true;
  bool PRSSL_VIS_DT_MAX_CHECK = true;
  bool CNTRCT_EXCTV_REQ = false;
  bool CNTRCTITM_EXCTV_REQ = false;
  bool IS_PUBLIC_USL_NAME_CHECK = false;
  bool IS_PRINT_SECOND_PAGE = false;
  bool IS_CALC_PRSCERTIFPAY_NMB = false;
  bool PAYMASTER_FROM_CRM = false;
  bool USE_DISP_UCH = false;
  bool USE_CONTR = false;
  bool USE_HSP_SHEET = false;
  bool USE_UCH = false;
  bool USE_PHONE_MASK = false;
  std::string RGN_CD_MAIN;
  std::string PODR_ID_POLIKL_SET;
  std::string PUBLIC_USL_NAME_CHECK;
  std::string USL_CD_HOME_SET;
  var::Variant LPU_OGRN;
  var::Variant LPU_OKFS;
  var::Variant LPU_OKOPF;
  var::Variant LPU_OKPO;
  var::Variant LPU_BOOKKEEPER_MAIN;
  var::Variant TITLE_BOOKKEEPER_MAIN;
  var::Variant LPU_ADDR_DESCR;
  var::Variant LPU_TEL;
  var::Variant LPU_ADDR_DESCR_HSPLST;
  var::Variant LPU_BANK_DESCR;
  var::Variant LPU_BANK_NAME;
  var::Variant LPU_BANK_BIC;
  var::Variant LPU_BANK_OP_ACC;
  var::Variant LPU_BANK_CR_ACC;
  var::Variant LPU_CNTRCT_DESCR;
  var::Variant LPU_NAME_HSPLST;
  var::Variant LPU_OKONH;
  var::Variant LPU_OKVED;
  var::Variant LPU_REPRES_HEADER;
  var::Variant LPU_REPRES_FOOTER;
};

class TGlbVar : public TGlbVarSettings {
 public:
  // Creates the query set on the database object and sets every member to its default;
  // reads nothing.
  explicit TGlbVar(TDtMdObj& dtMdObj);
  ~TGlbVar();
  TGlbVar(const TGlbVar&) = delete;
  TGlbVar& operator=(const TGlbVar&) = delete;

  // No clinic, every common setting at its default, then Clear.
  void Init();
  // Every clinic setting back to its default; the common settings and the clinic stay.
  void Clear();
  // True when GLBVAR has a column LPU_ID (read from the server's field list).
  bool HasLPUColumn();
  // The common rows (LPU_ID = -1, or every row when the table has no LPU_ID), in GLBV_CD order,
  // over the current values: a key without a row keeps what it had, the last row of a key wins.
  bool Load();
  // The clinic's code and names when it exists and is enabled (LPU_ENABLED = 1); otherwise
  // LpuID becomes -1 and the texts are empty. A database error empties the texts, keeps the
  // given id and goes to the host's exception handler.
  void LoadLPUNames(std::int32_t lpuId);
  // Clear, then the clinic's rows (LPU_ID = lpuId) in GLBV_CD order. False, after handing the
  // failure to the host's exception handler, on a database error (also a table without
  // LPU_ID) or a bad value of a key that ends the load; the keys read before it keep their
  // new values.
  bool LoadLPU(std::int32_t lpuId);

  // The clinic.
  std::int32_t LpuID = -1;
  std::string LPU_CD;
  std::string LPU_NAME;
  std::string LPU_NAME_SH;

 private:
  enum class Rows { Common, Clinic };
  // Stores one row into the member of its key when the key belongs to the given rows; other
  // codes are ignored. Throws on a bad value of a key that ends the load.
  void Apply(Rows rows, std::string_view code, const var::Variant& value);
  // Runs one SELECT GLBV_CD, GLBV_VALUE and applies its rows in order.
  void LoadRows(Rows rows, const std::string& sql, std::initializer_list<var::Variant> params = {});
  void closeQuietly() noexcept;

  std::unique_ptr<TDtMdQry> qry_;
};

// The settings object, created on the first call with the given database object; later calls
// return the same object whatever they pass.
TGlbVar& GetGlbVar(TDtMdObj& dtMdObj);
// Frees the settings object (and forgets it, so the next GetGlbVar creates a new one).
void FreeGlbVar();

// The settings object that the interface object's construction stored; null before.
extern TGlbVar* GlbVar;
