// What the four classes of an oncology case tree (record, services, drugs, injections) share:
// the queries of the list datasets of one tree and the dataset through which a list hands them
// down to the items it fills.
//
// A record builder loads one oncology record after another into the same TPrsSlOnc. The service
// list belongs to that record and lives as long, but the drug and injection lists belong to
// items that every load makes anew; with queries of their own each of them would prepare its
// statement again for every service and every drug of every case. So the record owns one query
// per level (OncTreeQueries), every list of the tree opens its level's query, and the dataset it
// hands to its items (OncTreeDataSet) carries the tree's queries on to their own lists. A list
// used on its own, without a tree, opens its own query set's QryRd3 instead.
//
// The lists of one level are loaded one after the other (a service's drugs are read through
// before the next service's row is read), so one query per level is enough.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "data/query.h"
#include "model/obj_model_lst.h"
#include "platform/dataset/dataset.h"
#include "platform/variant/variant.h"

class TDtMdObj;

// The list-dataset queries of one tree, on the read transaction of the database object.
struct OncTreeQueries {
  explicit OncTreeQueries(TDtMdObj& dtMdObj);
  TDtQuery Services;
  TDtQuery Drugs;
  TDtQuery Injections;
};

// A list's dataset: reads as the query it wraps and names the tree it belongs to (null for a
// list used on its own).
class OncTreeDataSet final : public ds::DataSet {
 public:
  void Wrap(TDtQuery& query, OncTreeQueries* tree) {
    query_ = &query;
    tree_ = tree;
  }
  OncTreeQueries* Tree() const { return tree_; }

  bool active() const override { return query_ && query_->active(); }
  int fieldCount() const override { return query().fieldCount(); }
  const std::string& fieldName(int index) const override { return query().fieldName(index); }
  int fieldIndex(std::string_view name) const override { return query().fieldIndex(name); }
  void first() override { query().first(); }
  void next() override { query().next(); }
  bool bof() const override { return query().bof(); }
  bool eof() const override { return query().eof(); }
  var::Variant value(int index) const override { return query().value(index); }
  using ds::DataSet::value;
  void close() override {
    if (query_) query_->close();
  }

 private:
  TDtQuery& query() const;
  TDtQuery* query_ = nullptr;
  OncTreeQueries* tree_ = nullptr;
};

// The tree a dataset handed to an item belongs to, or null when it belongs to none.
OncTreeQueries* TreeOf(const ds::DataSet& dataSet);

// Opens `query` on `sql` with `params`. The text is given to the query only when it differs from
// the one it holds, so that its prepared statement is kept. Null on failure, with `error` =
// "Error: %s, SQL: %s" (the message, the statement).
TDtQuery* OpenWithParams(TDtQuery& query, const std::string& sql,
                         std::initializer_list<var::Variant> params, std::string& error);

// The database's 0/1 flags: true only for 1; Null reads as false.
bool FlagOf(const var::Variant& value);

// The base of the three lists of the tree: its items are the rows of the owner ParentID, read
// by FillList through one statement and by the list dataset through the level's query of the
// tree (or QryRd3 of the list's own set when it belongs to none).
class OncTreeList : public TObjModelLst {
 public:
  void SetTree(OncTreeQueries* tree) { FTree = tree; }
  OncTreeQueries* Tree() const { return FTree; }

 protected:
  OncTreeList(TObjModelClass itemClass, TDtMdObj* dtMdObj, const char* listTag,
              const char* itemTag);
  // One item per key that `sql` ("... = ?" for ParentID) reads, with only its ID set.
  bool FillByParent(const std::string& sql);
  // The list dataset: `sql` ("... = ?" for ParentID) on `levelQuery` of the tree, or on QryRd3
  // without a tree; null with ErrorMsg on failure.
  ds::DataSet* OpenLevel(TDtQuery* levelQuery, const std::string& sql);

  OncTreeQueries* FTree = nullptr;

 private:
  OncTreeDataSet FDataSet;
};

// The next value of a generator ("SELECT GEN_ID(...) FROM RDB$DATABASE") read on `query`; -1
// when it cannot be read.
int NextGeneratorValue(TDtQuery* query, const std::string& sql);

// Loads `list` from its dataset with the rows of `ownerId`, once for every entry of `loadWith`
// that is `code` (the parent's Init puts it there once). False with `error` = the list's text.
bool LoadChildList(OncTreeList& list, int ownerId, const TArrObjDependent& loadWith,
                   TObjDependent code, std::string& error);

// The load by key of an entity of the tree: `sql` ("... = ?" for the entity's ID) on its QryRd1;
// `read` takes the row when there is one (none: nothing changes, and the load still succeeds).
// False with `error` when the query fails, `read` throws, or the entity has no database object.
using RowReader = std::function<void(const ds::DataSet& row)>;
bool LoadByKey(const TObjModel& entity, const std::string& sql, const RowReader& read,
               std::string& error);
// The same for an entity that owns a child list: the row, then the list emptied and, for the
// entity's LoadWith entry `code`, loaded with the children of its ID.
bool LoadParentByKey(const TObjModel& parent, const std::string& sql, const RowReader& read,
                     OncTreeList& children, TObjDependent code, std::string& error);
// The load from a list dataset's row: `read` takes it (false with `error` when it throws), then
// the child list, on the queries of the tree the dataset belongs to, for the entry `code` of the
// parent's LoadWith.
bool LoadParentFromDataSet(const TObjModel& parent, const ds::DataSet& row, const RowReader& read,
                           OncTreeList& children, TObjDependent code, std::string& error);
// `read` on the row; false with `error` = the message when it throws.
bool ReadRowInto(const ds::DataSet& row, const RowReader& read, std::string& error);
