/*
 * Runs the save and the delete of an entity whose SQL texts come from virtual hooks; a hook left
 * at its default gives an empty text, and each algorithm decides what that means. Save goes from
 * Validate through CheckKeyExists to InsertRecord or UpdateRecord and then ExecAfterSave. Delete
 * and DeleteWithReplace wrap DoDelete, which checks the dependents, re-points them and removes the
 * record. FDataSetState picks the branch in Save and FReplaceCode the one in DoDelete, so both
 * must be set beforehand; FErrorMsg carries the reason of a failure from step to step.
 */
#include "model/obj_model.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "common/exceptions.h"
#include "data/dtmdobj.h"
#include "data/query.h"
#include "data/string_list.h"

// The database object is borrowed and must outlive the entity, while the query set built on it is
// owned.
TObjModel::TObjModel(TDtMdObj* dtMdObj) {
  TObjModel::Init();
  FDtMdObj = dtMdObj;
  if (FDtMdObj) {
    FDtMdQry = std::make_unique<TDtMdQry>(*FDtMdObj);
    FQuery = &FDtMdQry->QryRd1();
  }
}

// Defined here because the header only forward-declares TDtMdQry, and unique_ptr needs the
// complete type to destroy it.
TObjModel::~TObjModel() = default;

std::string TObjModel::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> demangled{
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free};
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Classes of an anonymous namespace or a namespace are named by their own name alone.
  if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
  return name;
}

std::string TObjModel::NoDtMdObjText() const {
  return fmt::format("{}: объект DtMdObj неопределен!", ClassName());
}

void TObjModel::AppendLogText() {
  if (FLog && !FLogText.empty()) FLog->add(FLogText);
}

// --- Virtual operations -------------------------------------------------------------------------

TObjModel* TObjModel::SetDataSetState(std::uint8_t state) {
  FDataSetState = state;
  return this;
}

void TObjModel::Validate(TCheckResult& result) {
  result.Code = TCheckResult::Valid;
  FErrorMsg.clear();
}

int TObjModel::GetNewID() {
  return -1;
}

void TObjModel::GetLogText(std::string& text) {
  text.clear();
}

bool TObjModel::ReplaceInDependent(TObjDependent) {
  return true;
}

void TObjModel::GetDependentSQL(TObjDependent, std::string& sql, std::string& caption) {
  sql.clear();
  caption.clear();
}

std::unique_ptr<TObjModel> TObjModel::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TObjModel>(dtMdObj);
}

void TObjModel::Init() {
  // XMLTag, Log and Dependents belong to the object's place (its list, its writer, its class)
  // and survive Init; a list's items are Init-ed after the list named them.
  FID = -1;
  // -1 means that no replacement was chosen; DoDelete then refuses as soon as a dependent row
  // exists.
  FReplaceCode = -1;
  FParentID = -1;
  // State 1 makes the next Save insert the record.
  FDataSetState = 1;
  FInserted = false;
  FLoadWith.clear();
  FHasDependents = false;
  FFlag = 0;
  FErrorMsg.clear();
  FLogText.clear();
}

bool TObjModel::Delete() {
  FErrorMsg.clear();
  if (!FDtMdObj) {
    FErrorMsg = NoDtMdObjText();
    return false;
  }
  // A failure to start (an active transaction among others) reaches the caller.
  db::WriteScope scope{FDtMdObj->WriteTransaction()};
  try {
    if (DoDelete()) {
      scope.commit();
      return true;
    }
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
  }
  return false;
}

// Works inside a write transaction that the caller has started and will commit. Without a
// replacement code, one dependent row ends the delete. With code 7, record 7 is looked up first,
// then every dependent table is re-pointed, and the record itself goes last, when those rows no
// longer refer to it.
bool TObjModel::DoDelete() {
  FErrorMsg.clear();
  try {
    if (!CheckDependents()) return false;
    if (FHasDependents && FReplaceCode == -1) return false;  // the text CheckDependents left
    if (FReplaceCode != -1) {
      std::string sql;
      GetSQLReplaceExists(sql);
      if (!sql.empty()) {
        if (!FQuery) throw std::runtime_error(NoDtMdObjText());
        std::string error;
        TDtQuery* query = OpenSQL(*FQuery, sql, error);
        if (!query) throw std::runtime_error(error);
        bool found = !query->eof() && !query->value(0).isNull();
        query->close();
        if (!found)
          throw std::runtime_error(fmt::format("Указанный код замены: {} не найден", FReplaceCode));
      }
      if (!ReplaceInDependents()) return false;
    }
    std::string sql;
    GetSQLDelete(sql);
    // A class without a delete text succeeds here, after any re-pointing has been done.
    if (sql.empty()) return true;
    return ExecSQL(sql);
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TObjModel::DeleteWithReplace(const std::string& replaceCodeText) {
  FErrorMsg.clear();
  // An empty text skips the setter and keeps the replacement code already set.
  if (!replaceCodeText.empty() && !SetReplaceCodeText(replaceCodeText)) return false;
  if (!FDtMdObj) {
    FErrorMsg = NoDtMdObjText();
    return false;
  }
  try {
    // The scope opens inside the try, so a failure to start the transaction ends as false with its
    // text, where Delete lets it through.
    db::WriteScope scope{FDtMdObj->WriteTransaction()};
    if (DoDelete()) {
      scope.commit();
      return true;
    }
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
  }
  return false;
}

// True means that the check ran, not that nothing was found: the finding is in FHasDependents,
// with the tables listed in FErrorMsg. False means that a statement failed.
bool TObjModel::CheckDependents() {
  FHasDependents = false;
  FErrorMsg.clear();
  if (FDependents.empty()) return true;
  try {
    std::vector<std::string> captions;
    for (TObjDependent dependent : FDependents) {
      std::string sql, caption;
      GetDependentSQL(dependent, sql, caption);
      if (sql.empty()) continue;
      if (!FQuery) throw std::runtime_error(NoDtMdObjText());
      std::string error;
      TDtQuery* query = OpenSQL(*FQuery, sql, error);
      if (!query) throw std::runtime_error(error);
      // A row whose first column is Null counts as no row, so an aggregate such as MAX over an
      // empty set reports no dependents.
      bool exists = !query->eof() && !query->value(0).isNull();
      query->close();
      if (exists) captions.push_back(caption);
    }
    FHasDependents = !captions.empty();
    if (FHasDependents) {
      std::string text = "Существуют зависимые объекты в таблицах:\r";
      for (const auto& caption : captions) text += caption + "\r\n";
      text += "\rПопробуйте выполнить удаление с заменой.";
      FErrorMsg = text;
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

void TObjModel::ExecExists(const std::string& sql, TCheckResult& result) {
  try {
    if (!FDtMdQry) throw std::runtime_error(NoDtMdObjText());
    // The write transaction's query: rows written earlier in the same transaction count.
    std::string error;
    TDtQuery* query = OpenSQL(FDtMdQry->QryWr1(), sql, error);
    if (!query) throw std::runtime_error(error);
    // Both ends at once mean an empty result. Unlike in CheckDependents, any row counts here, even
    // one with Null in its first column.
    result.Code = query->bof() && query->eof() ? TCheckResult::NotFound : TCheckResult::Exists;
    query->close();
  } catch (const std::exception& e) {
    result.Code = TCheckResult::Error;
    result.Msg = fmt::format("Error: {}, SQLExists: {}", e.what(), sql);
  }
}

void TObjModel::GetSQLExistsInsert(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLExistsEdit(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLReplaceExists(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLInsert(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLUpdate(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLDelete(std::string& sql) {
  sql.clear();
}
void TObjModel::GetSQLAfterSave(std::string& sql) {
  sql.clear();
}

bool TObjModel::Load() {
  FErrorMsg.clear();
  // Init resets the identifier to -1, so it is carried across; the other fields Init touches, the
  // parent's identifier among them, return to their defaults.
  int id = FID;
  Init();
  FID = id;
  return true;
}

bool TObjModel::LoadFromDataSet(ds::DataSet&) {
  FErrorMsg.clear();
  return true;
}

bool TObjModel::LoadFromXML(xmlNode*) {
  FErrorMsg.clear();
  return true;
}

bool TObjModel::Save(StringList* log) {
  FErrorMsg.clear();
  FLog = log;
  if (!FDtMdObj) {
    FErrorMsg = NoDtMdObjText();
    return false;
  }
  try {
    // Inside a caller's transaction the save joins it and leaves it to the caller.
    db::WriteScope scope{FDtMdObj->WriteTransaction(), db::WriteScope::Mode::Join};

    TCheckResult result;
    Validate(result);
    RaiseCheckResult(result.Code, false, result.Msg);  // 2: EUserException, 3: an error

    CheckKeyExists(result);
    if (result.Code == TCheckResult::Error) throw std::runtime_error(result.Msg);
    // In state 3 a duplicate is a rejection for the user; in states 1 and 2 it falls through to
    // the commit.
    if (FDataSetState == 3 && result.Code == TCheckResult::Exists) throw EUserException(result.Msg);

    if (result.Code == TCheckResult::NotFound) {
      bool written = true;
      switch (FDataSetState) {
        case 1:
          // The state moves to 3 before the insert and stays there, so a second Save of the same
          // entity finds its own key and raises EUserException, provided the class supplies an
          // exists text.
          SetDataSetState(3);
          written = InsertRecord();
          break;
        case 2:
          if (FID != -1) written = UpdateRecord();  // without an identifier nothing is written
          break;
        default:
          written = InsertRecord();
          break;
      }
      // Throwing skips the commit, and the handler below puts the same text back into FErrorMsg.
      if (!written) throw std::runtime_error(FErrorMsg);
      if (!ExecAfterSave()) throw std::runtime_error(FErrorMsg);
    }
    // Code 1 in states 1 and 2: the record exists; nothing is written, no after-save runs.

    FLogText.clear();
    scope.commit();
    return true;
  } catch (const EUserException&) {
    throw;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TObjModel::SaveToXML(xmlNode*) {
  FErrorMsg.clear();
  return true;
}

// The base ignores the text and drops any code set before, so in a class without its own version
// DeleteWithReplace acts as a plain delete.
bool TObjModel::SetReplaceCodeText(const std::string&) {
  FReplaceCode = -1;
  return true;
}

bool TObjModel::ExecAfterSave() {
  FErrorMsg.clear();
  std::string sql;
  GetSQLAfterSave(sql);
  if (sql.empty()) return true;
  if (!FDtMdObj) {
    FErrorMsg = NoDtMdObjText();
    return false;
  }
  try {
    // Under Save it joins the save's transaction.
    db::WriteScope scope{FDtMdObj->WriteTransaction(), db::WriteScope::Mode::Join};
    if (!ExecSQL(sql)) return false;
    scope.commit();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// --- Static operations --------------------------------------------------------------------------

void TObjModel::SetID(int id) {
  if (FID != id) FID = id;
}

void TObjModel::CheckKeyExists(TCheckResult& result) {
  // Error is assumed until the check finishes; exceptions are turned into this code below, so Save
  // has one place to test.
  result.Code = TCheckResult::Error;
  try {
    std::string sql;
    switch (FDataSetState) {
      case 1:
      case 3:
        GetSQLExistsInsert(sql);
        break;
      case 2:
        GetSQLExistsEdit(sql);
        break;
      default:
        throw std::runtime_error("Не указано значение DataSetState!");
    }
    if (sql.empty()) {  // no natural key: nothing to find
      result.Code = TCheckResult::NotFound;
      return;
    }
    ExecExists(sql, result);
    if (result.Code == TCheckResult::Exists)
      result.Msg = fmt::format("Запись с введенным ключом уже существует! ({})", sql);
    else if (result.Code == TCheckResult::Error)
      throw std::runtime_error(result.Msg);
  } catch (const std::exception& e) {
    result.Msg = e.what();
    result.Code = TCheckResult::Error;
  }
}

bool TObjModel::InsertRecord() {
  FErrorMsg.clear();
  // Drawn before GetSQLInsert so that the text can contain it. It is kept when the insert fails,
  // so a retry uses the same identifier.
  if (FID == -1) SetID(GetNewID());  // the generator is drawn only for a new identifier
  std::string sql;
  GetSQLInsert(sql);
  if (sql.empty()) {
    FErrorMsg = "Не указан SQL-запрос для ввода новой записи!";
    return false;
  }
  if (!ExecSQL(sql)) return false;
  FInserted = true;
  // The log text is asked for only after the statement succeeded, so a failed write adds no line.
  GetLogText(FLogText);
  AppendLogText();
  return true;
}

bool TObjModel::UpdateRecord() {
  FErrorMsg.clear();
  std::string sql;
  GetSQLUpdate(sql);
  if (sql.empty()) {
    FErrorMsg = "Не указан SQL-запрос для редактирования записи!";
    return false;
  }
  if (!ExecSQL(sql)) return false;
  GetLogText(FLogText);
  AppendLogText();
  return true;
}

// Neither starts nor commits a transaction; that is left to the scope the caller holds.
bool TObjModel::ExecSQL(const std::string& sql) {
  FErrorMsg.clear();
  if (!FDtMdObj) {
    FErrorMsg = fmt::format("Error: {}, ExecSQL: {}", NoDtMdObjText(), sql);
    return false;
  }
  std::string error;
  if (ExecIBSQL(FDtMdObj->WriteSQL(), sql, error)) return true;
  FErrorMsg = fmt::format("Error: {}, ExecSQL: {}", error, sql);
  return false;
}

// A stop midway leaves the earlier tables already re-pointed in the open transaction, so the
// caller must not commit after False; DoDelete passes the False on for that.
bool TObjModel::ReplaceInDependents() {
  for (TObjDependent dependent : FDependents)
    if (!ReplaceInDependent(dependent)) return false;
  return true;
}
