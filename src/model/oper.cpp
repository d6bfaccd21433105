/*
 * Moves medical operations and their dated combinations between objects, SQL statements, database
 * rows and XML. The GetSQL methods only build text from the current fields; running it is left to
 * the caller. Loading an operation by key reads its row and then, if LoadWith asks for it, fills
 * CombinedLst with the combinations valid on that list's work date. A combination read from XML
 * carries codes instead of keys, so it uses a temporary TOper to find both IDs as of its begin
 * date.
 */
#include "model/oper.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/texts.h"
#include "data/dtmdobj.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "model/entity_query.h"
#include "model/xml_form.h"
#include "platform/dataset/dataset.h"
#include "platform/text/encoding.h"

namespace {

using model::OpenEntityQuery;

// GEN_ID with step 1 advances the generator, so each successful call uses up a number even if the
// record is never saved. Without a query, or when Null is read, the result is -1.
int NewID(TDtQuery* query, const char* generator) {
  if (!query) return -1;
  var::Variant value;
  SelectValue(*query, fmt::format("SELECT GEN_ID({}, 1) FROM RDB$DATABASE", generator), 0, value);
  return value.isNull() ? -1 : static_cast<int>(value.asInt());
}

// The period test of a dated reference row: a closed period holding the date, or an open one
// begun by it.
std::string ValidAt(const char* begin, const char* end, var::Date date) {
  // BETWEEN includes both ends: a row from 1 March to 31 May still matches on 31 May. With a Null
  // end BETWEEN cannot be true, so the second branch is needed; a row open since 1 March matches
  // any date from that day on. The outer parentheses keep the OR together when callers join the
  // test with AND.
  const std::string d = date.text();
  return fmt::format("(('{0}' BETWEEN {1} AND {2}) OR (({1} <= '{0}') AND ({2} IS NULL)))", d,
                     begin, end);
}

std::string Cut(const std::string& value, std::size_t characters) {
  return text::left(value, characters);
}

// A table that refers to an operation. The table name goes into the SQL as it stands, and the
// table must have an OPER_ID column; the title appears in the message to the user.
struct OperDependent {
  TObjDependent code;
  const char* table;
  const char* title;
};
constexpr OperDependent kOperDependents[] = {
    {odClinStatGrpAttr, "CLINSTATGRPATTR", "Атрибуты КСГ"},
    {odMedSpecOper, "MEDSPECOPER", "Медицинская услуга для специальности"},
    {odOperationImplant, "OPERATIONIMPLANT", "Имплант для медицинской услуги"},
    {odOperationUET, "OPERATIONUET", "УЕТ для медицинской услуги"},
    {odPersCursOper, "PERSCURSOPER", "Операция курса лечения"},
    {odPersDir, "PERSDIR", "Направление"},
    {odUslOperation, "USLOPERATION", "Номенклатура услуги"},
    {odVisitUsl, "VISITUSL", "Услуга при посещении"},
    {odWorkEnvUsl, "WORKENVUSL", "Номенклатурный код услуги для условия труда"},
};

// OPERCMBN_ID is left out, since a load by key already knows it; the list query adds it. Fill
// reads these columns by name, so the aliases must stay in step with it.
const char* const kCombinedColumns =
    "SELECT OpCmbn.OPER_ID, OpCmbn.OPER_ID_CMBN, OpCmbn.OPERCMBN_DT_BEG, "
    "OpCmbn.OPERCMBN_DT_END, Op.OPER_CD AS OPERCMBN_CD, Op.OPER_NAME AS OPERCMBN_NAME";
// Being an inner join, it drops a combination whose combined operation has no row in OPERATION.
const char* const kCombinedJoin =
    " FROM OPERATIONCOMBINED OpCmbn INNER JOIN OPERATION Op ON (Op.OPER_ID = OpCmbn.OPER_ID_CMBN)";

}  // namespace

// --- TOperCombinedLst ---------------------------------------------------------------------------

TOperCombinedLst::TOperCombinedLst(TDtMdObj* dtMdObj)
    : TObjModelLst(CreateObjModel<TOperCombined>, dtMdObj) {
  SetListXMLTag("OperCombinedLst");
  SetItemXMLTag("OperCombinedObj");
}

// Selects only the combinations in force on WorkDate, which is today unless it was set, so ended
// and future ones are left out. The query is returned open, and LoadFromDataSet closes it after
// the last row.
ds::DataSet* TOperCombinedLst::GetDataSet() {
  FErrorMsg.clear();
  try {
    return &OpenEntityQuery(
        Query(), "TOperCombinedLst: объект DtMdObj неопределен!",
        fmt::format("{}, OpCmbn.OPERCMBN_ID{} WHERE (OpCmbn.OPER_ID = {}) AND {} ORDER "
                    "BY Op.OPER_CD",
                    kCombinedColumns, kCombinedJoin, ParentID(),
                    ValidAt("OpCmbn.OPERCMBN_DT_BEG", "OpCmbn.OPERCMBN_DT_END", WorkDate())));
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return nullptr;
  }
}

// --- TOper --------------------------------------------------------------------------------------

TOper::TOper(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  // Runs while CombinedLst is still null, so Init must not touch the list.
  TOper::Init();
  CombinedLst = std::make_unique<TOperCombinedLst>(dtMdObj);
}

TOper::~TOper() {
  if (CombinedLst) CombinedLst->Clear();
}

int TOper::GetNewID() {
  return NewID(Query(), "GEN_OPER_ID");
}

std::unique_ptr<TObjModel> TOper::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TOper>(dtMdObj);
}

// A Null end date stands for an open period, which is how ValidAt treats it in stored rows.
void TOper::Init() {
  TObjModel::Init();
  OperName.clear();
  OperCd.clear();
  OperDtEnd = var::Variant{};
  OperDtBeg = var::Date::today();
}

// The result tells whether the check ran, not what it found: True comes back both with and without
// dependents, and FHasDependents holds the answer. False means that a query failed.
bool TOper::CheckDependents() {
  FErrorMsg.clear();
  FHasDependents = false;
  try {
    // Going by code makes the order of the TObjDependent values, not that of the table above,
    // decide which dependent is reported when there are several.
    for (int code = 0; code < kObjDependentCount; ++code) {
      for (const OperDependent& d : kOperDependents) {
        if (d.code != code) continue;
        // RDB$DATABASE has a single row, so the statement yields one row when a reference exists
        // and none otherwise, however many references there are.
        TDtQuery& q =
            OpenEntityQuery(Query(), NoDtMdObjText(),
                            fmt::format("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT OPER_ID "
                                        "FROM {} WHERE (OPER_ID = {}))",
                                        d.table, FID));
        const bool exists = !q.eof() && !q.value(0).isNull();
        q.close();
        if (exists) {
          FHasDependents = true;
          FErrorMsg =
              fmt::format("Существуют зависимые объекты в таблице \"{}\" ({})", d.title, d.table);
          return true;
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// A code of 19 characters passes and one of 20 does not. Spaces around the code count towards the
// length, but a code made only of spaces is treated as empty.
bool TOper::CodeSavable() const {
  return !text::trim(OperCd).empty() && text::length(OperCd) < 20;
}

// Also changes the object: the normalized code replaces OperCd, so an insert built afterwards
// writes that form. Periods are not compared, so any row with the same code counts as existing.
void TOper::GetSQLExistsInsert(std::string& sql) {
  OperCd = NormalizeSeries(OperCd);
  sql = fmt::format("SELECT OPER_ID FROM OPERATION WHERE (OPER_CD = '{}')", QuoteSQL(OperCd));
}

// Leaves `sql` empty when the code cannot be saved. The name is cut before quoting, so the limit
// of 240 applies to the name itself and not to anything quoting adds.
void TOper::GetSQLInsert(std::string& sql) {
  sql.clear();
  if (!CodeSavable()) return;
  sql = fmt::format(
      "INSERT INTO OPERATION (OPER_ID, OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END) "
      "VALUES({}, '{}', '{}', '{}', {})",
      FID, QuoteSQL(OperCd), QuoteSQL(Cut(OperName, 240)), OperDtBeg.text(),
      VarToSQLStr(OperDtEnd));
}

// Writes only the name and the end date; the stored code and begin date stay as they are. The code
// must still pass CodeSavable, otherwise `sql` is empty.
void TOper::GetSQLUpdate(std::string& sql) {
  sql.clear();
  if (!CodeSavable()) return;
  sql = fmt::format("UPDATE OPERATION SET OPER_NAME = '{}', OPER_DT_END = {} WHERE OPER_ID = {}",
                    QuoteSQL(Cut(OperName, 240)), VarToSQLStr(OperDtEnd), FID);
}

void TOper::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM OPERATION WHERE OPER_ID = {}", FID);
}

// A key with no row is not an error: the fields keep their values and loading goes on to the
// combinations.
bool TOper::Load() {
  FErrorMsg.clear();
  try {
    TDtQuery& q =
        OpenEntityQuery(Query(), NoDtMdObjText(),
                        fmt::format("SELECT OPER_CD, OPER_NAME, OPER_DT_BEG, OPER_DT_END FROM "
                                    "OPERATION WHERE OPER_ID = {}",
                                    FID));
    if (!q.eof()) {
      OperCd = q.value("OPER_CD").stringOr("");
      OperName = q.value("OPER_NAME").stringOr("");
      // A Null begin date keeps the value already in the object, which is today after Init.
      if (!q.value("OPER_DT_BEG").isNull()) OperDtBeg = q.value("OPER_DT_BEG").asDate();
      OperDtEnd = q.value("OPER_DT_END");
    }
    q.close();
    for (TObjDependent d : LoadWith()) {
      if (d != odOperationCombined) continue;
      // The list builds its query from ParentID, so the key has to be set before it is loaded.
      CombinedLst->SetParentID(FID);
      if (!CombinedLst->LoadFromDataSet()) {
        FErrorMsg = CombinedLst->ErrorMsg();
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TOper::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    for (xmlNode* child : xml::elements(node)) {
      const std::string name = xml::nodeName(child);
      const std::string value = xml::nodeText(child);
      if (name == "S_CODE")
        OperCd = value;
      else if (name == "NAME")
        OperName = value;
      else if (name == "DATEOUT" && !text::trim(value).empty())
        OperDtEnd = var::Variant{value};
    }
    // No element read above gives a begin date, so each operation loaded from XML starts on 1
    // January 2012.
    OperDtBeg = var::Date::fromYmd(2012, 1, 1);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// An empty code succeeds without a query and leaves FID and OperName unchanged, so True alone does
// not mean that an ID was found. The code is normalized in place before the search.
bool TOper::FindByCodeAtDate(var::Date date) {
  FErrorMsg.clear();
  OperCd = NormalizeSeries(OperCd);
  if (OperCd.empty()) return true;
  try {
    TDtQuery& q =
        OpenEntityQuery(Query(), NoDtMdObjText(),
                        fmt::format("SELECT OPER_ID, OPER_NAME FROM OPERATION WHERE (OPER_CD = "
                                    "'{}') AND {}",
                                    QuoteSQL(OperCd), ValidAt("OPER_DT_BEG", "OPER_DT_END", date)));
    const bool found = !q.eof() && !q.value(0).isNull();
    // The ID and name are replaced only on a match; after a failed search they still hold their
    // earlier values.
    if (found) {
      FID = static_cast<int>(q.value(0).asInt());
      OperName = q.value(1).stringOr("");
    }
    q.close();
    if (found) return true;
    FErrorMsg = fmt::format("Значение {} поля '{}' не найдено в справочнике '{}'", OperCd,
                            "Медицинская услуга", "Номенклатура медицинских услуг (V001)");
    return false;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// --- TOperCombined ------------------------------------------------------------------------------

TOperCombined::TOperCombined(TDtMdObj* dtMdObj) : TObjModel(dtMdObj) {
  TOperCombined::Init();
}

int TOperCombined::GetNewID() {
  return NewID(Query(), "GEN_OPERCMBN_ID");
}

std::unique_ptr<TObjModel> TOperCombined::Create(TDtMdObj* dtMdObj) const {
  return std::make_unique<TOperCombined>(dtMdObj);
}

void TOperCombined::Init() {
  TObjModel::Init();
  CmbnDtEnd = var::Variant{};
  CmbnDtBeg = var::Date::today();
  // -1 marks that no combined operation has been chosen yet.
  OperIDCmbn = -1;
  CmbnName.clear();
  CmbnCd.clear();
  OperCd.clear();
}

// A combination is recognized by its owner, the combined operation and the begin date, so the same
// pair may be stored again with another begin date.
void TOperCombined::GetSQLExistsInsert(std::string& sql) {
  sql = fmt::format(
      "SELECT OPERCMBN_ID FROM OPERATIONCOMBINED WHERE (OPER_ID = {}) AND (OPER_ID_CMBN = {}) "
      "AND (OPERCMBN_DT_BEG = '{}')",
      ParentID(), OperIDCmbn, CmbnDtBeg.text());
}

void TOperCombined::GetSQLInsert(std::string& sql) {
  sql = fmt::format(
      "INSERT INTO OPERATIONCOMBINED (OPERCMBN_ID, OPER_ID, OPER_ID_CMBN, OPERCMBN_DT_BEG, "
      "OPERCMBN_DT_END) VALUES({}, {}, {}, '{}', {})",
      FID, ParentID(), OperIDCmbn, CmbnDtBeg.text(), VarToSQLStr(CmbnDtEnd));
}

// Unlike the update of TOper, this rewrites the owner, the combined operation and both dates; the
// row is found by FID alone.
void TOperCombined::GetSQLUpdate(std::string& sql) {
  sql = fmt::format(
      "UPDATE OPERATIONCOMBINED SET OPER_ID = {}, OPER_ID_CMBN = {}, OPERCMBN_DT_BEG = '{}', "
      "OPERCMBN_DT_END = {} WHERE (OPERCMBN_ID = {})",
      ParentID(), OperIDCmbn, CmbnDtBeg.text(), VarToSQLStr(CmbnDtEnd), FID);
}

void TOperCombined::GetSQLDelete(std::string& sql) {
  sql = fmt::format("DELETE FROM OPERATIONCOMBINED WHERE (OPERCMBN_ID = {})", FID);
}

// Shared by the load by key and the load from a list row. It does not set FID, because the query
// of Load does not select OPERCMBN_ID.
void TOperCombined::Fill(const ds::DataSet& row) {
  OperIDCmbn = static_cast<int>(row.value("OPER_ID_CMBN").asInt());
  SetParentID(static_cast<int>(row.value("OPER_ID").asInt()));
  CmbnCd = row.value("OPERCMBN_CD").stringOr("");
  CmbnName = row.value("OPERCMBN_NAME").stringOr("");
  if (!row.value("OPERCMBN_DT_BEG").isNull()) CmbnDtBeg = row.value("OPERCMBN_DT_BEG").asDate();
  CmbnDtEnd = row.value("OPERCMBN_DT_END");
}

bool TOperCombined::Load() {
  FErrorMsg.clear();
  try {
    TDtQuery& q = OpenEntityQuery(
        Query(), NoDtMdObjText(),
        fmt::format("{}{} WHERE OpCmbn.OPERCMBN_ID = {}", kCombinedColumns, kCombinedJoin, FID));
    if (!q.eof()) Fill(q);
    q.close();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

bool TOperCombined::LoadFromDataSet(ds::DataSet& dataSet) {
  FErrorMsg.clear();
  try {
    // The list query supplies the key as an extra column; it is read here because Fill leaves it
    // alone.
    FID = static_cast<int>(dataSet.value("OPERCMBN_ID").asInt());
    Fill(dataSet);
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}

// Collects the elements first and looks the codes up afterwards, because both searches need the
// begin date and it may follow the codes in the XML. Without a begin date the object's current one
// is used, which is today after Init.
bool TOperCombined::LoadFromXML(xmlNode* node) {
  FErrorMsg.clear();
  try {
    for (xmlNode* child : xml::elements(node)) {
      const std::string name = xml::nodeName(child);
      const std::string value = xml::nodeText(child);
      if (name == "OPER_CD")
        OperCd = value;
      else if (name == "OPERCMBN_CD")
        CmbnCd = value;
      else if (name == "OPERCMBN_DT_BEG" && !text::trim(value).empty())
        CmbnDtBeg = var::Variant{value}.asDate();
    }
    TOper oper{DtMdObj()};
    oper.SetOperCd(OperCd);
    if (!oper.FindByCodeAtDate(CmbnDtBeg)) {
      FErrorMsg = oper.ErrorMsg();
      return false;
    }
    // The same TOper serves both searches, so the owner's ID must be copied out before the second
    // search overwrites it.
    SetParentID(oper.ID());
    oper.SetOperCd(CmbnCd);
    if (!oper.FindByCodeAtDate(CmbnDtBeg)) {
      FErrorMsg = oper.ErrorMsg();
      return false;
    }
    OperIDCmbn = oper.ID();
    return true;
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
    return false;
  }
}
