// The entities of the clinic's reference tables: the clinic (TLPU), the department (TPodr), the
// insurance company (TInsCmp) and the user (TUsGrant). The medical services are in oper.h.
//
//   TLPU lpu{&dtMdObj};
//   lpu.Init();             // a clinic without a row must not keep the previous one's texts
//   lpu.SetID(lpuId);
//   if (!lpu.Load()) throw std::runtime_error(lpu.ErrorMsg());
//   print(lpu.LpuName);
//
// A Load by identifier does not call Init: an identifier without a row succeeds and leaves the
// fields as they were, so a caller that reuses an entity calls Init, sets ID, then Load.
// Failures are False with the reason in ErrorMsg ("Error: %s, SQL: %s" for a failed query).
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "platform/variant/variant.h"

// An insurer (INSCOMP, key INSC_CD).
class TInsCmp : public TObjModel {
 public:
  explicit TInsCmp(TDtMdObj* dtMdObj);
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;

  // The insurer of InscCde: sets ID, InscName and RgnCd. Without a row, False with "Значение поля
  // 'СМО' не найдено в справочнике 'СМО'" and ID -1. Reads on the write transaction while it is
  // active, so that an insurer written in it is found.
  bool FindByCode();

  void SetInscCde(const std::string& code) { InscCde = code; }
  void SetRgnCd(const var::Variant& region) { RgnCd = region; }

  std::string InscName;  // INSC_NAME
  std::string InscCde;   // INSC_CDE, the key of FindByCode
  var::Variant RgnCd;    // RGN_CD; an empty text after Init
};

// A user of the clinic application (USGRANT, key USER_ID) with the database role of the login.
class TUsGrant : public TObjModel {
 public:
  explicit TUsGrant(TDtMdObj* dtMdObj);
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  // The user's row, then the role granted to the login; a failing role query fails the load.
  bool Load() override;

  std::string UserDescr, RoleName, UserName;
  var::Variant DtEnd;  // Null after Init
  var::Date DtBeg;     // today after Init
  bool ReestrEnabled = false, ReferenceEnabled = false, ReportEnabled = false,
       AnonimEnabled = false;
  std::string UserInn, LpuRepresFtr, Surname, Patronymic, Name;

 private:
  // The role the login is a member of (privilege 'M'); blank when none.
  std::string GetRoleName(const std::string& userName);
};

// A department of a clinic (PODR, key PODR_ID).
class TPodr : public TObjModel {
 public:
  explicit TPodr(TDtMdObj* dtMdObj);
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  bool Load() override;

  std::string PodrName, PodrNameJoin;
  std::int32_t LpuID = -1;
  std::string PodrCd, PodrCdJoin;
};

// A clinic (LPU, key LPU_ID): the own one and the others (customers, referring clinics).
class TLPU : public TObjModel {
 public:
  explicit TLPU(TDtMdObj* dtMdObj);
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  // Lists every table of eighteen that has rows of the clinic, one line each, in ErrorMsg; True
  // unless a query fails.
  bool CheckDependents() override;
  // A Null LPU_UR or LPU_KOEF_D keeps 0 and 1.0.
  bool Load() override;
  // Init, then LPU_ID and the columns of Load that the dataset has; Null numbers give 0 here.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;

  std::string LpuCd, LpuName;
  double LpuUr = 0.0;
  double LpuKoefD = 1.0;
  std::string LpuNameSh, LpuInn, LpuKpp, LpuTitleHead, LpuHeadSurname, LpuHeadName,
      LpuHeadPatronymic, LpuAddr, LpuPhone, LpuOid, LpuOgrn;
};
