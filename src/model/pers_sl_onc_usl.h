// A service of an oncology record (table PERSSLONCUSL, key PRSSLONCUSL_ID; the owner is the
// record PRSSLONC_ID), with the drugs of the service, and the list of the services of a record.
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "model/pers_sl_onc_usl_med.h"
#include "platform/variant/variant.h"

class TPrsSlOncUsl : public TObjModel {
 public:
  explicit TPrsSlOncUsl(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  // The fields to their first values, the drugs cleared, LoadWith = [odPrsSlOncUslMed].
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  // By ID; a missing row keeps the fields. Then the drugs of ID.
  bool Load() override;
  // From the list dataset's row (absent columns keep their values), then the drugs.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;

  int UslTpID = -1;        // ONCUSLTP_ID, the kind of the service (USL_TIP)
  var::Variant UslHTpID;   // ONCUSLHTP_ID (HIR_TIP)
  var::Variant LnMdThrID;  // ONCLNMDTHR_ID (LEK_TIP_L)
  var::Variant ClMdThrID;  // ONCCLMDTHR_ID (LEK_TIP_V)
  var::Variant RdThrTpID;  // ONCRDTHRTP_ID (LUCH_TIP)
  bool Pptr = false;       // PRSSLONCUSL_PPTR = 1
  var::Date OncDt;         // PRSSLONC_DT of the record; today after Init (and when Null)
  std::unique_ptr<TPrsSlOncUslMedLst> MedLst;  // the service's drugs

  // The fields from a row of the load or of the list dataset (the columns it has).
  void ReadRow(const ds::DataSet& row);

 private:
};

class TPrsSlOncUslLst : public OncTreeList {
 public:
  explicit TPrsSlOncUslLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  ds::DataSet* GetDataSet() override;
  // The list of every service whose record (PRSSLONC_ID) is in the ID_LIST text of the one
  // parameter, for readers of many records at once: the service's record first (OWNER_ID), then the
  // columns of the list dataset, in the list's order within each owner.
  static std::string SetSQL();

  TPrsSlOncUsl* Item(int index) const { return static_cast<TPrsSlOncUsl*>(GetItem(index)); }
};
