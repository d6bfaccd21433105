/*
 * Runs the keyed reads of the oncology entities and their child lists, and turns failures to open
 * a query into error text. A parent's row is read first, then its child list is loaded by the
 * parent's ID. OpenLevel wraps the opened query together with the tree pointer; TreeOf takes that
 * pointer back from the row an item is loaded from, and the item's child list receives it before
 * it opens its own level.
 */
#include "model/onc_tree.h"

#include <fmt/format.h>

#include <exception>

#include "data/dtmdobj.h"
#include "data/sql_text.h"

OncTreeQueries::OncTreeQueries(TDtMdObj& dtMdObj)
    : Services(dtMdObj.ReadTransaction(), true),
      Drugs(dtMdObj.ReadTransaction(), true),
      Injections(dtMdObj.ReadTransaction(), true) {}

// Reading before Wrap throws, whereas active and close accept a dataset that wraps nothing.
TDtQuery& OncTreeDataSet::query() const {
  if (!query_) throw ds::DataSetError("Набор данных списка не открыт");
  return *query_;
}

OncTreeQueries* TreeOf(const ds::DataSet& dataSet) {
  const auto* level = dynamic_cast<const OncTreeDataSet*>(&dataSet);
  return level ? level->Tree() : nullptr;
}

TDtQuery* OpenWithParams(TDtQuery& query, const std::string& sql,
                         std::initializer_list<var::Variant> params, std::string& error) {
  error.clear();
  try {
    // The query may still be open from its previous use, so it is closed before its text or
    // parameters change.
    query.close();
    if (query.SQL() != sql) query.SetSQL(sql);
    query.Open(params);
    return &query;
  } catch (const std::exception& e) {
    error = fmt::format("Error: {}, SQL: {}", e.what(), sql);
    return nullptr;
  }
}

bool FlagOf(const var::Variant& value) {
  return !value.isNull() && IntToBool(value.asInt());
}

OncTreeList::OncTreeList(TObjModelClass itemClass, TDtMdObj* dtMdObj, const char* listTag,
                         const char* itemTag)
    : TObjModelLst(itemClass, dtMdObj) {
  SetListXMLTag(listTag);
  SetItemXMLTag(itemTag);
}

// Column 0 of `sql` must be the item's key. This reads on the list's own first query, not on the
// level query of the tree.
bool OncTreeList::FillByParent(const std::string& sql) {
  if (!Query()) {
    FErrorMsg = "НД объектов не создан!";
    return false;
  }
  std::string error;
  TDtQuery* query = OpenWithParams(*Query(), sql, {var::Variant{ParentID()}}, error);
  if (!query) {
    FErrorMsg = error;
    return false;
  }
  for (; !query->eof(); query->next())
    GetItem(AddNew(DtMdObj()))->SetID(static_cast<int>(query->value(0).asInt()));
  query->close();
  return true;
}

ds::DataSet* OncTreeList::OpenLevel(TDtQuery* levelQuery, const std::string& sql) {
  // The tree's query is preferred, then QryRd3; neither exists for a list built without a database
  // object and used outside a tree.
  TDtQuery* query = levelQuery ? levelQuery : (DtMdQry() ? &DtMdQry()->QryRd3() : nullptr);
  if (!query) {
    FErrorMsg = "НД объектов не создан!";
    return nullptr;
  }
  std::string error;
  if (!OpenWithParams(*query, sql, {var::Variant{ParentID()}}, error)) {
    FErrorMsg = error;
    return nullptr;
  }
  FDataSet.Wrap(*query, FTree);
  return &FDataSet;
}

int NextGeneratorValue(TDtQuery* query, const std::string& sql) {
  if (!query) return -1;
  var::Variant value;
  SelectValue(*query, sql, 0, value);
  return static_cast<int>(value.intOr(-1));
}

// Without a matching entry the list is left untouched and the result is True. A code entered twice
// reloads the list rather than doubling it, since LoadFromDataSet clears first.
bool LoadChildList(OncTreeList& list, int ownerId, const TArrObjDependent& loadWith,
                   TObjDependent code, std::string& error) {
  for (TObjDependent entry : loadWith) {
    if (entry != code) continue;
    list.SetParentID(ownerId);
    if (!list.LoadFromDataSet()) {
      error = list.ErrorMsg();
      return false;
    }
  }
  return true;
}

bool LoadByKey(const TObjModel& entity, const std::string& sql, const RowReader& read,
               std::string& error) {
  error.clear();
  if (!entity.Query()) {
    error = fmt::format("{}: объект DtMdObj неопределен!", entity.ClassName());
    return false;
  }
  TDtQuery* query = OpenWithParams(*entity.Query(), sql, {var::Variant{entity.ID()}}, error);
  if (!query) return false;
  try {
    if (!query->eof()) read(*query);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Reached also when `read` threw, so the query is not left open.
  query->close();
  return error.empty();
}

bool ReadRowInto(const ds::DataSet& row, const RowReader& read, std::string& error) {
  error.clear();
  try {
    read(row);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool LoadParentByKey(const TObjModel& parent, const std::string& sql, const RowReader& read,
                     OncTreeList& children, TObjDependent code, std::string& error) {
  if (!LoadByKey(parent, sql, read, error)) return false;
  // LoadChildList leaves the list alone when `code` is not requested, so without this the children
  // of the previously loaded record would remain.
  children.Clear();
  return LoadChildList(children, parent.ID(), parent.LoadWith(), code, error);
}

bool LoadParentFromDataSet(const TObjModel& parent, const ds::DataSet& row, const RowReader& read,
                           OncTreeList& children, TObjDependent code, std::string& error) {
  if (!ReadRowInto(row, read, error)) return false;
  // Has to precede the child load, which picks its query when it opens. The parent's ID is taken
  // after the row is read, so an ID assigned by `read` is the one used for the children.
  children.SetTree(TreeOf(row));
  return LoadChildList(children, parent.ID(), parent.LoadWith(), code, error);
}
