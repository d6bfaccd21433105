// The base of every database entity. An entity holds its identifier, the identifier of its
// owner and its own fields; descendants only supply SQL texts, field mappings and checks through
// the virtual operations below, and the base runs the algorithms: the save state machine with
// its duplicate check by natural key inside the write transaction, the delete with its check of
// dependent tables and the optional re-pointing of those tables to a replacement record.
//
//   TVisGl goal{&dtMdObj};
//   goal.SetID(5);
//   if (!goal.DeleteWithReplace("7")) ShowError(goal.ErrorMsg());
//
// Boolean operations clear ErrorMsg at their start and leave the reason there on False; only
// Save lets an EUserException through (a rejection by Validate or a duplicate in state 3), and
// Delete lets a failure to start the write transaction through.
//
// A descendant's constructor calls its own Init() when Init does more than its members'
// initializers, so that a new entity is in the state Init gives (the base constructor runs the
// base's Init). Without a database object the entity holds values, and every operation that
// needs the database fails with "<class>: объект DtMdObj неопределен!".
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>

#include "model/model_types.h"

class StringList;
class TDtMdObj;
class TDtMdQry;
class TDtQuery;
namespace ds {
class DataSet;
}

class TObjModel {
 public:
  explicit TObjModel(TDtMdObj* dtMdObj);
  TObjModel(const TObjModel&) = delete;
  TObjModel& operator=(const TObjModel&) = delete;
  virtual ~TObjModel();

  // The virtual operations, in the order of their slots.
  virtual TObjModel* SetDataSetState(std::uint8_t state);
  virtual void Validate(TCheckResult& result);
  virtual int GetNewID();
  virtual void GetLogText(std::string& text);
  virtual bool ReplaceInDependent(TObjDependent dependent);
  virtual void GetDependentSQL(TObjDependent dependent, std::string& sql, std::string& caption);
  // The virtual constructor: a new entity of this object's class on `dtMdObj` (a list makes its
  // items through its item class, TObjModelClass below, which does the same).
  virtual std::unique_ptr<TObjModel> Create(TDtMdObj* dtMdObj) const;
  virtual void Init();
  virtual bool Delete();
  virtual bool DoDelete();
  virtual bool DeleteWithReplace(const std::string& replaceCodeText);
  virtual bool CheckDependents();
  virtual void ExecExists(const std::string& sql, TCheckResult& result);
  virtual void GetSQLExistsInsert(std::string& sql);
  virtual void GetSQLExistsEdit(std::string& sql);
  virtual void GetSQLReplaceExists(std::string& sql);
  virtual void GetSQLInsert(std::string& sql);
  virtual void GetSQLUpdate(std::string& sql);
  virtual void GetSQLDelete(std::string& sql);
  virtual void GetSQLAfterSave(std::string& sql);
  virtual bool Load();
  virtual bool LoadFromDataSet(ds::DataSet& dataSet);
  virtual bool LoadFromXML(xmlNode* node);
  virtual bool Save(StringList* log);
  virtual bool SaveToXML(xmlNode* parentNode);
  virtual bool SetReplaceCodeText(const std::string& text);
  virtual bool ExecAfterSave();

  // The name of the object's class ("TVisGl"), as messages name it.
  std::string ClassName() const;

  // Plain setters (SetID stores only a value that differs).
  void SetID(int id);
  void SetParentID(int id) { FParentID = id; }
  void SetReplaceCode(int code) { FReplaceCode = code; }
  void SetHasDependents(bool value) { FHasDependents = value; }
  void SetLog(StringList* log) { FLog = log; }
  void SetFlag(std::uint8_t flag) { FFlag = flag; }
  void SetXMLTag(const std::string& tag) { FXMLTag = tag; }
  void AddLoadWith(TObjDependent dependent) { FLoadWith.push_back(dependent); }
  void AddDependent(TObjDependent dependent) { FDependents.push_back(dependent); }

  int ID() const { return FID; }
  int ReplaceCode() const { return FReplaceCode; }
  int ParentID() const { return FParentID; }
  const std::string& XMLTag() const { return FXMLTag; }
  std::uint8_t DataSetState() const { return FDataSetState; }
  bool Inserted() const { return FInserted; }
  const TArrObjDependent& LoadWith() const { return FLoadWith; }
  const TArrObjDependent& Dependents() const { return FDependents; }
  bool HasDependents() const { return FHasDependents; }
  std::uint8_t Flag() const { return FFlag; }
  StringList* Log() const { return FLog; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  const std::string& LogText() const { return FLogText; }
  TDtMdObj* DtMdObj() const { return FDtMdObj; }
  TDtMdQry* DtMdQry() const { return FDtMdQry.get(); }
  // QryRd1 of the own query set; null without a database object.
  TDtQuery* Query() const { return FQuery; }

  // The duplicate check of Save on `result`: code 1 exists, 2 not found, 3 error.
  void CheckKeyExists(TCheckResult& result);
  // Inserts with GetSQLInsert (drawing the identifier from GetNewID only when ID is -1).
  bool InsertRecord();
  // Updates with GetSQLUpdate.
  bool UpdateRecord();
  // Runs one statement in the write transaction; False with "Error: %s, ExecSQL: %s".
  bool ExecSQL(const std::string& sql);
  // ReplaceInDependent for every dependent in order; the first False stops.
  bool ReplaceInDependents();

 protected:
  // "<class>: объект DtMdObj неопределен!"
  std::string NoDtMdObjText() const;
  // The log text of a write appended to the log when both are there.
  void AppendLogText();

  int FID = -1;
  int FReplaceCode = -1;
  int FParentID = -1;
  std::string FXMLTag;
  std::uint8_t FDataSetState = 1;
  bool FInserted = false;
  TArrObjDependent FLoadWith;
  TArrObjDependent FDependents;
  bool FHasDependents = false;
  std::uint8_t FFlag = 0;
  StringList* FLog = nullptr;
  TDtQuery* FQuery = nullptr;
  std::unique_ptr<TDtMdQry> FDtMdQry;
  TDtMdObj* FDtMdObj = nullptr;
  std::string FErrorMsg;
  std::string FLogText;
};

// The item class of a list: makes a new entity of one class on a database object (the virtual
// constructor of the entities).
using TObjModelClass = std::unique_ptr<TObjModel> (*)(TDtMdObj* dtMdObj);

template <typename T>
std::unique_ptr<TObjModel> CreateObjModel(TDtMdObj* dtMdObj) {
  return std::make_unique<T>(dtMdObj);
}
