// The oncology record of a completed case (table PERSSLONC, key PRSSLONC_ID; the owner is the
// patient PRS_ID) with the tree below it: its services, their drugs and the drugs' injections.
// One load reads the whole tree, because every parent's Init puts the code of its child list
// into LoadWith.
//
//   TPrsSlOnc onc{&dtMdObj};            // one per record builder
//   for (each case with an oncology record) {
//     onc.Init();
//     onc.SetID(oncId);
//     if (!onc.Load()) throw std::runtime_error(onc.ErrorMsg());
//     for (int i = 0; i < onc.UslLst->Count(); ++i) use(*onc.UslLst->Item(i));
//   }
//
// A record id without a row loads successfully: the fields stay as Init left them, and the
// services of that id, if any, are still read. The record owns the queries of its tree's lists,
// so a builder that loads case after case prepares each statement once. The record is never
// edited (an edit fails with the framework's text) and its delete removes nothing.
#pragma once

#include <memory>
#include <string>

#include "model/obj_model.h"
#include "model/onc_tree.h"
#include "model/pers_sl_onc_usl.h"
#include "platform/variant/variant.h"

class TPrsSlOnc : public TObjModel {
 public:
  explicit TPrsSlOnc(TDtMdObj* dtMdObj);
  ~TPrsSlOnc() override;

  int GetNewID() override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  // The fields to their first values, the services cleared, LoadWith = [odPrsSlOncUsl].
  void Init() override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  bool Load() override;
  // The record's fields from a row of its load (or of SetSQL); the services are left alone.
  void ReadRow(const ds::DataSet& row);
  // The records whose PRSSLONC_ID is in the ID_LIST text of the one parameter: the key first
  // (OWNER_ID), then the columns of the load.
  static std::string SetSQL();

  // The queries the lists of the tree read through (null without a database object).
  const OncTreeQueries* TreeQueries() const { return FTreeQueries.get(); }

  bool Susp = false;      // PRSSLONC_SUSP = 1: cancer suspected
  var::Variant OncRsnID;  // ONCRSN_ID, the reason of the case (DS1_T)
  var::Variant OncStgID;  // ONCSTG_ID, the stage (STAD)
  var::Variant OncTmrID;  // ONCTMR_ID (ONK_T)
  var::Variant OncNdID;   // ONCND_ID (ONK_N)
  var::Variant OncMtsID;  // ONCMTS_ID (ONK_M)
  bool MtssRmt = false;   // PRSSLONC_MTSS_RMT = 1: distant metastases (MTSTZ)
  var::Variant Dose;      // PRSSLONC_DOSE (SOD)
  var::Variant FracCnt;   // PRSSLONC_FRAC_CNT (K_FR)
  var::Variant Weight;    // PRSSLONC_WEIGHT (WEI)
  var::Variant Height;    // PRSSLONC_HEIGHT (HEI)
  var::Variant Bsa;       // PRSSLONC_BSA (BSA)
  // Written by the insert and its exists check only; a load leaves them alone.
  var::Variant DsunCd;                      // DSUN_CD
  var::Variant OncDt;                       // PRSSLONC_DT
  var::Variant PrsSlID;                     // PRSSL_ID
  var::Variant PrsCsID;                     // PRSCS_ID
  var::Variant VisUslID;                    // VISUSL_ID
  std::unique_ptr<TPrsSlOncUslLst> UslLst;  // the record's services

 private:
  // The list-dataset queries of the tree; the destructor frees the services first.
  std::unique_ptr<OncTreeQueries> FTreeQueries;
};
