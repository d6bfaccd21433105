// A drug of an oncology service (table PERSSLONCUSLMED, key PRSSLONCUSLMD_ID; the owner is the
// service PRSSLONCUSL_ID): a preparation in a therapy scheme, with the injections of the drug,
// and the list of the drugs of one service.
//
// A drug is read with the codes of its preparation and scheme and with the extended code of the
// pair in MEDPREPSCH; a drug whose pair has no extended code is not found (and is missing from
// its service's list). The list comes ordered by the preparation's code, then the scheme's.
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "model/pers_sl_onc_usl_med_inj.h"
#include "platform/variant/variant.h"

class TPrsSlOncUslMed : public TObjModel {
 public:
  explicit TPrsSlOncUslMed(TDtMdObj* dtMdObj);

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  // The fields to their first values, the injections cleared, LoadWith = [odPrsSlOncUslMedInj].
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  // By ID; a missing row keeps the fields. Then the injections of ID.
  bool Load() override;
  // From the list dataset's row (absent columns keep their values), then the injections.
  bool LoadFromDataSet(ds::DataSet& dataSet) override;

  int MdPrepID = -1;           // MDPREP_ID
  std::string MdPrepCd;        // MDPREP_CD, the registry number
  std::string MdPrepSchCdExt;  // MDPREPSCH_CD_EXT
  int MdThrSchID = -1;         // MDTHRSCH_ID
  std::string MdThrSchCd;      // MDTHRSCH_CD
  var::Date OncDt;             // PRSSLONC_DT of the record; today after Init (and when Null)
  std::unique_ptr<TPrsSlOncUslMedInjLst> InjLst;  // the drug's injections

  // The fields from a row of the load or of the list dataset (the columns it has).
  void ReadRow(const ds::DataSet& row);

 private:
};

class TPrsSlOncUslMedLst : public OncTreeList {
 public:
  explicit TPrsSlOncUslMedLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  ds::DataSet* GetDataSet() override;
  // The list of every drug whose service's record (PRSSLONC_ID) is in the ID_LIST text of the one
  // parameter, for readers of many records at once: the service (PRSSLONCUSL_ID) first (OWNER_ID),
  // then the columns of the list dataset, in the list's order within each owner.
  static std::string SetSQL();

  TPrsSlOncUslMed* Item(int index) const { return static_cast<TPrsSlOncUslMed*>(GetItem(index)); }
};
