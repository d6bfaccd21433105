// The records that hang off a patient besides its name: the insurance policy (TPrsIns, PERSINS),
// the social status (TPrsScSt, PERSSOCST), the card (TPrsCrd, PERSCRD), the referral (TPrsDir,
// PERSDIR) and the attachment to a clinic (TPrsLPU, PERSLPU), each with its list. The owner
// (ParentID) is the patient's code.
//
//   TPrsInsLst policies{&dtMdObj};
//   policies.SetParentID(prsCd);
//   if (!policies.LoadAll()) ShowError(policies.ErrorMsg());
//
// The patient saves them after itself (TPerson::Save): each list's SaveAll inserts an item
// unless its natural key finds a row. Policies, cards, referrals and attachments have no update
// statement, so editing one fails with the framework's text; a social status's edit only closes
// (or reopens) its period. Cards, referrals and attachments cannot be loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "model/oper.h"
#include "model/ref_entities.h"
#include "platform/variant/variant.h"

// An insurance policy; the insurer is known by its code and region and found by code on save.
class TPrsIns : public TObjModel {
 public:
  explicit TPrsIns(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetLogText(std::string& text) override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  bool Load() override;
  bool LoadFromXML(xmlNode* node) override;
  // The insurer by its code first (a code not in INSCOMP fails), then the framework's save; a
  // rejection is False with its text as well.
  bool Save(StringList* log) override;
  bool SaveToXML(xmlNode* parentNode) override;

  var::Date DtBeg;          // PRSINS_DT_BEG; today after Init
  var::Variant DtEnd;       // PRSINS_DT_END
  std::int16_t TppCd = -1;  // TPP_CD, the payment type
  var::Variant PlcyTpID;    // PLCYTP_ID
  var::Variant PolicySer, PolicyNmb;
  std::unique_ptr<TInsCmp> InsCmp;
};

// A social status held from DtBeg (to DtEnd, Null: still held), with the job.
class TPrsScSt : public TObjModel {
 public:
  explicit TPrsScSt(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetLogText(std::string& text) override;
  // Any status of the patient begun on or before DtBeg counts as the existing record.
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  // Writes the end date only.
  void GetSQLUpdate(std::string& sql) override;
  bool Load() override;
  bool LoadFromXML(xmlNode* node) override;
  bool SaveToXML(xmlNode* parentNode) override;

  var::Date DtBeg;  // PRSSCST_DT_BEG; today after Init
  var::Variant DtEnd;
  var::Variant ScStID;  // SCST_ID
  var::Variant JobID;   // JOB_ID
  var::Variant PrfsID;  // PRFS_ID, loaded only
};

// A card of the patient in a department; its natural key is the number in the department, or the
// patient's card of the suffix in the department.
class TPrsCrd : public TObjModel {
 public:
  explicit TPrsCrd(TDtMdObj* dtMdObj);

  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;

  std::unique_ptr<TPodr> Podr;
  std::string CrdNmb;  // PRSCRD_NMB
  var::Date DtBeg;     // PRSCRD_DT_BEG; today after Init
  std::string SuffCd;  // PRSCRD_SUFF_CD; empty: none (NULL)
  bool InArchive = false;
};

// A referral to another clinic; -1 and an empty number mean none.
class TPrsDir : public TObjModel {
 public:
  explicit TPrsDir(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void SetDirDt(var::Date value) { DirDt = value; }

  var::Date DirDt;                // PRSDIR_DT; today after Init
  std::int32_t PrsSlOncID = -1;   // PRSSLONC_ID
  std::int16_t MthDgnstdID = -1;  // MTHDGNSTD_ID
  std::int16_t DirKndID = -1;     // DIRKND_ID
  std::string DirNmb;             // PRSDIR_NMB
  std::unique_ptr<TLPU> Lpu;      // the clinic referred to
  std::unique_ptr<TOper> Oper;    // the service
};

// An attachment to a clinic from DtBeg (to DtEnd, Null: open).
class TPrsLPU : public TObjModel {
 public:
  explicit TPrsLPU(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  // An open attachment of the patient begun on or before DtBeg.
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void SetDtBeg(var::Date value) { DtBeg = value; }
  void SetDtEnd(const var::Variant& value) { DtEnd = value; }

  var::Variant DtEnd;
  var::Date DtBeg;  // today after Init
  std::int32_t LpuID = -1;
};

class TPrsInsLst : public OncTreeList {
 public:
  explicit TPrsInsLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  TPrsIns* Item(int index) const { return static_cast<TPrsIns*>(GetItem(index)); }
};

class TPrsScStLst : public OncTreeList {
 public:
  explicit TPrsScStLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  TPrsScSt* Item(int index) const { return static_cast<TPrsScSt*>(GetItem(index)); }
};

class TPrsCrdLst : public OncTreeList {
 public:
  explicit TPrsCrdLst(TDtMdObj* dtMdObj);
  TPrsCrd* Item(int index) const { return static_cast<TPrsCrd*>(GetItem(index)); }
};

class TPrsDirLst : public OncTreeList {
 public:
  explicit TPrsDirLst(TDtMdObj* dtMdObj);
  TPrsDir* Item(int index) const { return static_cast<TPrsDir*>(GetItem(index)); }
};

class TPrsLPULst : public OncTreeList {
 public:
  explicit TPrsLPULst(TDtMdObj* dtMdObj);
  TPrsLPU* Item(int index) const { return static_cast<TPrsLPU*>(GetItem(index)); }
};
