// The medical services of the federal nomenclature V001 (TOper, table OPERATION) and the services
// combined with a main one (TOperCombined, OPERATIONCOMBINED, listed by TOperCombinedLst).
//
//   TOper oper{&dtMdObj};
//   oper.SetOperCd("a16.07.001.");                  // normalised: "A16.07.001"
//   if (!oper.FindByCodeAtDate(visitDate)) return fail(oper.ErrorMsg());
//   use(oper.ID(), oper.OperName);
//
// A service loads its combined services only when odOperationCombined is in its LoadWith (Init
// does not add it). Codes of 20 characters or more can be loaded but not saved.
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/obj_model_lst.h"
#include "platform/variant/variant.h"

// The services combined with one main service (ParentID) that are valid at WorkDate, by code.
class TOperCombinedLst : public TObjModelLst {
 public:
  explicit TOperCombinedLst(TDtMdObj* dtMdObj);
  ds::DataSet* GetDataSet() override;
};

class TOper : public TObjModel {
 public:
  explicit TOper(TDtMdObj* dtMdObj);
  ~TOper() override;

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  // Stops at the first of nine tables that names the service.
  bool CheckDependents() override;
  // Normalises OperCd in place (NormalizeSeries) before it looks for it.
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  bool Load() override;
  // An item of the V001 reference: S_CODE, NAME, DATEOUT (kept as its text); begins 01.01.2012.
  bool LoadFromXML(xmlNode* node) override;

  // The service of OperCd (normalised in place) valid at the date; a blank code succeeds at once.
  bool FindByCodeAtDate(var::Date date);
  void SetOperCd(const std::string& code) { OperCd = code; }

  std::string OperName, OperCd;
  var::Variant OperDtEnd;  // Null after Init
  var::Date OperDtBeg;     // today after Init
  std::unique_ptr<TOperCombinedLst> CombinedLst;

 private:
  bool CodeSavable() const;
};

class TOperCombined : public TObjModel {
 public:
  explicit TOperCombined(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  bool Load() override;
  // The current row of the list's dataset; every column is required.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;
  // OPER_CD, OPERCMBN_CD and OPERCMBN_DT_BEG, then both services looked up at the begin date.
  bool LoadFromXML(xmlNode* node) override;

  var::Variant CmbnDtEnd;  // Null after Init
  var::Date CmbnDtBeg;     // today after Init
  int OperIDCmbn = -1;     // the service combined with the main one (ParentID)
  std::string CmbnName, CmbnCd;
  std::string OperCd;  // the main service's code (from XML)

 private:
  void Fill(const ds::DataSet& row);
};
