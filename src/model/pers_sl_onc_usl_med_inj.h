// An injection of an oncology drug (table PERSSLONCUSLMEDINJ, key PRSSLONCUSLMDINJ_ID; the
// owner is the drug PRSSLONCUSLMD_ID), and the list of the injections of one drug.
//
// Price is the drug's price (MEDPREPPRICE) whose period holds the injection date: a closed period
// by both its ends, an open one from its begin; 0 when none does. When several price rows hold
// the date, the list holds the injection once per distinct price (faulty reference data).
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "platform/variant/variant.h"

class TPrsSlOncUslMedInj : public TObjModel {
 public:
  explicit TPrsSlOncUslMedInj(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  // A missing row is no failure: the fields keep their values.
  bool Load() override;
  // Reads the columns the dataset has; absent ones keep their values.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;

  var::Date InjDt;       // PRSSLONCUSLMDINJ_DT; today after Init
  double InpQtty = 0.0;  // PRSSLONCUSLMDINJ_INP_QTTY
  double AllQtty = 0.0;  // PRSSLONCUSLMDINJ_ALL_QTTY
  var::Decimal Price;    // MDPREPPR_PRICE at InjDt, four decimals; 0 without a price
  bool Red = false;      // PRSSLONCUSLMDINJ_RED = 1

  // The fields from a row of the load or of the list dataset (the columns it has).
  void ReadRow(const ds::DataSet& row);

 private:
};

class TPrsSlOncUslMedInjLst : public OncTreeList {
 public:
  explicit TPrsSlOncUslMedInjLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  ds::DataSet* GetDataSet() override;
  // The list of every injection whose drug's record (PRSSLONC_ID) is in the ID_LIST text of the one
  // parameter, for readers of many records at once: the drug (PRSSLONCUSLMD_ID) first (OWNER_ID),
  // then the columns of the list dataset, in the list's order within each owner.
  static std::string SetSQL();

  TPrsSlOncUslMedInj* Item(int index) const {
    return static_cast<TPrsSlOncUslMedInj*>(GetItem(index));
  }
};
