/*
 * Gives the model tests a small entity, a list of such entities and a fixture with the tables
 * behind them. TTestObj supplies the SQL texts and hooks that the base class runs when it saves,
 * deletes, replaces or checks dependents. Its public switches, an empty name and the name "СБОЙ"
 * drive the failure paths. ModelTest creates the tables and the generator before the database
 * object, and its helpers write in a committed transaction and read in the caller's or in one of
 * their own.
 */
#include "test_entities.h"

#include <fmt/format.h>

#include "data/query.h"
#include "data/sql_text.h"
#include "model/xml_form.h"
#include "platform/db/statement.h"

namespace modeltest {

// While the base constructor runs, a virtual Init reaches only the base version, so the entity's
// own fields are set here. The dependents are added here and not in Init, so a later Init does not
// add them twice.
TTestObj::TTestObj(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TTestObj::Init();
  AddDependent(odVisitUsl);
  AddDependent(odPersDir);  // no statement: skipped by the checks
}

// The switches NoKey, BadAfterSave and ValidateCode are left alone, so a test's setting survives
// an Init made during a load.
void TTestObj::Init() {
  TObjModel::Init();
  Name.clear();
  Note = {};
  Dt = {};
  Amount = {};
}

// The base check runs first, and a code set by the test then replaces its answer. With Valid the
// base result stands.
void TTestObj::Validate(TCheckResult& result) {
  TObjModel::Validate(result);
  if (ValidateCode != TCheckResult::Valid) {
    result.Code = ValidateCode;
    result.Msg = ValidateMsg;
  }
}

// The generator starts at 100, so the first call gives 101. A rollback does not give a drawn value
// back.
int TTestObj::GetNewID() {
  var::Variant value;
  SelectValue(*Query(), "SELECT GEN_ID(GEN_TOBJ_ID, 1) FROM RDB$DATABASE", 0, value);
  return static_cast<int>(value.intOr(-1));
}

void TTestObj::GetLogText(std::string& text) {
  text = fmt::format("Объект: {}, {}", FID, Name);
}

// Other kinds have no table here, so there is nothing to redirect and the answer is true. For
// odVisitUsl the references move from FID to FReplaceCode.
bool TTestObj::ReplaceInDependent(TObjDependent dependent) {
  if (dependent != odVisitUsl) return true;
  return ExecSQL(
      fmt::format("UPDATE TOBJ_DEP SET OBJ_ID = {} WHERE OBJ_ID = {}", FReplaceCode, FID));
}

// An empty statement tells the caller that this kind cannot be checked. RDB$DATABASE has one row,
// so the query returns one row or none, however many references exist.
void TTestObj::GetDependentSQL(TObjDependent dependent, std::string& sql, std::string& caption) {
  sql.clear();
  caption.clear();
  if (dependent != odVisitUsl) return;
  sql = fmt::format(
      "SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT OBJ_ID FROM TOBJ_DEP WHERE OBJ_ID = {})",
      FID);
  caption = "Ссылки (TOBJ_DEP)";
}

std::unique_ptr<TObjModel> TTestObj::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TTestObj>(dtMdObj);
}

// An empty text means that there is no natural key to look for, and a save in state 1 then inserts
// even if the name is taken.
void TTestObj::GetSQLExistsInsert(std::string& sql) {
  sql = NoKey ? "" : fmt::format("SELECT ID FROM TOBJ WHERE NAME = {}", VarToSQLStr(Name));
}

// The record itself is left out. Saving record 2 under its own name finds nothing, while giving it
// the name of record 1 finds 1.
void TTestObj::GetSQLExistsEdit(std::string& sql) {
  sql = NoKey ? ""
              : fmt::format("SELECT ID FROM TOBJ WHERE NAME = {} AND ID <> {}", VarToSQLStr(Name),
                            FID);
}

void TTestObj::GetSQLReplaceExists(std::string& sql) {
  sql = fmt::format("SELECT ID FROM TOBJ WHERE ID = {}", FReplaceCode);
}

// An empty name goes in as NULL, which the table refuses: the tests' failing insert.
void TTestObj::GetSQLInsert(std::string& sql) {
  // The identifier is written into the text, so it must be drawn before this is called.
  sql = fmt::format("INSERT INTO TOBJ (ID, NAME, NOTE, DT, AMOUNT) VALUES ({}, {}, {}, {}, {})",
                    FID, Name.empty() ? "NULL" : VarToSQLStr(Name), VarToSQLStr(Note),
                    VarToSQLStr(Dt), VarToSQL(Amount));
}

void TTestObj::GetSQLUpdate(std::string& sql) {
  sql = fmt::format("UPDATE TOBJ SET NAME = {}, NOTE = {}, DT = {}, AMOUNT = {} WHERE ID = {}",
                    VarToSQLStr(Name), VarToSQLStr(Note), VarToSQLStr(Dt), VarToSQL(Amount), FID);
}

void TTestObj::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM TOBJ WHERE ID = {}", FID);
}

void TTestObj::GetSQLAfterSave(std::string& sql) {
  // No table TOBJ_MISSING is created, so the switch makes this statement fail after the record has
  // already been written.
  sql = fmt::format("INSERT INTO {} (OBJ_ID) VALUES ({})",
                    BadAfterSave ? "TOBJ_MISSING" : "TOBJ_AFTER", FID);
}

bool TTestObj::Load() {
  FErrorMsg.clear();
  std::string error;
  TDtQuery* query = OpenSQL(
      *Query(), fmt::format("SELECT NAME, NOTE, DT, AMOUNT FROM TOBJ WHERE ID = {}", FID), error);
  if (!query) {
    FErrorMsg = error;
    return false;
  }
  if (!query->eof()) {  // a missing row leaves the fields as they were
    Name = query->value("NAME").text();
    Note = query->value("NOTE");
    Dt = query->value("DT");
    Amount = query->value("AMOUNT");
  }
  // Closed before the name is tested, so the failure below leaves no open query behind. The fields
  // are already filled by then.
  query->close();
  if (Name == "СБОЙ") {
    FErrorMsg = fmt::format("Объект {} не читается", FID);
    return false;
  }
  return true;
}

bool TTestObj::LoadFromDataSet(ds::DataSet& dataSet) {
  FErrorMsg.clear();
  try {
    // The identifier is read first so that the message of a failing row can name it. Fields read
    // before an exception keep their new values.
    SetID(static_cast<int>(dataSet.value("ID").asInt()));
    Name = dataSet.value("NAME").text();
    Note = dataSet.value("NOTE");
    Dt = dataSet.value("DT");
    Amount = dataSet.value("AMOUNT");
    if (Name == "СБОЙ") throw std::runtime_error(fmt::format("Строка {} не читается", FID));
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Children may come in any order; unknown ones are passed over and absent ones leave their field
// as it was. A value that cannot be converted ends the load, and the message names the row
// correctly only if ID came before it.
bool TTestObj::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    for (xmlNode* child : xml::elements(node)) {
      std::string name = xml::nodeName(child), text = xml::nodeText(child);
      if (name == "ID") SetID(static_cast<int>(var::Variant(text).asInt()));
      if (name == "NAME") Name = text;
      if (name == "NOTE") Note = text;
      if (name == "DT") Dt = var::Variant(text).asDate();
      if (name == "AMOUNT") Amount = var::Decimal::parse(text);
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = fmt::format("TestObj {}: {}", FID, e.what());
    return false;
  }
}

bool TTestObj::SaveToXML(xmlNode* parentNode) {
  FErrorMsg.clear();
  try {
    // The element is added before its values, so after a failure an incomplete one stays under the
    // parent.
    xmlNode* node = xml::addElement(parentNode, XMLTag());
    xml::addValue(node, "ID", FID);
    xml::addValue(node, "NAME", Name);
    xml::addValue(node, "NOTE", Note);
    xml::addValue(node, "DT", Dt);
    xml::addValue(node, "AMOUNT", Amount);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// The conversion throws before the assignment, so a text that is no number leaves the earlier
// replacement code in place.
bool TTestObj::SetReplaceCodeText(const std::string& text) {
  try {
    FReplaceCode = static_cast<int>(var::Variant(text).asInt());
    return true;
  } catch (const std::exception&) {
    FErrorMsg = "Код замены не переводится в число!";
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

TTestObjLst::TTestObjLst(TDtMdObj* dtMdObj) : TObjModelLst(CreateObjModel<TTestObj>, dtMdObj) {
  SetListXMLTag("TestObjLst");
  SetItemXMLTag("TestObj");
}

// Only identifiers are read; the other fields of an item wait for its own Load.
bool TTestObjLst::FillList() {
  std::string error;
  TDtQuery* query = OpenSQL(*Query(), "SELECT ID FROM TOBJ ORDER BY ID", error);
  if (!query) {
    FErrorMsg = error;
    return false;
  }
  for (; !query->eof(); query->next())
    GetItem(AddNew(DtMdObj()))->SetID(static_cast<int>(query->value(0).asInt()));
  query->close();
  return true;
}

// A data set supplied by the test takes the place of the query. Either way the caller gets it
// open, or null with the reason in FErrorMsg.
ds::DataSet* TTestObjLst::GetDataSet() {
  if (MemSource) {
    MemSource->open();
    return MemSource;
  }
  std::string error;
  TDtQuery* query =
      OpenSQL(*Query(), "SELECT ID, NAME, NOTE, DT, AMOUNT FROM TOBJ ORDER BY ID", error);
  if (!query) FErrorMsg = error;
  return query;
}

// ---------------------------------------------------------------------------------------------

ModelTest::ModelTest() {
  // NAME is NOT NULL so that an insert can be made to fail.
  for (const char* ddl : {
           "CREATE TABLE TOBJ (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
           "NOTE VARCHAR(200), DT DATE, AMOUNT NUMERIC(15, 2))",
           "CREATE TABLE TOBJ_AFTER (OBJ_ID INTEGER)",
           "CREATE TABLE TOBJ_DEP (OBJ_ID INTEGER)",
           "CREATE GENERATOR GEN_TOBJ_ID",
           "SET GENERATOR GEN_TOBJ_ID TO 100",
       })
    attachment().executeImmediate(ddl);
  dtMdObj_ = std::make_unique<TDtMdObj>(attachment());
}

ModelTest::~ModelTest() = default;

// The statements share one transaction, and the commit is reached only if they all succeed. It is
// needed because other transactions do not see uncommitted rows.
void ModelTest::execute(std::initializer_list<std::string> statements) {
  db::Transaction tx{attachment(), db::Tpb::write()};
  for (const auto& sql : statements) db::Statement{tx, sql}.exec(tx);
  tx.commit();
}

namespace {
template <typename Read>
auto readIn(db::Attachment& attachment, db::Transaction* tx, Read read) {
  // With the caller's transaction its uncommitted rows are visible, and ending it is left to the
  // caller. Without one, a transaction of its own shows just what is committed.
  if (tx) return read(*tx);
  db::Transaction own{attachment, db::Tpb::read()};
  auto result = read(own);
  own.commit();
  return result;
}
}  // namespace

std::vector<std::pair<std::int64_t, std::string>> ModelTest::rows(db::Transaction* tx) {
  return readIn(attachment(), tx, [](db::Transaction& t) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    db::Statement select{t, "SELECT ID, NAME FROM TOBJ ORDER BY ID"};
    select.execute(t);
    while (select.fetch()) out.emplace_back(select.value(0).asInt(), select.value(1).text());
    return out;
  });
}

std::vector<std::int64_t> ModelTest::afterSaves(db::Transaction* tx) {
  return readIn(attachment(), tx, [](db::Transaction& t) {
    std::vector<std::int64_t> out;
    db::Statement select{t, "SELECT OBJ_ID FROM TOBJ_AFTER"};
    select.execute(t);
    while (select.fetch()) out.push_back(select.value(0).asInt());
    return out;
  });
}

// A missing row and a NULL column both give a null value, so a test cannot tell them apart by
// this.
var::Variant ModelTest::scalar(const std::string& sql) {
  return readIn(attachment(), nullptr, [&](db::Transaction& t) {
    db::Statement select{t, sql};
    auto row = select.optional(t);
    return row ? (*row)[0] : var::Variant{};
  });
}

}  // namespace modeltest
