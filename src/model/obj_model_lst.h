// An owning list of entities of one class: loads them all from the database, from a dataset or
// from XML, writes them to XML and saves them all, counting the inserted and the updated ones.
// Descendant lists supply FillList (the items of the owner ParentID) and GetDataSet (the
// dataset of the items), and set ListXMLTag and ItemXMLTag in their constructor.
//
//   TObjModelLst goals{CreateObjModel<TVisGl>, &dtMdObj};
//   if (!goals.LoadFromDataSet()) ShowError(goals.ErrorMsg());
//   for (int i = 0; i < goals.Count(); ++i) use(goals.GetItem(i)->ID());
//
// The list owns its items: Clear and the destructor free them. Boolean operations clear
// ErrorMsg at their start and leave the reason there on False; they never throw.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "model/obj_model.h"
#include "platform/variant/variant.h"

class TObjModelLst {
 public:
  TObjModelLst(TObjModelClass itemClass, TDtMdObj* dtMdObj);
  TObjModelLst(const TObjModelLst&) = delete;
  TObjModelLst& operator=(const TObjModelLst&) = delete;
  virtual ~TObjModelLst();

  // The virtual operations, in the order of their slots after the list's own Clear.
  virtual void Clear();
  // Creates the items of the owner from the database; the base fails ("Список объектов не
  // создан!").
  virtual bool FillList();
  // Opens and returns the dataset of the items (owned by the list, valid until the next call or
  // the list's end); the base returns none ("НД объектов не создан!").
  virtual ds::DataSet* GetDataSet();
  virtual bool LoadAll();
  virtual bool LoadFromXML(xmlNode* node);
  virtual bool SaveAll(StringList* log);
  virtual bool SaveAllInsertFirst(StringList* log);
  virtual bool DeleteAll();

  // Makes an item of the item class on `dtMdObj`, gives it ItemXMLTag when that is set, appends
  // it and returns its index.
  int AddNew(TDtMdObj* dtMdObj);
  // The item, or null when `index` is not below the count.
  TObjModel* GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  bool LoadFromDataSet();
  bool SaveToXML(xmlNode* node);

  void SetIDMin(int value) { FIDMin = value; }
  void SetParentID(int value) { FParentID = value; }
  void SetListXMLTag(const std::string& tag) { FListXMLTag = tag; }
  void SetItemXMLTag(const std::string& tag) { FItemXMLTag = tag; }
  void SetWorkDate(var::Date date) { FWorkDate = date; }

  TObjModelClass ItemClass() const { return FItemClass; }
  const std::string& ListXMLTag() const { return FListXMLTag; }
  const std::string& ItemXMLTag() const { return FItemXMLTag; }
  int IDMin() const { return FIDMin; }
  int InsertedCount() const { return FInsertedCount; }
  int UpdatedCount() const { return FUpdatedCount; }
  int ParentID() const { return FParentID; }
  var::Date WorkDate() const { return FWorkDate; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  TDtMdObj* DtMdObj() const { return FDtMdObj; }
  TDtMdQry* DtMdQry() const { return FDtMdQry.get(); }
  TDtQuery* Query() const { return FQuery; }

 protected:
  std::vector<std::unique_ptr<TObjModel>> FItems;
  TObjModelClass FItemClass;
  std::string FListXMLTag;
  std::string FItemXMLTag;
  int FIDMin = 0;
  int FInsertedCount = 0;
  int FUpdatedCount = 0;
  int FParentID = -1;
  var::Date FWorkDate;
  TDtQuery* FQuery = nullptr;
  std::unique_ptr<TDtMdQry> FDtMdQry;
  TDtMdObj* FDtMdObj = nullptr;
  std::string FErrorMsg;
};
