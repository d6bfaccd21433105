// A small entity of the tests' own on a table of its own (TOBJ), with switches that make each
// step of the framework's algorithms fail on demand, its list, and the fixture that builds the
// tables in a fresh database copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/dtmdobj.h"
#include "model/obj_model.h"
#include "model/obj_model_lst.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/db/transaction.h"
#include "support/test_database.h"

namespace modeltest {

// TOBJ (ID, NAME not null, NOTE, DT, AMOUNT): NAME is the natural key. TOBJ_AFTER gets one row
// per after-save statement; TOBJ_DEP rows refer to a TOBJ row.
class TTestObj : public TObjModel {
 public:
  explicit TTestObj(TDtMdObj* dtMdObj);

  void Init() override;
  void Validate(TCheckResult& result) override;
  int GetNewID() override;
  void GetLogText(std::string& text) override;
  bool ReplaceInDependent(TObjDependent dependent) override;
  void GetDependentSQL(TObjDependent dependent, std::string& sql, std::string& caption) override;
  std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const override;
  void GetSQLExistsInsert(std::string& sql) override;
  void GetSQLExistsEdit(std::string& sql) override;
  void GetSQLReplaceExists(std::string& sql) override;
  void GetSQLInsert(std::string& sql) override;
  void GetSQLUpdate(std::string& sql) override;
  void GetSQLDelete(std::string& sql) override;
  void GetSQLAfterSave(std::string& sql) override;
  bool Load() override;
  bool LoadFromDataSet(ds::DataSet& dataSet) override;
  bool LoadFromXML(xmlNode* node) override;
  bool SaveToXML(xmlNode* parentNode) override;
  bool SetReplaceCodeText(const std::string& text) override;

  std::string Name;
  var::Variant Note;    // text or Null
  var::Variant Dt;      // date or Null
  var::Variant Amount;  // decimal or Null

  // Switches of the tests (not reset by Init).
  bool NoKey = false;             // no exists statements: always insert
  std::uint8_t ValidateCode = 4;  // what Validate answers, with ValidateMsg
  std::string ValidateMsg;
  bool BadAfterSave = false;  // the after-save statement names a missing table
};

class TTestObjLst : public TObjModelLst {
 public:
  explicit TTestObjLst(TDtMdObj* dtMdObj);
  bool FillList() override;
  ds::DataSet* GetDataSet() override;
  TTestObj* Item(int index) const { return static_cast<TTestObj*>(GetItem(index)); }

  // When set, GetDataSet gives this dataset instead of the query of TOBJ.
  ds::MemDataSet* MemSource = nullptr;
};

// A fresh database with the tables of TTestObj and the module's database object on it.
class ModelTest : public testing::Test {
 protected:
  ModelTest();
  ~ModelTest() override;

  db::Attachment& attachment() { return database_.attachment(); }
  TDtMdObj& dtMdObj() { return *dtMdObj_; }
  // Runs statements in a committed transaction of their own.
  void execute(std::initializer_list<std::string> statements);
  // (ID, NAME) of TOBJ in ID order, read in `tx`, or committed rows when `tx` is null.
  std::vector<std::pair<std::int64_t, std::string>> rows(db::Transaction* tx = nullptr);
  // OBJ_ID of TOBJ_AFTER in insertion order, as `rows`.
  std::vector<std::int64_t> afterSaves(db::Transaction* tx = nullptr);
  // One value of a one-row query, committed data.
  var::Variant scalar(const std::string& sql);

 private:
  testsupport::TestDatabase database_;
  std::unique_ptr<TDtMdObj> dtMdObj_;
};

}  // namespace modeltest
